// A full disk under the store: children in a mount namespace of their own whose data folder is
// a small tmpfs.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "capi/WorkTree.h"
#include "support/DmTestEnvironment.h"
#include "support/PrivateTmpfs.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;

// The large test images are 3 << 20 = 3145728 bytes, so one of them can't fit in these 2 << 20 =
// 2097152 bytes even when the store is almost empty.
constexpr std::size_t kTmpfsBytes = 2 << 20;

// A PNG whose header gives its size, padded with bytes up to about size bytes.
void WriteLargePng(const std::string& path, std::size_t size) {
    ubo_test::Bytes bytes = Png(3, 3);
    // The padding goes behind the encoded image, so the header at the front still says 3 x 3. A
    // size below the encoded length would cut the image instead.
    bytes.resize(size, 0x5A);
    WriteImage(path, bytes);
}

// One start with config: the initialize reply, then the commands' replies.
std::vector<std::string> Start(const std::string& root, const std::string& config,
                               const Commands& commands) {
    // Each call runs in a process of its own, so two calls share only what the first left on disk.
    const Json out = RunInChild(root, [&](const Api& api, Json& out) {
        out.push_back(api.Initialize(config));
        for (const auto& [name, arguments] : commands) out.push_back(api.Execute(name, arguments));
    });
    std::vector<std::string> replies;
    for (const Json& reply : out)
        replies.push_back(reply.is_string() ? reply.get<std::string>() : "");
    // A child that died gives an empty array. Filling up to commands.size() + 1 texts keeps the
    // callers' [0] and [1] valid, and the comparison fails on "" instead of reading past the end.
    replies.resize(commands.size() + 1);
    return replies;
}

// Only presetVersion differs between the starts of a test; the folders and the application name
// stay, so they all meet the same store.
std::string VersionedConfig(const std::string& root, const std::string& version) {
    return Json{
        {"appBasePath", root + "/app"}, {"applicationName", "DmTest"}, {"presetVersion", version}}
        .dump();
}

// Names of the files in folder whose name holds a temporary file's mark.
std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    // The mark is searched in the path and not matched as a full name, so this is wider than the
    // six-character pattern and catches a temporary file with any ending.
    for (const auto& [path, text] : FilesUnder(folder)) {
        if (path.find(".tmp-") != std::string::npos) names.push_back(path);
    }
    return names;
}

class DiskFullTest : public ::testing::Test {
protected:
    std::string Root() const { return root.Path(); }
    void Expect(const dm_test::TmpfsRun& run) {
        // The skip returns from Expect alone and not from the test, so Expect has to stay the last
        // statement of a test.
        if (run.refused) GTEST_SKIP() << "no private tmpfs here: " << run.why;
        // Checks made inside the callback count in the child process; this flag brings their
        // failure into the parent's result.
        EXPECT_FALSE(run.failed) << "a check inside the tmpfs child failed (see its output)";
    }
    dm_test::TempFolder root;
};

TEST_F(DiskFullTest, SaveWorkKeepsTheSavedFileAndRegistImagesLeavesNoPartialCopy) {
    // The photos lie outside data and so take no room in the tmpfs.
    WriteLargePng(Root() + "/photos/big.png", 3 << 20);
    WriteImage(Root() + "/photos/small.png", Png(2, 2));
    Expect(dm_test::RunWithTmpfs(Root() + "/data", kTmpfsBytes, [&] {
        // The store is installed inside the callback because the tmpfs covers root/data and starts
        // empty.
        InstallWorkStore(Root());
        const std::string workId = WorkIdOf(RunCommands(Root(), {{"newWork", ""}})[0]);
        const std::string work = WorkData(Root()) + "/" + workId;
        const std::string file = work + "/work-info.json";
        EXPECT_EQ(
            RunCommands(
                Root(),
                {{"saveWork", Json{{"workData", {{"workId", workId}, {"version", 1}}}}.dump()}})[0],
            "{}");
        // Version 1 is saved while there is room, and its exact bytes are the reference for the
        // file and for loadWork after the failed save.
        const std::string saved = ReadText(file);
        EXPECT_NE(saved.find("\"version\":1"), std::string::npos);

        // A photo larger than the free space: no record and nothing of it in the work.
        const std::vector<std::string> tooLarge = RunCommands(
            Root(),
            {{"registImages",
              Json{{"workId", workId}, {"selectedImages", {Root() + "/photos/big.png"}}}.dump()}});
        EXPECT_EQ(tooLarge[0], ErrorText(7330, "UBODataManager regist image get w/h failed."));
        // is_empty throws for a missing folder, so this also requires that pictures still exists.
        EXPECT_TRUE(fs::is_empty(work + "/pictures"));

        dm_test::FillFileSystem(Root() + "/data");
        // Version 2 carries 50000 characters, far more than the saved text. loadWork comes last,
        // so its reply shows whether the refused save changed what a host gets back.
        const std::vector<std::string> full = RunCommands(
            Root(),
            {{"saveWork",
              Json{{"workData",
                    {{"workId", workId}, {"version", 2}, {"text", std::string(50000, 'x')}}}}
                  .dump()},
             {"registImages",
              Json{{"workId", workId}, {"selectedImages", {Root() + "/photos/small.png"}}}.dump()},
             {"loadWork", Json{{"params", {{"workId", workId}}}}.dump()}});
        EXPECT_EQ(full[0],
                  ErrorText(201, "UBODataManager save Work Faild. writeToFile error " + file));
        EXPECT_EQ(ReadText(file), saved);
        EXPECT_EQ(full[1], ErrorText(7330, "UBODataManager regist image get w/h failed."));
        EXPECT_TRUE(fs::is_empty(work + "/pictures"));
        EXPECT_EQ(full[2], saved);
        EXPECT_EQ(TemporaryFiles(work), std::vector<std::string>());
        return Json::object();
    }));
}

TEST_F(DiskFullTest, AnImageTooLargeForTheStoreLeavesThePresetsToInstallAgain) {
    WriteWorkResources(Root());
    const std::string res = ResourceFolderOf(Root());
    WriteText(res + "/templates_preset/template-preset-list.json", "{\"list\": []}");
    const std::string package = res + "/templates_preset/Card/cardA.mig/template/";
    // The oversized image belongs to a template package, so the preset installation itself runs
    // out of room.
    WriteLargePng(package + "deco/star.png", 3 << 20);
    const std::string config = VersionedConfig(Root(), "1");
    Expect(dm_test::RunWithTmpfs(Root() + "/data", kTmpfsBytes, [&] {
        const std::vector<std::string> first = Start(Root(), config, {{"contestsInitalize", ""}});
        EXPECT_EQ(first[0], R"({"needsLoadPreset":true})");
        EXPECT_EQ(first[1], "{}");
        // The version is still "1". Had the first start recorded it as installed, this start would
        // answer false, as the stamp test shows for a finished installation.
        const std::vector<std::string> second =
            Start(Root(), config, {{"getPreferences", R"({"key":"lastPresetVersion"})"}});
        EXPECT_EQ(second[0], R"({"needsLoadPreset":true})");
        // Start turns a null reply into "", so this accepts a null pointer as well as an empty
        // text.
        EXPECT_EQ(second[1], "");
        EXPECT_EQ(TemporaryFiles(TemplateData(Root())), std::vector<std::string>());
        return Json::object();
    }));
}

TEST_F(DiskFullTest, AFullStoreKeepsTheStampCatalogue) {
    WriteWorkResources(Root());
    const std::string res = ResourceFolderOf(Root());
    WriteText(res + "/templates_preset/template-preset-list.json", "{\"list\": []}");
    WriteImage(res + "/templates_preset/stamps/s.png", Png(4, 4));
    Expect(dm_test::RunWithTmpfs(Root() + "/data", kTmpfsBytes, [&] {
        Start(Root(), VersionedConfig(Root(), "1"), {{"contestsInitalize", ""}});
        // False here proves that version 1 was installed completely, so a later true comes from
        // version 2 alone.
        EXPECT_EQ(Start(Root(), VersionedConfig(Root(), "1"), {})[0],
                  R"({"needsLoadPreset":false})");
        const std::string catalogue = TemplateData(Root()) + "/stamp-list.json";
        const std::string before = ReadText(catalogue);
        // Without this check a catalogue that was empty both times would pass the comparison
        // below.
        EXPECT_NE(before.find("stamps_s.png"), std::string::npos);

        // The new stamp gives version 2 something to add to the catalogue, so an unchanged file
        // means that the update was not written.
        WriteImage(res + "/templates_preset/stamps/t.png", Png(5, 5));
        dm_test::FillFileSystem(Root() + "/data");
        const std::string v2 = VersionedConfig(Root(), "2");
        EXPECT_EQ(Start(Root(), v2, {{"contestsInitalize", ""}})[0], R"({"needsLoadPreset":true})");
        EXPECT_EQ(ReadText(catalogue), before);
        // A fresh start with the same version asks again, so the failed installation was not
        // recorded as done.
        EXPECT_EQ(Start(Root(), v2, {})[0], R"({"needsLoadPreset":true})");
        return Json::object();
    }));
}

}  // namespace

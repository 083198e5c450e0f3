// Preset installation through the built library: each start is a fresh child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "capi/ChildLibrary.h"
#include "capi/PresetTree.h"
#include "capi/WorkTree.h"
#include "core/document/CUBODataManager.h"
#include "support/DmTestEnvironment.h"
#include "support/TemplateImageWriters.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;
using Json = nlohmann::json;

// Builds a resource folder of preset packages, stamps and frames, starts the library on it in
// child processes, and checks the files that end up in the store. SetUp creates the resources; a
// test adds its own packages and images before the start that should see them. Start runs one
// process, with or without the installing command, and returns the initialize reply, which tells
// whether presets are still needed. Nothing but the files under root links one start to the next,
// so a sequence of Start calls plays the part of an application being reopened. The installation
// test with killed processes forks by hand, because it has to stop the child midway.
class PresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        res = WriteResourceFolder(root.Path());
        // The spaces and the final newline would be lost if the list were parsed and written
        // again, so comparing the store's copy with this file shows that it was copied byte for
        // byte.
        WriteText(res + "/templates_preset/template-preset-list.json", "{\"list\": [1, 2]}\n");
    }

    std::string Config(Json extra = Json::object()) const {
        Json config = {{"appBasePath", root.Path() + "/app"}, {"applicationName", "DmTest"}};
        config.update(extra);
        return config.dump();
    }
    // The folder above TemplateData is the applicationName given in Config, so the two must change
    // together.
    std::string Store() const { return root.Path() + "/data/Pelor/DmTest/TemplateData"; }

    // One start: initialize, then the commands; answers the initialize reply.
    std::string Start(const std::string& config, bool install) const {
        const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
            // The reply is taken before the installing command runs. A start that installs
            // therefore still answers true on an empty store, and the effect shows only in the
            // next start.
            out.push_back(api.Initialize(config));
            if (install) out.push_back(api.Execute("contestsInitalize", ""));
        });
        // A marker text is returned in place of a missing reply, so the caller's comparison fails
        // with a readable message and nothing is read from an empty array.
        if (out.empty() || !out[0].is_string()) return "<no reply>";
        if (install) {
            // EXPECT is used because ASSERT returns without a value, which does not compile in a
            // function that returns a string.
            EXPECT_EQ(out.at(1), "{}");
        }
        return out[0];
    }

    dm_test::TempFolder root;
    std::string res;
};

const char kTrue[] = R"({"needsLoadPreset":true})";
const char kFalse[] = R"({"needsLoadPreset":false})";

// The replies follow one store through its states: true when fresh, true when only prepared, true
// in the start that installs, false afterwards, and true again when presetVersion goes from 1 to
// 2.
TEST_F(PresetTest, FreshStoreNeedsPresetsUntilInstalledAndAgainForANewVersion) {
    WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A4_P.qzr"});
    WritePackage(res, "IDPhoto", "idp.mig", "idphoto", "id_a", {"L_P.qzr"});
    // Neither this package nor the next may be picked up: the ending must be .mig in lower case,
    // so both .zip and .MIG are passed over. They are valid otherwise, which leaves the name as
    // the reason.
    WritePackage(res, "Card", "other.zip", "card", "card_a", {"A4_P.qzr"});
    WritePackage(res, "Card", "upper.MIG", "card", "card_a", {"A4_P.qzr"});
    const std::string v1 = Config({{"presetVersion", "1"}});

    // A start without the installing command already copies the template list and the thumbnails,
    // as the checks below show.
    EXPECT_EQ(Start(v1, false), kTrue);
    EXPECT_EQ(ReadText(Store() + "/template-list.json"),
              ReadText(res + "/templates_preset/template-preset-list.json"));
    std::vector<std::string> thumbnails;
    for (const auto& e : fs::directory_iterator(Store() + "/thumbnails")) {
        thumbnails.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(thumbnails.begin(), thumbnails.end());
    EXPECT_EQ(thumbnails, (std::vector<std::string>{"cardA.png", "idp.png"}));
    EXPECT_EQ(ReadText(Store() + "/thumbnails/cardA.png"),
              ReadText(res + "/templates_preset/Card/cardA.mig/template/thumbnail.png"));

    EXPECT_EQ(Start(v1, false), kTrue);  // prepared, not installed
    EXPECT_EQ(Start(v1, true), kTrue);
    EXPECT_EQ(Start(v1, false), kFalse);
    EXPECT_FALSE(fs::exists(Store() + "/other"));
    EXPECT_FALSE(fs::exists(Store() + "/upper"));
    EXPECT_TRUE(fs::exists(Store() + "/idp/template/qzr/L_P.qzr.svg"));
    EXPECT_EQ(Start(Config({{"presetVersion", "2"}}), false), kTrue);
}

// With no presetVersion set, the store's template-list.json decides: after an installation the
// reply is false, and removing that one file brings it back to true although the installed
// packages are still there.
TEST_F(PresetTest, WithoutVersionsTheMarkerDecides) {
    EXPECT_EQ(Start(Config(), true), kTrue);
    EXPECT_EQ(Start(Config(), false), kFalse);
    fs::remove(Store() + "/template-list.json");
    EXPECT_EQ(Start(Config(), false), kTrue);
}

TEST_F(PresetTest, LayoutFilesAreTheCoreTextsAndImagesAreCopied) {
    const std::string package =
        WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A4_P.qzr"});
    Start(Config(), true);
    const std::string out = Store() + "/cardA/template/";
    ExpectInstalledLikeTheCore(out, package, "cardA", "A4_P.qzr");
    EXPECT_FALSE(fs::exists(out + "unused/extra.png"));  // named by no layout
}

// The refused layout is the second of two, so the test can tell what was done before it from what
// was stopped by it: all three files of A_1 exist and none of A_2.
TEST_F(PresetTest, AScriptLayoutStopsItsPackageButNotTheNext) {
    const std::string bad =
        WritePackage(res, "Card", "bad.mig", "card", "card_a", {"A_1.qzr", "A_2.qzr"});
    std::string svg = Fixture("card/card_a.svg");
    // The last closing tag, six characters long, is replaced so that the script sits inside the
    // root element and the SVG stays well formed.
    svg.replace(svg.rfind("</svg>"), 6, "<script>alert(1)</script></svg>");
    WriteText(bad + "/template/qzr/A_2.qzr.svg", svg);
    WritePackage(res, "Card", "good.mig", "card", "card_a", {"A_1.qzr"});
    Start(Config({{"presetVersion", "7"}}), true);
    const std::string out = Store() + "/bad/template/";
    for (const char* ext : {".svg", ".workinfo.json", ".template.json"}) {
        EXPECT_TRUE(fs::exists(out + "qzr/A_1.qzr" + ext)) << ext;
        EXPECT_FALSE(fs::exists(out + "qzr/A_2.qzr" + ext)) << ext;
    }
    EXPECT_TRUE(fs::exists(out + "images/bg_card.png"));
    EXPECT_TRUE(fs::exists(Store() + "/good/template/qzr/A_1.qzr.template.json"));
    // Refused content does not hold the version back.
    EXPECT_EQ(Start(Config({{"presetVersion", "7"}}), false), kFalse);
}

// Four packages reach for the same outside file in different ways: a relative path, an absolute
// path, a linked layout image and a linked thumbnail. The checks then look for the file by name,
// by place and by content.
TEST_F(PresetTest, PackagesWhoseImagesLeaveThemWriteNothingOutside) {
    const std::string outside = root.Path() + "/outside";
    WriteImage(outside + "/secret.png", Png(5, 5));
    std::string theme = Fixture("card/theme.xml");
    auto withImage = [&](const std::string& path) {
        std::string text = theme;
        // The 20 characters are the 18 of the path plus its two quotes. The SVG replacement
        // further down leaves the quotes alone and therefore uses 18.
        text.replace(text.find("\"images/bg_card.png\""), 20, "\"" + path + "\"");
        std::string svg = Fixture("card/card_a.svg");
        return std::make_pair(text, svg);
    };
    // Counted from up/template in the store, five steps up lead to root/data, so a copy that
    // followed this path would land in data/outside, where the walk below finds it by its name.
    const std::string up = WritePackage(res, "Poster", "up.mig", "card", "card_a", {"A.qzr"},
                                        withImage("../../../../../outside/secret.png").first);
    const std::string absolute = WritePackage(res, "Poster", "abs.mig", "card", "card_a", {"A.qzr"},
                                              withImage(outside + "/secret.png").first);
    const std::string link = WritePackage(res, "Poster", "link.mig", "card", "card_a", {"A.qzr"});
    fs::remove(link + "/template/images/bg_card.png");
    fs::create_symlink(outside + "/secret.png", link + "/template/images/bg_card.png");
    // A package file of a plain relative name that is a link out of the package.
    const std::string thumbLink =
        WritePackage(res, "Poster", "thumblink.mig", "card", "card_a", {"A.qzr"});
    fs::remove(thumbLink + "/template/thumbnail.png");
    fs::create_symlink(outside + "/secret.png", thumbLink + "/template/thumbnail.png");
    // The SVGs name the image by the theme's path, so point them there too.
    for (const auto& [package, path] :
         {std::pair{up, std::string("../../../../../outside/secret.png")},
          std::pair{absolute, outside + "/secret.png"}}) {
        std::string svg = Fixture("card/card_a.svg");
        svg.replace(svg.find("images/bg_card.png"), 18, path);
        WriteText(package + "/template/qzr/A.qzr.svg", svg);
    }
    Start(Config(), true);
    for (const auto& e : fs::recursive_directory_iterator(root.Path())) {
        if (e.is_regular_file() && e.path().filename() == "secret.png") {
            EXPECT_EQ(e.path().string(), outside + "/secret.png");
        }
    }
    EXPECT_FALSE(fs::exists(Store() + "/link/template/images/bg_card.png"));
    // The folder must still hold one entry, the original image, so nothing was written beside it
    // either.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    // No copy of the outside file's bytes anywhere in the store, under any name.
    const std::string secret = ReadText(outside + "/secret.png");
    // The linked packages would store the image as bg_card.png or thumbnail.png, which the search
    // by name cannot see, so the bytes are compared as well.
    for (const auto& [path, text] : FilesUnder(root.Path() + "/data")) {
        EXPECT_NE(text, secret) << path;
    }
    EXPECT_FALSE(fs::exists(Store() + "/thumblink/template/qzr/A.qzr.svg"));
}

// Each image has its own width and height, so a swapped pair or a size taken from the wrong file
// shows up in the lists.
TEST_F(PresetTest, StampAndFrameCataloguesWithHeaderSizesAndUrls) {
    const std::string stamps = res + "/templates_preset/stamps/";
    const std::string frames = res + "/templates_preset/frames/";
    WriteImage(stamps + "b.png", Png(7, 3));
    WriteImage(stamps + "a b.jpg", ubo_test::encodeJpeg(9, 4, 3, [](int, int, uint16_t* s) {
                   s[0] = s[1] = s[2] = 1;
               }));
    WriteText(stamps + "c.txt", "not an image");
    // A frame file name splits at its last underscore into frame and slot: rose_1 fills index 0 of
    // rose, and my_rose_3 fills index 2 of my_rose. The ending Thumbnail gives the frame's
    // thumbnail and takes no slot.
    WriteImage(frames + "rose_1.png", Png(10, 11));
    WriteImage(frames + "rose_2.png", Png(12, 13));
    WriteImage(frames + "rose_Thumbnail.png", Png(2, 2));
    WriteImage(frames + "my_rose_3.png", Png(4, 5));
    WriteImage(frames + "noslot.png", Png(1, 1));
    // There are eight slots, so 9 is out of range. If a frame named big is listed at all, its
    // eight entries must be empty.
    WriteImage(frames + "big_9.png", Png(1, 1));
    Start(Config(), true);
    const std::string url = "file://" + fs::absolute(stamps).string();
    const Json stampList = Json::parse(ReadText(Store() + "/stamp-list.json"));
    // The array order counts: entries are sorted by name, not by the order they were written
    // above. The space is escaped in the url but kept in imageId, the content type is image/png
    // even for the JPEG, and a file whose size cannot be read gets zero for both sides.
    const Json expected = Json::parse(R"([
        {"contentType":"image/png","height":4,"imageId":"stamps_a b.jpg","url":")" +
                                      url +
                                      R"(a%20b.jpg","width":9},
        {"contentType":"image/png","height":3,"imageId":"stamps_b.png","url":")" +
                                      url +
                                      R"(b.png","width":7},
        {"contentType":"image/png","height":0,"imageId":"stamps_c.txt","url":")" +
                                      url + R"(c.txt","width":0}])");
    EXPECT_EQ(stampList, expected);
    const Json frameList = Json::parse(ReadText(Store() + "/frame-list.json"));
    ASSERT_TRUE(frameList.is_array());
    Json rose, myRose;
    for (const Json& frame : frameList) {
        if (frame["frameId"] == "rose") rose = frame;
        if (frame["frameId"] == "my_rose") myRose = frame;
    }
    // If no frame named rose was found, the value is still null and its list has size 0, so the
    // test stops here.
    ASSERT_EQ(rose["frameImages"].size(), 8u);
    EXPECT_EQ(rose["frameImages"][0]["width"], 10);
    EXPECT_EQ(rose["frameImages"][1]["height"], 13);
    EXPECT_EQ(rose["frameImages"][1]["position"], "2");
    // Slots without a file are kept as empty objects, so the index of an entry stays its slot
    // number minus one.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(rose["frameImages"][i], Json::object()) << i;
    EXPECT_EQ(rose["thumbnail"], "file://" + fs::absolute(frames).string() + "rose_Thumbnail.png");
    EXPECT_EQ(myRose["frameImages"][2]["imageId"], "frames_my_rose_3.png");
    for (const Json& frame : frameList) {
        EXPECT_NE(frame["frameId"], "noslot.png");
        if (frame["frameId"] == "big") {
            EXPECT_EQ(frame["frameImages"], Json(std::vector<Json>(8, Json::object())));
        }
    }
}

TEST_F(PresetTest, AFailedStoreWriteLeavesTheVersionUnrecorded) {
    WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A4_P.qzr"});
    const std::string v1 = Config({{"presetVersion", "1"}});
    EXPECT_EQ(Start(v1, false), kTrue);
    // A folder standing where the catalogue goes makes its write fail.
    fs::create_directories(Store() + "/stamp-list.json/x");
    // Start also expects the installing command to answer {} here, so the failed write shows only
    // in the next start, which must still ask for presets.
    EXPECT_EQ(Start(v1, true), kTrue);
    EXPECT_EQ(Start(v1, false), kTrue);
    fs::remove_all(Store() + "/stamp-list.json");
    // Once the folder is gone, a repeated installation must succeed and record the version, so the
    // earlier failure may leave nothing behind that blocks it.
    EXPECT_EQ(Start(v1, true), kTrue);
    EXPECT_EQ(Start(v1, false), kFalse);
}

// Every file under the store's TemplateData with its content.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Keys are full paths and folders are not recorded, so two snapshots are equal when the
        // same files hold the same bytes, whatever empty folders exist.
        if (e.is_regular_file()) files[e.path().string()] = ReadText(e.path().string());
    }
    return files;
}

// One complete installation gives the reference. After that, 50 children reinstall over it in a
// loop and are killed at varying moments, and whatever stands under a final name must match the
// reference.
TEST_F(PresetTest, KilledInstallationsLeaveOnlyWholeFiles) {
    WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A_1.qzr", "A_2.qzr", "A_3.qzr"});
    WritePackage(res, "Poster", "poster.mig", "card", "card_a", {"P.qzr"});
    WriteImage(res + "/templates_preset/stamps/s.png", Png(4, 4));
    WriteImage(res + "/templates_preset/frames/f_1.png", Png(4, 4));
    const std::string config = Config();
    Start(config, true);
    const std::map<std::string, std::string> whole = Snapshot(Store());
    // This guards against a reference that is nearly empty, with which the comparisons below would
    // prove little.
    ASSERT_GT(whole.size(), 20u);
    // The fixed seed gives the same series of delays on each run of the same build, so a failing
    // round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            SetChildEnvironment(root.Path());
            void* handle = dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL);
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test program. The child then ends without a signal, and the WIFSIGNALED check
            // reports it.
            if (handle == nullptr) _exit(3);
            auto initialize = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "initialize"));
            auto execute =
                reinterpret_cast<char* (*)(const char*, const char*)>(dlsym(handle, "execute"));
            initialize(config.c_str());
            // The loop has no end, so the kill is the expected way out and can fall at any point
            // of an installation.
            for (;;) execute("contestsInitalize", "");
        }
        // The delay is in microseconds, from 50 to 400 milliseconds, so kills are spread from
        // early start-up to later installation passes.
        usleep(std::uniform_int_distribution<int>(50000, 400000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it has ended before the store is read; otherwise
        // files could still change during the snapshot.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " status " << status;
        for (const auto& [path, text] : Snapshot(Store())) {
            if (path.find(".tmp-") != std::string::npos) continue;  // left by a kill
            // Only files that are present are compared here. A missing one is noticed by the full
            // comparison after the last round.
            const auto expected = whole.find(path);
            ASSERT_NE(expected, whole.end()) << path;
            ASSERT_EQ(text, expected->second) << "round " << round << ": " << path;
        }
    }
    // The next start clears what the killed ones left under temporary names.
    Start(config, false);
    EXPECT_EQ(Snapshot(Store()), whole);
}

TEST_F(PresetTest, TemporaryFilesOfAnInterruptedInstallationGoAtTheNextOne) {
    WritePackage(res, "Card", "cardA.mig", "card", "card_a", {"A4_P.qzr"});
    const std::string config = Config();
    Start(config, true);
    const std::map<std::string, std::string> whole = Snapshot(Store());
    // These names end in .tmp- followed by six letters or digits and cover the package folders,
    // the thumbnails and the top of the store. The file notes.tmp-1 has a single character there
    // and must survive.
    const std::string leftovers[] = {
        "/cardA/template/qzr/A4_P.qzr.svg.tmp-Ab12Cd", "/cardA/template/print/star.png.tmp-000000",
        "/stamp-list.json.tmp-XyZ987", "/thumbnails/cardA.png.tmp-q1W2e3",
        "/template-list.json.tmp-zzzzzz"};
    for (const std::string& leftover : leftovers) WriteText(Store() + leftover, "half");
    WriteText(Store() + "/cardA/template/notes.tmp-1", "not one of ours");
    Start(config, true);
    // The expected state is the first installation plus the one foreign file, so a leftover that
    // remains and a real file that is deleted both fail.
    std::map<std::string, std::string> expected = whole;
    expected[Store() + "/cardA/template/notes.tmp-1"] = "not one of ours";
    EXPECT_EQ(Snapshot(Store()), expected);
}

TEST_F(PresetTest, EmptyStampFolderGivesAnEmptyList) {
    fs::create_directories(res + "/templates_preset/stamps");
    Start(Config(), true);
    // The text itself is compared, so an empty catalogue must be written as an empty array and not
    // as null or an empty file.
    EXPECT_EQ(ReadText(Store() + "/stamp-list.json"), "[]");
    EXPECT_EQ(ReadText(Store() + "/frame-list.json"), "[]");
}

}  // namespace

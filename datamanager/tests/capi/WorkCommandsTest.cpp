// The work and photo commands through the built library, each start a fresh child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "capi/WorkTree.h"
#include "support/DmTestEnvironment.h"
#include "support/HeicWriter.h"
#include "support/TemplateImageWriters.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;

// Standard Base64 in lines of 76 characters separated by CR LF, written out plainly here.
std::string Base64Lines(const ubo_test::Bytes& bytes) {
    // Each round packs up to three bytes into the low 24 bits of v and writes four characters,
    // with '=' where a byte is lacking. The single byte 0x4D gives v = 0x4D0000, so the first two
    // indexes are 19 and 16 and the text is "TQ==".
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        // v holds at most 24 bits, so this shift leaves at most 63 and needs no mask, unlike the
        // indexes after it.
        plain += alphabet[v >> 18];
        plain += alphabet[(v >> 12) & 63];
        plain += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        plain += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    std::string lines;
    // 76 is a multiple of four, so no group is split between lines. The separator goes before each
    // line but the first, so the text never ends with CR LF: 60 bytes make 80 characters, hence a
    // line of 76, CR LF and a line of 4.
    for (std::size_t i = 0; i < plain.size(); i += 76) {
        if (i > 0) lines += "\r\n";
        lines += plain.substr(i, 76);
    }
    return lines;
}

// libx265 keeps one encoder block for the process; a child that ends with _exit makes the file
// so that the leak check of this program never sees it.
bool WriteHeicInChild(const std::string& path, const dm_test::HeicFixture& fixture) {
    const pid_t pid = fork();
    // _exit skips the exit handlers inherited from the parent, and the exit code carries the
    // result of the write back to it.
    if (pid == 0) _exit(dm_test::WriteHeic(path, fixture) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so WIFEXITED is asked first and such an end
    // counts as a failed write.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// utimensat takes the access time first and the modification time second. The latter lies half a
// second past the given value, so a test that expects whole seconds also notices a time rounded
// up. A failed ASSERT leaves only this helper; the calling test goes on.
void SetModificationTime(const std::string& path, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// createWork reads workId beside params, not inside it as loadWork, copyWork and deleteWork do,
// hence two builders.
std::string CreateWorkArguments(const std::string& workId) {
    return Json{{"workId", workId},
                {"params",
                 {{"themeId", "cardA"},
                  {"paperOrientation", "portrait"},
                  {"paperSize", "A4"},
                  {"layoutNo", 0}}}}
        .dump();
}

std::string Params(const std::string& workId) {
    return Json{{"params", {{"workId", workId}}}}.dump();
}

// Googletest builds a new fixture object for each test, so a test starts with its own folder and a
// newly installed store. The work is carried from one Run to the next by the files under root and
// by the JSON the test passes on.
class WorkCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { InstallWorkStore(root.Path()); }
    std::string Root() const { return root.Path(); }
    std::string Photos() const { return root.Path() + "/photos"; }
    // The replies stand in the order of the commands, so Run(...)[0] belongs to the first one.
    std::vector<std::string> Run(const Commands& commands, const std::string& locale = "") const {
        return RunCommands(root.Path(), commands, locale);
    }
    // A new work made by a child.
    std::string NewWork() const { return WorkIdOf(Run({{"newWork", ""}})[0]); }

    dm_test::TempFolder root;
};

// The steps follow one work from its creation to its deletion and build on each other: the photo
// records go into the created work, that is saved, and the list, load and copy read the saved
// file. A step moved or dropped breaks the ones after it.
TEST_F(WorkCommandsTest, MainRoadOfOneWork) {
    // newWork: an id and three empty folders.
    const std::string workId = NewWork();
    // The paths below are built from this id, so a wrong length ends the test here.
    ASSERT_EQ(workId.size(), 36u);
    const std::string work = WorkData(Root()) + "/" + workId;
    for (const char* sub : {"pictures", "templates", "thumbnails"}) {
        // This has to be an ASSERT, because fs::is_empty throws for a path that does not exist.
        ASSERT_TRUE(fs::is_directory(work + "/" + sub)) << sub;
        EXPECT_TRUE(fs::is_empty(work + "/" + sub)) << sub;
    }

    // createWork: template images copied, the container's view image as a data URL.
    Json created =
        Json::parse(Run({{"createWork", CreateWorkArguments(workId)}})[0], nullptr, false);
    // With exceptions switched off, a reply that is no JSON parses to a discarded value, which is
    // no object, so the test stops here and prints it.
    ASSERT_TRUE(created.is_object() && created.contains("workId")) << created;
    EXPECT_EQ(created["workId"], workId);
    // createWork only answers with the work; the file first appears with saveWork.
    EXPECT_FALSE(fs::exists(work + "/work-info.json"));
    const Json& list = created["templates"][0]["printImgList"];
    ASSERT_TRUE(list.is_array());
    // Two entries or more, with exactly one container counted below, mean that both branches of
    // the loop are taken.
    ASSERT_GE(list.size(), 2u);
    const std::string installed = TemplateData(Root()) + "/cardA/template/";
    int containers = 0;
    for (const Json& entry : list) {
        const std::string view = entry["viewImagePath"];
        const std::string print = entry["printImagePath"];
        EXPECT_EQ(ReadText(work + "/templates/" + view), ReadText(installed + view)) << view;
        EXPECT_EQ(ReadText(work + "/templates/" + print), ReadText(installed + print)) << print;
        // The container is copied unchanged like the other images, but its url carries the payload
        // itself, while the others get the path of their copy.
        if (view == "images/bg.vux") {
            ++containers;
            EXPECT_EQ(entry["url"], "data:image/png;base64," + Base64Lines(VuxPayload()));
        } else {
            EXPECT_EQ(entry["url"], work + "/templates/" + view);
        }
    }
    EXPECT_EQ(containers, 1);

    // registImages: a PNG, an upper-case JPEG name, a HEIC, then a text file that stops the list.
    WriteImage(Photos() + "/a.png", Png(13, 7));
    WriteImage(Photos() + "/IMG.JPG", ubo_test::encodeJpeg(9, 11, 3, [](int x, int y, uint16_t* s) {
                   s[0] = x * 20, s[1] = y * 20, s[2] = 99;
               }));
    WriteText(Photos() + "/notes.txt", "no image");
    // The time is set after the file is written, since a later write would replace it.
    SetModificationTime(Photos() + "/a.png", 1600000000);
    dm_test::HeicFixture heic;
    heic.width = 64;
    heic.height = 48;
    heic.rgb.assign(64 * 48 * 3, 90);
    heic.exifTiff = dm_test::ExifWithOrientation(1);
    ASSERT_TRUE(WriteHeicInChild(Photos() + "/IMG_1.heic", heic));
    // The text file stands last, so the three photos are already handled when the command fails.
    const std::vector<std::string> all = {Photos() + "/a.png", Photos() + "/IMG.JPG",
                                          Photos() + "/IMG_1.heic", Photos() + "/notes.txt"};
    const std::string stopped =
        Run({{"registImages", Json{{"workId", workId}, {"selectedImages", all}}.dump()}})[0];
    EXPECT_EQ(stopped, ErrorText(7330, "UBODataManager regist image get w/h failed."));
    // The copies made before the text file stay.
    ASSERT_EQ(std::distance(fs::directory_iterator(work + "/pictures"), {}), 3);
    // The first run left three pictures behind. remove_all takes the folder away too, so it is
    // made again before the same photos are registered a second time.
    fs::remove_all(work + "/pictures");
    fs::create_directory(work + "/pictures");

    // One original URI for three photos: the first record gets it, and the second falls back to
    // the path of its own source file.
    const std::string registered =
        Run({{"registImages", Json{{"workId", workId},
                                   {"selectedImages", {all[0], all[1], all[2]}},
                                   {"originalImages", {"photos://a"}}}
                                  .dump()}})[0];
    const Json records = Json::parse(registered, nullptr, false);
    ASSERT_TRUE(records.is_object() && records.contains("data")) << registered;
    ASSERT_EQ(records["data"].size(), 3u);
    const Json& png = records["data"][0];
    const Json& jpg = records["data"][1];
    EXPECT_EQ(png["width"], 13);
    EXPECT_EQ(png["height"], 7);
    EXPECT_EQ(png["originalUri"], "photos://a");
    EXPECT_EQ(png["originalTimeStamp"], 1600000000);
    EXPECT_EQ(png["originalFileSize"], fs::file_size(Photos() + "/a.png"));
    EXPECT_EQ(png["exifOrientation"], 0);
    // The copy is named after the image id and keeps the source's extension as written, so IMG.JPG
    // below ends in ".JPG".
    EXPECT_EQ(png["path"], work + "/pictures/" + png["imageId"].get<std::string>() + ".png");
    EXPECT_EQ(jpg["width"], 9);
    EXPECT_EQ(jpg["height"], 11);
    EXPECT_EQ(jpg["originalUri"], Photos() + "/IMG.JPG");
    EXPECT_EQ(jpg["path"], work + "/pictures/" + jpg["imageId"].get<std::string>() + ".JPG");
    EXPECT_EQ(jpg["imageId"].get<std::string>().size(), 36u);
    EXPECT_NE(jpg["imageId"], png["imageId"]);
    EXPECT_EQ(ReadText(png["path"]), ReadText(Photos() + "/a.png"));
    EXPECT_EQ(ReadText(jpg["path"]), ReadText(Photos() + "/IMG.JPG"));
    // The HEIC became a JPEG of its size carrying its Exif block.
    const Json& converted = records["data"][2];
    EXPECT_EQ(converted["path"],
              work + "/pictures/" + converted["imageId"].get<std::string>() + ".jpg");
    EXPECT_EQ(converted["width"], 64);
    EXPECT_EQ(converted["height"], 48);
    // The size recorded is that of the HEIC source, not of the JPEG made from it.
    EXPECT_EQ(converted["originalFileSize"], fs::file_size(all[2]));
    const std::string jpegBytes = ReadText(converted["path"]);
    const ubo_test::JpegDecoded decoded =
        ubo_test::decodeJpeg(ubo_test::Bytes(jpegBytes.begin(), jpegBytes.end()));
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);
    const std::vector<std::uint8_t> tiff = dm_test::ExifWithOrientation(1);
    // The length 6 is given because the literal holds two zero bytes, at which a plain conversion
    // to std::string would stop.
    EXPECT_NE(jpegBytes.find(std::string("Exif\0\0", 6) + std::string(tiff.begin(), tiff.end())),
              std::string::npos);

    // saveWork with a page image.
    created["images"] = records["data"];
    WriteImage(Photos() + "/page.jpg",
               ubo_test::encodeJpeg(4, 4, 1, [](int, int, uint16_t* s) { s[0] = 128; }));
    // The stamp has whole seconds and is taken inside the child, so it can only be bounded by the
    // clock before and after the call.
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(
        Run({{"saveWork",
              Json{{"workData", created}, {"thumbnailImage", Photos() + "/page.jpg"}}.dump()}})[0],
        "{}");
    const std::time_t after = std::time(nullptr);
    const std::string savedText = ReadText(work + "/work-info.json");
    Json saved = Json::parse(savedText, nullptr, false);
    ASSERT_TRUE(saved.is_object());
    EXPECT_GE(saved["updateDatetime"].get<long>(), before);
    EXPECT_LE(saved["updateDatetime"].get<long>(), after);
    // Apart from updateDatetime, the saved file must equal the work that was sent.
    Json withoutTime = saved;
    withoutTime.erase("updateDatetime");
    EXPECT_EQ(withoutTime, created);
    EXPECT_EQ(ReadText(work + "/thumbnails/WorkPage001.jpg"), ReadText(Photos() + "/page.jpg"));

    // getSaveWorkList in Japanese: names from the installed theme; loadWork: the file itself.
    const std::time_t listBefore = std::time(nullptr);
    const std::vector<std::string> listed =
        Run({{"getSaveWorkList", ""}, {"loadWork", Params(workId)}}, "ja_JP.UTF-8");
    const Json summaries = Json::parse(listed[0], nullptr, false);
    ASSERT_TRUE(summaries.is_array()) << listed[0];
    ASSERT_EQ(summaries.size(), 1u);
    const Json& summary = summaries[0];
    EXPECT_EQ(summary["workId"], workId);
    EXPECT_EQ(summary["themeId"], "cardA");
    EXPECT_EQ(summary["categoryId"], "Card");
    EXPECT_EQ(summary["subCategory"], "Greeting");
    EXPECT_EQ(summary["themeName"], "Card JP") << summary;
    EXPECT_EQ(summary["displayName"], "");  // no Japanese entry and no default
    EXPECT_EQ(summary["lastAccessDatetime"], saved["updateDatetime"]);
    const std::string thumbnail = summary["thumbnail"];
    const std::string prefix = work + "/thumbnails/WorkPage001.jpg?time=";
    // The prefix is checked before it is cut off, so that std::stol sees only the digits after
    // "?time=".
    ASSERT_EQ(thumbnail.compare(0, prefix.size(), prefix), 0) << thumbnail;
    const long shown = std::stol(thumbnail.substr(prefix.size()));
    // The number is the time of listing, not of saving, so its lower bound is taken just before
    // the list call.
    EXPECT_GE(shown, listBefore);
    EXPECT_LE(shown, std::time(nullptr));
    EXPECT_EQ(listed[1], savedText);

    // copyWork: a new id, photos and templates copied, paths in the new work, nothing saved.
    const Json copy = Json::parse(Run({{"copyWork", Params(workId)}})[0], nullptr, false);
    ASSERT_TRUE(copy.is_object());
    const std::string copyId = copy["workId"];
    ASSERT_EQ(copyId.size(), 36u);
    EXPECT_NE(copyId, workId);
    const std::string copied = WorkData(Root()) + "/" + copyId;
    EXPECT_EQ(copy["unSaved"], "true");
    EXPECT_FALSE(fs::exists(copied + "/work-info.json"));
    ASSERT_EQ(copy["images"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Json& record = copy["images"][i];
        const std::string old = records["data"][i]["path"];
        // Cutting the old work folder off leaves "/pictures/" and the file name, so the copied
        // photos keep their names under the new folder.
        EXPECT_EQ(record["path"], copied + old.substr(work.size())) << i;
        EXPECT_EQ(ReadText(record["path"]), ReadText(old)) << i;
    }
    for (const Json& entry : copy["templates"][0]["printImgList"]) {
        const std::string view = entry["viewImagePath"];
        // This holds for the container as well: its data URL from createWork is replaced by the
        // path of the copied file.
        EXPECT_EQ(entry["url"], copied + "/templates/" + view);
        EXPECT_EQ(ReadText(copied + "/templates/" + view), ReadText(work + "/templates/" + view));
    }
    // The copy has no work-info.json yet, so the list still shows the original alone.
    EXPECT_EQ(Json::parse(Run({{"getSaveWorkList", ""}})[0]).size(), 1u);

    // saveWork of the copy, deleteWork of the original.
    const std::vector<std::string> last = Run({{"saveWork", Json{{"workData", copy}}.dump()},
                                               {"deleteWork", Params(workId)},
                                               {"getSaveWorkList", ""}});
    EXPECT_EQ(last[0], "{}");
    EXPECT_EQ(last[1], "{}");
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(fs::exists(copied + "/work-info.json"));
    // The copy was saved without a thumbnailImage and copyWork brought none along, so its summary
    // below has an empty thumbnail.
    EXPECT_FALSE(fs::exists(copied + "/thumbnails/WorkPage001.jpg"));
    const Json remaining = Json::parse(last[2]);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0]["workId"], copyId);
    EXPECT_EQ(remaining[0]["thumbnail"], "");

    // term releases nothing.
    const Json afterTerm = RunInChild(Root(), [&](const Api& api, Json& out) {
        // All three calls must share one child, because a second process could not show what is
        // left after term.
        api.Take(api.initialize(WorkConfig(Root()).c_str()));
        api.Take(api.term(""));
        out.push_back(api.Execute("newWork", ""));
    });
    ASSERT_EQ(afterTerm.size(), 1u);
    EXPECT_EQ(WorkIdOf(afterTerm[0]).size(), 36u);
}

}  // namespace

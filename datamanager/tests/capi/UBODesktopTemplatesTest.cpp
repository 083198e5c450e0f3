// Template images, downloaded templates and PNG splitting through the built library, each start
// a fresh child process with its own folders.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "capi/ChildLibrary.h"
#include "capi/PresetTree.h"
#include "capi/PrivateXvfb.h"
#include "core/document/CUBODataManager.h"
#include "support/DmTestEnvironment.h"
#include "support/TemplateImageWriters.h"

namespace {

namespace fs = std::filesystem;
using namespace capi_test;
using Json = nlohmann::json;
using ubo_test::Bytes;

// Base64 by OpenSSL on one line, then cut into lines of 76 characters joined by CR LF.
std::string Base64Lines(const Bytes& bytes) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes and then a zero
    // byte, hence the extra one: 58 bytes need 20 groups, so 80 characters plus 1.
    std::string plain(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(plain.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    // The returned length leaves out the closing zero byte, so this cuts it off; otherwise it
    // would end up in the last line.
    plain.resize(static_cast<std::size_t>(length));
    std::string out;
    // A line of 76 characters holds 57 bytes. The break goes before the second and later lines, so
    // 57 bytes give one line with no break at the end, 58 bytes give 76 characters, a break and 4
    // more, and no bytes give empty text.
    for (std::size_t i = 0; i < plain.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out += plain.substr(i, 76);
    }
    return out;
}

// Samples wrap at 256 to stay within 8 bits in images wider than that, such as the 800 pixel one.
// JPEG is lossy, so tests compare the file's bytes with these rather than expecting these sample
// values back.
Bytes RgbJpeg(int width, int height) {
    return ubo_test::encodeJpeg(width, height, 3, [](int x, int y, uint16_t* s) {
        s[0] = static_cast<uint16_t>(x % 256);
        s[1] = static_cast<uint16_t>(y % 256);
        s[2] = 90;
    });
}

// An RGB PNG whose left half is red and right half blue; the lower half has full green.
Bytes HalvesPng(int width, int height, bool swapped = false) {
    return ubo_test::encodePng(width, height, PNG_COLOR_TYPE_RGB, 8,
                               [=](int x, int y, uint16_t* s) {
                                   // The comparison with swapped works as an exclusive or: it
                                   // exchanges red and blue and leaves the green rule alone, so
                                   // the top left pixel has red 255 normally and 0 when swapped.
                                   const bool left = (x < width / 2) != swapped;
                                   s[0] = left ? 255 : 0;
                                   s[1] = y < height / 2 ? 0 : 255;
                                   s[2] = left ? 0 : 255;
                               });
}

// The error result text's parts.
std::pair<std::string, std::string> ErrorOf(const Json& reply) {
    // Parsing without exceptions turns bad text into a discarded value, which is not an object.
    // The caller then sees the raw reply in its failed comparison instead of an exception. The
    // reply itself must be a JSON string.
    const Json error = Json::parse(reply.get<std::string>(), nullptr, false);
    if (!error.is_object()) return {"<not json>", reply.dump()};
    return {error.value("errorCode", ""), error.value("errorMessage", "")};
}

// Fixture for commands sent to the library in child processes. What one Run leaves for the next is
// only what lies on disk under root, so tests prepare files first, run, and then inspect replies
// and files from the test process.
class TemplateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { res = WriteResourceFolder(root.Path()); }

    // The last folder must match the applicationName that Run passes in its configuration.
    std::string AppData() const { return root.Path() + "/data/Pelor/DmTest"; }
    std::string Templates(const std::string& work) const {
        return AppData() + "/WorkData/" + work + "/templates";
    }
    // The folder name contains the user id, so the test works out the same path for whichever user
    // runs it.
    std::string SplitFolder() const {
        return root.Path() + "/tmp/pelor-" + std::to_string(getuid()) +
               "/ubo/decodedImages/splitPNG";
    }
    // The work folder as work creation lays it out.
    void MakeWork(const std::string& work) const {
        for (const char* sub : {"pictures", "templates", "thumbnails"}) {
            fs::create_directories(AppData() + "/WorkData/" + work + "/" + sub);
        }
    }

    // One start with DISPLAY set to display (unset when empty): initialize, then the commands;
    // answers their replies.
    Json Run(const std::string& display,
             const std::vector<std::pair<std::string, std::string>>& commands) const {
        const std::string config =
            Json{{"appBasePath", root.Path() + "/app"}, {"applicationName", "DmTest"}}.dump();
        // The lambda's out is the array filled in the child and hides the outer one, which is what
        // came back to the test process. The environment is set before initialize, so the library
        // starts with the display the test chose.
        const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
            if (display.empty()) {
                // A DISPLAY inherited from the desktop running the tests would switch on screen
                // scaling and change the expected JPEG bytes.
                unsetenv("DISPLAY");
            } else {
                setenv("DISPLAY", display.c_str(), 1);
            }
            // The answer of initialize is not added to out, so reply i belongs to command i.
            api.Take(api.initialize(config.c_str()));
            for (const auto& [name, arguments] : commands) {
                out.push_back(api.Execute(name, arguments));
            }
        });
        EXPECT_EQ(out.size(), commands.size());
        // If the child delivers too few replies, the failure is recorded above and callers get as
        // many placeholder strings as there were commands. They can still index the replies and
        // read them as text.
        return out.size() == commands.size() ? out : Json(commands.size(), "<no reply>");
    }
    Json RunOne(const std::string& display, const std::string& name, const Json& arguments) const {
        return Run(display, {{name, arguments.dump()}}).at(0);
    }

    // Every path under the test's root but log files, for checks that a command wrote nothing.
    std::set<std::string> Tree(const std::string& skip = "") const {
        // Only paths are collected, not contents, so equal sets mean that nothing was added or
        // removed. Log files are left out because starting the library may write them.
        std::set<std::string> paths;
        for (const auto& e : fs::recursive_directory_iterator(root.Path())) {
            const std::string path = e.path().string();
            if (e.path().extension() == ".log") continue;
            // skip is compared as a text prefix, so it drops the folder itself together with what
            // lies below it.
            if (!skip.empty() && path.compare(0, skip.size(), skip) == 0) continue;
            paths.insert(path);
        }
        return paths;
    }

    dm_test::TempFolder root;
    std::string res;
};

// ----- getTemplateImages -----

class TemplateImagesTest : public TemplateCommandsTest {
protected:
    // Fills the templates folder of work W1 with decodable files, broken files and links, and
    // keeps the original image bytes so that tests can build the expected data URLs from them.
    void SetUp() override {
        TemplateCommandsTest::SetUp();
        MakeWork("W1");
        const std::string t = Templates("W1");
        png = Png(5, 4);
        jpegPayload = RgbJpeg(40, 30);
        plainJpeg = RgbJpeg(800, 600);
        WriteImage(t + "/c/a.vux", ubo_test::makeVuxContainer(2, 60, png));
        // The upper case extension shows that the file type is recognised whatever its case.
        WriteImage(t + "/j.VUX", ubo_test::makeVuxContainer(1, 100, jpegPayload));
        WriteImage(t + "/b.pajpeg", ubo_test::scramblePAJpeg(plainJpeg));
        WriteImage(t + "/plain.png", png);
        WriteImage(t + "/bad.vux", ubo_test::randomBytes(500, 3));
        WriteText(t + "/empty.pajpeg", "");
        // A valid container outside the templates folder, reached by "..", and by a link.
        WriteImage(AppData() + "/WorkData/W1/outside.vux", ubo_test::makeVuxContainer(2, 60, png));
        WriteImage(root.Path() + "/secret/s.vux", ubo_test::makeVuxContainer(2, 60, png));
        // Both links end at a valid container, so an entry that goes through them can only be left
        // alone because of where it leads, not because decoding failed.
        fs::create_symlink(root.Path() + "/secret/s.vux", t + "/link.vux");
        fs::create_directory_symlink(root.Path() + "/secret", t + "/dir");
    }

    // The members besides viewImagePath and url are there to show that the command hands them back
    // untouched, and "keep" marks a url that was not replaced.
    static Json Entry(const Json& view) {
        return {{"a", 1}, {"viewImagePath", view}, {"url", "keep"}, {"z", {{"deep", true}}}};
    }
    static Json WithUrl(const Json& view, const std::string& url) {
        Json entry = Entry(view);
        entry["url"] = url;
        return entry;
    }

    Bytes png, jpegPayload, plainJpeg;
};

// Sends a list of decodable, unreadable, outside and malformed entries in one call. The expected
// answer starts as a copy of that list and changes only at indexes 0, 1, 2 and 12, so every other
// entry must come back exactly as sent and in its place.
TEST_F(TemplateImagesTest, ContainersAndScrambledJpegsBecomeDataUrlsOthersKeepTheirUrl) {
    const Json list = {Entry("c/a.vux"),
                       Entry("j.VUX"),
                       Entry("b.pajpeg"),
                       Entry("plain.png"),
                       Entry("bad.vux"),
                       Entry("empty.pajpeg"),
                       Entry("missing.vux"),
                       Entry("../outside.vux"),
                       Entry("link.vux"),
                       Entry("dir/s.vux"),
                       Entry(AppData() + "/WorkData/W1/templates/c/a.vux"),
                       Entry(7),
                       Json{{"viewImagePath", "c/a.vux"}},
                       5,
                       "text",
                       Json{{"url", "no view"}}};
    const Json reply = RunOne("", "getTemplateImages", {{"workId", "W1"}, {"printImgList", list}});
    const Json answer = Json::parse(reply.get<std::string>(), nullptr, false);
    ASSERT_TRUE(answer.is_array()) << reply;
    Json expected = list;
    expected[0] = WithUrl("c/a.vux", "data:image/png;base64," + Base64Lines(png));
    expected[1] = WithUrl("j.VUX", "data:image/jpeg;base64," + Base64Lines(jpegPayload));
    // Without a display the JPEG is only unscrambled.
    expected[2] = WithUrl("b.pajpeg", "data:image/jpeg;base64," + Base64Lines(plainJpeg));
    // This entry had no url, so the command has to add the member and not merely overwrite one.
    expected[12] = {{"viewImagePath", "c/a.vux"},
                    {"url", "data:image/png;base64," + Base64Lines(png)}};
    ASSERT_EQ(answer.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(answer[i], expected[i]) << i;
    }
    // Makes sure the payload is long enough to be broken into lines; with a shorter one the
    // comparison above would say nothing about CR LF.
    EXPECT_NE(answer[1]["url"].get<std::string>().find("\r\n"), std::string::npos);
}

// Covers two outcomes: with a usable list but a refused or absent work id the list comes back
// unchanged, and without a usable list the answer is an empty array.
TEST_F(TemplateImagesTest, RefusedWorkIdsAndMissingListsLeaveEverythingAsItIs) {
    // Each work id below would reach a decodable container without the id check.
    WriteImage(AppData() + "/WorkData/templates/c/a.vux", ubo_test::makeVuxContainer(2, 60, png));
    const Json list = {Entry("c/a.vux"), 3};
    std::vector<std::pair<std::string, std::string>> commands;
    // "W1/../W1" resolves to the real work folder, while "." and the empty id lead to
    // WorkData/templates, where the container above was placed. A decoded url in the answer would
    // therefore reveal an id that got through.
    for (const Json& id : {Json("W1/../W1"), Json("."), Json(""), Json(5), Json(nullptr)}) {
        commands.push_back(
            {"getTemplateImages", Json{{"workId", id}, {"printImgList", list}}.dump()});
    }
    commands.push_back({"getTemplateImages", Json{{"printImgList", list}}.dump()});
    commands.push_back({"getTemplateImages", R"({"workId":"W1"})"});
    commands.push_back({"getTemplateImages", R"({"workId":"W1","printImgList":{"a":1}})"});
    commands.push_back({"getTemplateImages", "not json"});
    commands.push_back({"getTemplateImages", R"({"workId":"W1","printImgList":[]})"});
    const Json replies = Run("", commands);
    // The first six commands are the five ids and the request without workId; the 3 in the list
    // must survive as well.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Json::parse(replies[i].get<std::string>(), nullptr, false), list) << i;
    }
    // The remaining four have no list, an object in its place, text that is not JSON, and an empty
    // list.
    for (std::size_t i = 6; i < replies.size(); ++i) EXPECT_EQ(replies[i], "[]") << i;
}

// The two screens tell the possible rules apart: the first screen's short edge of 300 would give
// 4/8 of the 800 by 600 image, so 400 by 300, while the longest short edge gives 600 by 450.
TEST_F(TemplateImagesTest, ScrambledJpegsAreScaledToTheLongestShortScreenEdge) {
    // Short edges 300 and 450 (the second screen stands upright): 450 of the image's 600 give the
    // codec's 6/8 scale.
    PrivateXvfb x({"1600x300x24", "450x800x24"});
    // PrivateXvfb only records a failure when the server does not start. Going on without a
    // display would leave the JPEGs unscaled and make the size checks below misleading.
    ASSERT_FALSE(x.Display().empty());
    const std::string out = root.Path() + "/out";
    fs::create_directories(out);
    const std::string t = Templates("W1");
    WriteImage(t + "/P.PAJPEG", ubo_test::scramblePAJpeg(plainJpeg));
    const Json decodeList = {{{"path", t + "/P.PAJPEG"}, {"url", out + "/preview.jpg"}}};
    const Json fullList = {{{"path", t + "/P.PAJPEG"}, {"url", out + "/full.jpg"}}};
    const Json replies = Run(
        x.Display(),
        {{"getTemplateImages",
          Json{{"workId", "W1"}, {"printImgList", {Entry("b.pajpeg"), Entry("c/a.vux")}}}.dump()},
         {"decodeTemplateImages", Json{{"printImgList", decodeList}, {"isPreview", true}}.dump()},
         {"decodeTemplateImages", Json{{"printImgList", fullList}}.dump()}});
    const Json answer = Json::parse(replies[0].get<std::string>(), nullptr, false);
    ASSERT_TRUE(answer.is_array() && answer.size() == 2) << replies[0];
    const std::string url = answer[0]["url"];
    const std::string prefix = "data:image/jpeg;base64,";
    // Must hold before the prefix is cut off, since substr throws when the text is shorter than
    // the prefix.
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0);
    std::string base64;
    // EVP_DecodeBlock does not accept line breaks between the groups of four characters, so they
    // are taken out first.
    for (char c : url.substr(prefix.size())) {
        if (c != '\r' && c != '\n') base64 += c;
    }
    // Four characters decode to three bytes; the last three bytes are spare room.
    Bytes jpeg(base64.size() / 4 * 3 + 3);
    const int length =
        EVP_DecodeBlock(jpeg.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                        static_cast<int>(base64.size()));
    ASSERT_GT(length, 0);
    jpeg.resize(
        static_cast<std::size_t>(length));  // a few padding zeros after the image do no harm
    // Sizes are checked here because a scaled JPEG cannot have the bytes of plainJpeg.
    const auto decoded = ubo_test::decodeJpeg(jpeg);
    EXPECT_EQ(decoded.width, 600);
    EXPECT_EQ(decoded.height, 450);
    // Images from containers keep their bytes even when a display is present; scaling concerns the
    // scrambled JPEGs only.
    EXPECT_EQ(answer[1]["url"], "data:image/png;base64," + Base64Lines(png));

    EXPECT_EQ(replies[1], "{}");
    const auto preview = ubo_test::decodeJpeg(ubo_test::readFileBytes(out + "/preview.jpg"));
    EXPECT_EQ(preview.width, 600);
    EXPECT_EQ(preview.height, 450);
    // The third command has no isPreview, so the same source is unscrambled at full size although
    // the display is still set.
    EXPECT_EQ(ubo_test::readFileBytes(out + "/full.jpg"), plainJpeg);
}

// ----- decodeTemplateImage(s) -----

TEST_F(TemplateCommandsTest, DecodeTemplateImageAnswersBase64LinesOfTheContainersImage) {
    const std::string dir = root.Path() + "/in/";
    // Filled in step with expected, so that reply i is compared with expected i.
    std::vector<std::pair<std::string, std::string>> commands;
    std::vector<std::string> expected;
    // Payloads ending in part of a group, filling exactly one line, one line and a bit, several
    // lines.
    for (std::size_t size : {20, 56, 57, 58, 1000}) {
        // In base64, 20 bytes give 28 characters, 56 give 76 with one padding sign, 57 give 76
        // without padding, 58 give 80 on two lines and 1000 give 1336 on 18 lines.
        const Bytes payload = ubo_test::randomBytes(size, static_cast<unsigned>(size));
        const std::string path = dir + std::to_string(size) + ".vux";
        WriteImage(path, ubo_test::makeVuxContainer(size % 2 == 0 ? 1 : 2, 60, payload));
        commands.push_back({"decodeTemplateImage", Json{{"path", path}}.dump()});
        expected.push_back(Base64Lines(payload));
    }
    WriteText(dir + "text.vux", std::string(200, 'x'));
    // A file that is no container, a missing file and a folder: failure is answered with empty
    // text, not with an error result.
    for (const std::string& path : {dir + "text.vux", dir + "missing.vux", dir}) {
        commands.push_back({"decodeTemplateImage", Json{{"path", path}}.dump()});
        expected.push_back("");
    }
    commands.push_back({"decodeTemplateImage", "{}"});
    expected.push_back("");
    const Json replies = Run("", commands);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(replies[i], expected[i]) << i;
    // Reply 3 is the 58 byte payload, the smallest here to need a second line, so its break must
    // follow directly after character 76.
    EXPECT_EQ(replies[3].get<std::string>().substr(76, 2), "\r\n");
}

// The command answers "{}" whether or not its entries succeed, so the test judges success by the
// files: new ones for good entries, no file or the old content for the others.
TEST_F(TemplateCommandsTest, DecodeTemplateImagesWritesContainersAndJpegsOnlyOnSuccess) {
    const std::string in = root.Path() + "/in/";
    const std::string out = root.Path() + "/out/";
    const Bytes payload = Png(6, 6);
    const Bytes plain = RgbJpeg(64, 48);
    WriteImage(in + "a.vux", ubo_test::makeVuxContainer(2, 64, payload));
    WriteImage(in + "X.PAJPEG", ubo_test::scramblePAJpeg(plain));
    // A readable PNG under an extension the command does not decode; it must not simply be copied
    // to its url.
    WriteImage(in + "b.png", payload);
    WriteImage(in + "bad.vux", ubo_test::randomBytes(300, 9));
    WriteText(in + "empty.pajpeg", "");
    // These targets exist beforehand, so a command that opened its output before decoding would
    // empty them. Writing them also creates the out folder.
    WriteText(out + "old1", "first");
    WriteText(out + "old2", "second");
    const Json list = {{{"path", in + "a.vux"}, {"url", out + "a.png"}},
                       {{"path", in + "X.PAJPEG"}, {"url", out + "x.jpg"}},
                       {{"path", in + "b.png"}, {"url", out + "b.png"}},
                       {{"path", in + "bad.vux"}, {"url", out + "old1"}},
                       {{"path", in + "empty.pajpeg"}, {"url", out + "old2"}},
                       {{"path", in + "missing.pajpeg"}, {"url", out + "m.jpg"}},
                       "not an object"};
    EXPECT_EQ(RunOne("", "decodeTemplateImages", {{"printImgList", list}, {"isPreview", true}}),
              "{}");
    EXPECT_EQ(ubo_test::readFileBytes(out + "a.png"), payload);
    // Without a display even a preview keeps the JPEG's size: it is only unscrambled.
    EXPECT_EQ(ubo_test::readFileBytes(out + "x.jpg"), plain);
    EXPECT_FALSE(fs::exists(out + "b.png"));
    EXPECT_FALSE(fs::exists(out + "m.jpg"));
    EXPECT_EQ(ReadText(out + "old1"), "first");
    EXPECT_EQ(ReadText(out + "old2"), "second");
    EXPECT_EQ(Run("", {{"decodeTemplateImages", "not json"}}).at(0), "{}");
}

// ----- splitPNG -----

struct Tile {
    int x, y, width, height;
};

// The 200 by 100 source fits the 1000 by 500 area exactly at five times its size. With blocks of
// at most 300, a width of 1000 takes 4 columns of 250 and a height of 500 takes 2 rows of 250.
TEST_F(TemplateCommandsTest, SplitPngCutsTheFittedImageIntoNamedTilesRowByRow) {
    const std::string source = root.Path() + "/src/pic.png";
    WriteImage(source, HalvesPng(200, 100));
    const Json request = {
        {"width", 1000}, {"height", 500}, {"oneBlockSize", 300}, {"path", source}};
    Json preview = request;
    preview["isPreview"] = true;
    // Both requests use the same tile names in one start, so the files checked below are those
    // left after the preview call.
    const Json replies = Run("", {{"splitPNG", request.dump()}, {"splitPNG", preview.dump()}});
    Json tiles = Json::array();
    // i is the row and j the column, with columns running fastest, so tile k lies in column k % 4
    // and row k / 4.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 4; ++j) {
            tiles.push_back({{"x", j * 250},
                             {"y", i * 250},
                             {"width", 250},
                             {"height", 250},
                             {"orgWidth", 1000},
                             {"orgHeight", 500},
                             {"path", SplitFolder() + "/pic_X" + std::to_string(j) + "_Y" +
                                          std::to_string(i) + ".png"}});
        }
    }
    // Compact, members in sorted order.
    const std::string expected = Json{{"result", "true"}, {"splitImageDataList", tiles}}.dump();
    // The comparison is on text, so spacing, member order and "true" as a string all count.
    EXPECT_EQ(replies[0], expected);
    EXPECT_EQ(replies[1], expected);
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const auto image = ubo_test::decodePngRgba(tiles[k]["path"]);
        ASSERT_EQ(image.width, 250) << k;
        ASSERT_EQ(image.height, 250) << k;
        // The colour borders fall on tile edges, where enlarging may blend them, so the middle
        // pixel is read: row 125, column 125, at four bytes per pixel.
        const uint8_t* centre = image.rgba.data() + (125 * 250 + 125) * 4;
        // Columns 0 and 1 cover the red half and tiles 0 to 3 the upper row. Tile 6 is in column 2
        // of the lower row, so it must be blue with full green: 0, 255, 255.
        const bool left = k % 4 < 2, top = k < 4;
        EXPECT_EQ(centre[0], left ? 255 : 0) << k;
        EXPECT_EQ(centre[1], top ? 0 : 255) << k;
        EXPECT_EQ(centre[2], left ? 0 : 255) << k;
    }
    // The copy beside the tiles is the untouched source, not the enlarged image.
    EXPECT_EQ(ubo_test::readFileBytes(SplitFolder() + "/pic_org.png"),
              ubo_test::readFileBytes(source));
}

// Splits two different images that share a file name. They share the copy's name and the tile
// names too, so reading a leftover copy would show up as the wrong colour.
TEST_F(TemplateCommandsTest, SplitPngReadsTheSourceOfThisCallNeverAnOldCopy) {
    // A foreign file where the copy goes, then two images of the same name.
    fs::create_directories(SplitFolder());
    // Sets the user's folder to owner-only access whatever the umask was when create_directories
    // made it.
    fs::permissions(root.Path() + "/tmp/pelor-" + std::to_string(getuid()), fs::perms::owner_all);
    // The red of this image starts at 0 on the left, so a first split taken from it could not give
    // the 255 expected below.
    WriteImage(SplitFolder() + "/img_org.png", Png(40, 40));
    WriteImage(root.Path() + "/a/img.png", HalvesPng(100, 100));
    WriteImage(root.Path() + "/b/img.png", HalvesPng(100, 100, true));
    WriteImage(root.Path() + "/c/picture", HalvesPng(100, 100));
    auto request = [&](const std::string& path) {
        return Json{{"width", 100}, {"height", 100}, {"oneBlockSize", 50}, {"path", path}}.dump();
    };
    const std::string tile = SplitFolder() + "/img_X0_Y0.png";
    std::vector<int> reds;
    // Run is not used here because the tile has to be read between the two splits; the second one
    // writes over it.
    const Json out = RunInChild(root.Path(), [&](const Api& api, Json& out) {
        api.Take(api.initialize(
            Json{{"appBasePath", root.Path() + "/app"}, {"applicationName", "DmTest"}}
                .dump()
                .c_str()));
        for (const char* folder : {"/a/img.png", "/b/img.png"}) {
            out.push_back(api.Execute("splitPNG", request(root.Path() + folder)));
            out.push_back(ubo_test::decodePngRgba(tile).rgba.at(0));  // red of the top left
        }
        // A source without an extension gives a copy and tiles without one.
        out.push_back(api.Execute("splitPNG", request(root.Path() + "/c/picture")));
    });
    // Two pairs of reply and red value, then the reply for the picture without an extension.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1], 255);  // image A: red on the left
    EXPECT_EQ(out[3], 0);    // image B: blue on the left
    const Json last = Json::parse(out[4].get<std::string>(), nullptr, false);
    ASSERT_TRUE(last.is_object()) << out[4];
    std::vector<std::string> paths;
    for (const Json& t : last["splitImageDataList"]) paths.push_back(t["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         SplitFolder() + "/picture_X0_Y0", SplitFolder() + "/picture_X1_Y0",
                         SplitFolder() + "/picture_X0_Y1", SplitFolder() + "/picture_X1_Y1"}));
    EXPECT_TRUE(fs::exists(SplitFolder() + "/picture_org"));
    EXPECT_EQ(ubo_test::decodePngRgba(SplitFolder() + "/picture_X1_Y1").width, 50);
}

// Lays one change at a time over a good request, so the refusal comes from the changed values
// alone. The bad values and the unreadable text share a single error.
TEST_F(TemplateCommandsTest, SplitPngRefusesBadRequestsBeforeTouchingAnything) {
    const std::string source = root.Path() + "/src/pic.png";
    WriteImage(source, HalvesPng(20, 10));
    const Json base = {{"width", 1000}, {"height", 500}, {"oneBlockSize", 300}, {"path", source}};
    const std::vector<Json> changes = {
        {{"aspectflag", 5}},
        {{"aspectflag", -1}},
        {{"width", 0}},
        {{"height", 0}},
        {{"oneBlockSize", 0}},
        {{"oneBlockSize", -300}},
        {{"width", 65536}},
        {{"height", 65536}},
        {{"width", 20000}, {"height", 20000}},
        {{"width", 6500}, {"height", 6500}, {"oneBlockSize", 100}},  // 4225 tiles
    };
    std::vector<std::pair<std::string, std::string>> commands;
    for (const Json& change : changes) {
        Json request = base;
        // update replaces the members that base has and adds those it lacks, such as aspectflag.
        request.update(change);
        commands.push_back({"splitPNG", request.dump()});
    }
    commands.push_back({"splitPNG", "not json"});
    const Json replies = Run("", commands);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(ErrorOf(replies[i]),
                  std::make_pair(std::string("10020701"),
                                 std::string("UBODataManager splitPNG Faild. parameter error.")))
            << i;
    }
    // The folder is made neither by initialize nor by a refused request, so its absence shows that
    // the checks come before any file work.
    EXPECT_FALSE(fs::exists(SplitFolder()));
}

// One source does not exist and the other is not an image. Both pass the parameter checks and fail
// in the splitter, whose own text must appear inside the error message.
TEST_F(TemplateCommandsTest, SplitterFailuresAnswer703WithTheSplittersText) {
    fs::create_directories(SplitFolder());
    fs::permissions(root.Path() + "/tmp/pelor-" + std::to_string(getuid()), fs::perms::owner_all);
    // Has the name the copy of gone.png would get. It must be gone afterwards, so that a failed
    // split does not leave an earlier copy behind.
    WriteText(SplitFolder() + "/gone_org.png", "left by an earlier split");
    WriteText(root.Path() + "/src/text.png", "no image at all");
    auto request = [&](const std::string& path) {
        return Json{{"width", 100}, {"height", 100}, {"oneBlockSize", 50}, {"path", path}}.dump();
    };
    const Json replies = Run("", {{"splitPNG", request(root.Path() + "/src/gone.png")},
                                  {"splitPNG", request(root.Path() + "/src/text.png")}});
    const std::string prefix = "UBODataManager splitPNG Faild. gox_template_resize_separate error(";
    const std::pair<std::string, std::string> texts[] = {ErrorOf(replies[0]), ErrorOf(replies[1])};
    const char* inner[] = {"message:fopen error)", "message:duma_init_jpeg_read error)"};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(texts[i].first, "10020703") << i;
        // Only the beginning and the end of the message are compared; what the splitter puts
        // between them is left open.
        EXPECT_EQ(texts[i].second.compare(0, prefix.size(), prefix), 0) << texts[i].second;
        const std::string end = inner[i];
        // The size test comes first because the subtraction below would wrap around for a message
        // shorter than the ending.
        EXPECT_TRUE(texts[i].second.size() > end.size() &&
                    texts[i].second.compare(texts[i].second.size() - end.size(), end.size(), end) ==
                        0)
            << texts[i].second;
    }
    EXPECT_FALSE(fs::exists(SplitFolder() + "/gone_org.png"));
    EXPECT_FALSE(fs::exists(SplitFolder() + "/gone_X0_Y0.png"));
}

// ----- prepareDownloadedTemplate -----

TEST_F(TemplateCommandsTest, ADownloadedPackageInstallsLikeAPreset) {
    // WritePackage adds templates_preset, the category and the name to the folder it is given, so
    // the command gets the path it returns and not the dl folder.
    const std::string package =
        WritePackage(root.Path() + "/dl", "Card", "cardA", "card", "card_a", {"A4_P.qzr"});
    const Json reply =
        RunOne("", "prepareDownloadedTemplate", {{"path", package}, {"themeId", "dl1"}});
    EXPECT_EQ(reply, "{}");
    const std::string out = AppData() + "/TemplateData/dl1/template/";
    // Builds the expected texts with this process's own core, apart from the instance in the child
    // that did the installing.
    ExpectInstalledLikeTheCore(out, package, "dl1", "A4_P.qzr");
    auto& core = pelor::ubodatamanager::CUBODataManager::GetInstance();
    const std::string theme = Fixture("card/theme.xml");
    // Work creation reads the installed layout and theme.
    const std::string work = core.createWork(
        core.getCategory(theme), core.getSubCategory(theme), "dl1", "W1", "portrait", "A4", "en",
        "", ReadText(out + "ThemeExInfo.xml"), ReadText(out + "qzr/A4_P.qzr.svg"),
        ReadText(out + "qzr/A4_P.qzr.template.json"), ReadText(out + "qzr/A4_P.qzr.workinfo.json"));
    const Json workJson = Json::parse(work, nullptr, false);
    ASSERT_TRUE(workJson.is_object()) << work;
    EXPECT_EQ(workJson.value("workId", ""), "W1");
    ASSERT_TRUE(workJson["templates"].is_array() && !workJson["templates"].empty());
    EXPECT_EQ(workJson["templates"][0]["templateData"], ReadText(out + "qzr/A4_P.qzr.svg"));
    EXPECT_FALSE(workJson["templates"][0]["printImgList"].empty());
}

// Tries a package whose theme and layout name an image outside it, an empty folder, a plain file
// and a missing path. They share one error, and nothing may appear outside TemplateData.
TEST_F(TemplateCommandsTest, BadPackagesAnswer500AndWriteNothingOutsideTheTemplateFolder) {
    const std::string outside = root.Path() + "/outside";
    WriteImage(outside + "/secret.png", Png(5, 5));
    std::string theme = Fixture("card/theme.xml");
    // The 20 characters are the 18 of the path and its two quotes. Five steps up from the
    // package's template folder reach root, so the new path names an image that really exists. If
    // the fixture no longer had this text, replace would throw.
    theme.replace(theme.find("\"images/bg_card.png\""), 20,
                  "\"../../../../../outside/secret.png\"");
    const std::string leaving =
        WritePackage(root.Path() + "/dl", "Card", "up", "card", "card_a", {"A.qzr"}, theme);
    std::string svg = Fixture("card/card_a.svg");
    svg.replace(svg.find("images/bg_card.png"), 18, "../../../../../outside/secret.png");
    // Replaces the layout that WritePackage has just written, so theme and layout both name the
    // outside image.
    WriteText(leaving + "/template/qzr/A.qzr.svg", svg);
    fs::create_directories(root.Path() + "/dl/empty");
    WriteText(root.Path() + "/dl/file", "no folder");

    // A first start makes the store's folders; later ones must add nothing but templates.
    Run("", {});
    const std::string templateRoot = AppData() + "/TemplateData";
    // Paths in TemplateData are left out, since a failed installation may leave something there.
    const std::set<std::string> before = Tree(templateRoot);
    const std::vector<std::pair<std::string, std::string>> packages = {
        {leaving, "up"},
        {root.Path() + "/dl/empty", "empty"},
        {root.Path() + "/dl/file", "file"},
        {root.Path() + "/dl/missing", "missing"}};
    std::vector<std::pair<std::string, std::string>> commands;
    for (const auto& [path, id] : packages) {
        commands.push_back(
            {"prepareDownloadedTemplate", Json{{"path", path}, {"themeId", id}}.dump()});
    }
    const Json replies = Run("", commands);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(ErrorOf(replies[i]),
                  std::make_pair(std::string("10020500"),
                                 std::string("Prepare Downloaded Template failed. invalid template "
                                             "data.")))
            << i;
    }
    EXPECT_EQ(Tree(templateRoot), before);
    // Also covers TemplateData, which the comparison above ignores. Five steps up from the
    // installed template folder would reach root/data, so a copy that followed the path would land
    // in data/outside and be found here by name.
    for (const auto& e : fs::recursive_directory_iterator(root.Path())) {
        if (e.path().filename() == "secret.png") {
            EXPECT_EQ(e.path().string(), outside + "/secret.png");
        }
    }
}

// The package itself is good, so a refusal can only come from the theme id.
TEST_F(TemplateCommandsTest, RefusedThemeIdsWriteNothingAtAll) {
    const std::string package =
        WritePackage(root.Path() + "/dl", "Card", "cardA", "card", "card_a", {"A4_P.qzr"});
    Run("", {});
    // Taken after a first start has made the store's folders, and without a skipped prefix: here
    // not even an empty template folder may appear.
    const std::set<std::string> before = Tree();
    std::vector<std::pair<std::string, std::string>> commands;
    // These are the empty id, the two dot names, and ids containing a slash or a backslash, none
    // of which is a plain folder name.
    for (const char* id : {"", ".", "..", "a/b", "../up", "x\\y"}) {
        commands.push_back(
            {"prepareDownloadedTemplate", Json{{"path", package}, {"themeId", id}}.dump()});
    }
    const Json replies = Run("", commands);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(ErrorOf(replies[i]).first, "10020500") << i;
    }
    EXPECT_EQ(Tree(), before);
}

}  // namespace

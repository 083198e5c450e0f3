// The import's reading of the request, its two roads and what it registers with the correction
// front, against a recording engine.
#include <gmock/gmock.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "RecordingEngine.h"
#include "image/CImageManager.h"
#include "imageprocessing/CIBWrapper.h"
#include "util/CAtomicFile.h"

using nlohmann::json;
using ::testing::Contains;
using ::testing::Not;

namespace {

const std::string kPhotos = std::string(PLSDK_TEST_DATA) + "/photos/";

class CImageManagerTest : public HandlerFixture {
protected:
    json Import(const json& request) {
        return json::parse(
            pelor::sdk::rendering::image::CImageManager().CreateImage(request.dump()));
    }
    static json AdobeExif(std::vector<int> version) {
        return {{"image",
                 {{"WhitePoint", {0.313, 0.329}},
                  {"PrimaryChromaticities", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06}},
                  {"YCbCrCoefficients", {0.299, 0.587, 0.114}}}},
                {"exif",
                 {{"ExifVersion", {{"data", version}}}, {"Gamma", 2.2}, {"ColorSpace", 65535}}}};
    }
    RecordingEngine engine;
};

TEST_F(CImageManagerTest, AnAdobeRgbPhotoRegistersAsSrgb) {
    const json converted = Import({{"url", kPhotos + "rocket.jpg"},
                                   {"shortSize", 0},
                                   {"exifData", AdobeExif({48, 50, 51, 48})}});
    ASSERT_TRUE(converted.contains("id")) << converted.dump();
    EXPECT_THAT(engine.Take(), Contains("Exif 40961 1"));
    const json kept = Import({{"url", kPhotos + "rocket.jpg"},
                              {"shortSize", 0},
                              {"exifData", AdobeExif({48, 50, 50, 48})}});
    ASSERT_TRUE(kept.contains("id")) << kept.dump();
    const auto calls = engine.Take();
    EXPECT_THAT(calls, Contains("Exif 40961 65535"));
    EXPECT_THAT(calls, Not(Contains("Exif 40961 1")));
    // shortSize 0: the thumbnail keeps the working size.
    EXPECT_EQ(converted["width"], 640);
    EXPECT_TRUE(ip::ibhFindDataSet(kept["id"]));
}

TEST_F(CImageManagerTest, TheExtensionChoosesTheRoad) {
    const std::string upper = Path("COFFEE.PNG");
    std::filesystem::copy_file(kPhotos + "coffee.png", upper);
    const json png = Import({{"url", upper}, {"shortSize", 100}});
    ASSERT_TRUE(png.contains("id")) << png.dump();
    EXPECT_EQ(png["id"].get<std::string>().rfind("asis_", 0), 0u);
    EXPECT_FALSE(ip::ibhFindDataSet(png["id"]));
    EXPECT_EQ(png["width"], 150);
    EXPECT_EQ(png["height"], 100);

    // A JPEG without an extension takes the raw road and is registered.
    const std::string bare = Path("photo");
    std::filesystem::copy_file(kPhotos + "rocket.jpg", bare);
    const json raw = Import({{"url", bare}, {"shortSize", 100}});
    ASSERT_TRUE(raw.contains("id")) << raw.dump();
    EXPECT_TRUE(ip::CIBWrapper::IsImageIdForm(raw["id"]));
    EXPECT_TRUE(ip::ibhFindDataSet(raw["id"]));
}

// A 741 x 500 PNG under small pixel budgets: the thumbnail is made from the shrunk working
// copy, and its file must have the size the reply gives (one pixel of rounding at most).
TEST_F(CImageManagerTest, ThePngThumbnailFileHasTheSizeOfTheReply) {
    const std::string photo = Path("wide.png");
    {
        std::vector<uint8_t> rgb(741u * 500u * 3u);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13 / 7);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 741;
        image.height = 500;
        image.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&image, photo.c_str(), 0, rgb.data(), 0, nullptr));
    }
    for (int budget : {92500, 60000, 45000, 30000, 20000, 12000}) {
        const json reply =
            Import({{"url", photo}, {"shortSize", 0}, {"imageSizeUpperLimit", budget}});
        ASSERT_TRUE(reply.contains("id")) << reply.dump();
        const std::string id = reply["id"];
        std::string thumbnail;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TestBase()))
            if (entry.path().filename() == id + ".png" &&
                entry.path().parent_path().filename() == "svgs")
                thumbnail = entry.path();
        ASSERT_FALSE(thumbnail.empty()) << id;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, thumbnail.c_str()));
        png_image_free(&image);
        EXPECT_EQ(reply["width"], 741) << budget;
        EXPECT_EQ(reply["height"], 500) << budget;
        EXPECT_NEAR(static_cast<int>(image.width), 741, 1) << budget;
        EXPECT_NEAR(static_cast<int>(image.height), 500, 1) << budget;
    }
}

TEST_F(CImageManagerTest, AFullDiskIsRefusedBeforeAnyFile) {
    pelor::sdk::CConfig::GetInstance().SetConfig(
        R"({"createImage":{"diskFullLimit":18446744073709551615}})");
    const json reply = Import({{"url", kPhotos + "rocket.jpg"}, {"shortSize", 0}});
    pelor::sdk::CConfig::GetInstance().SetConfig("{}");
    EXPECT_EQ(reply, json({{"result", "false"}, {"code", 2023}, {"message", "Disk full error"}}));
    EXPECT_TRUE(ip::ibhRegisteredIds().empty());
}

// The files in the import's two folders.
std::set<std::string> ImportFiles() {
    std::set<std::string> files;
    for (const char* folder : {"image", "svgs"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(TestBase() / folder, ec))
            files.insert(entry.path().string());
    }
    return files;
}

// The flush of files whose temporary name holds this text fails; the others succeed.
const char* g_failingFlush = "";

int FailNamedFlush(int fd) {
    std::error_code ec;
    const std::string name =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    if (name.find(g_failingFlush) != std::string::npos) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// The working file's flush runs beside the registration and the thumbnail: when it or the
// thumbnail's flush fails, the import still fails, registers nothing and leaves neither the
// working file nor the thumbnail (nor a temporary file) behind.
TEST_F(CImageManagerTest, AFailingFlushFailsTheImportAndLeavesNoFile) {
    const json request = {{"url", kPhotos + "rocket.jpg"}, {"shortSize", 100}};
    ASSERT_TRUE(Import(request).contains("id"));  // the folders exist
    ip::ibhFreeAllMemory();
    const std::set<std::string> before = ImportFiles();
    const struct {
        const char* failing;
        int code;
    } cases[] = {{"_orig.tmp.part", 2002}, {".jpg.part", 2011}};
    for (const auto& c : cases) {
        g_failingFlush = c.failing;
        pelor::sdk::rendering::util::CAtomicFile::ReplaceFlushForTesting(&FailNamedFlush);
        const json reply = Import(request);
        pelor::sdk::rendering::util::CAtomicFile::ReplaceFlushForTesting(nullptr);
        EXPECT_FALSE(reply.contains("id")) << reply.dump();
        EXPECT_EQ(reply.value("code", 0), c.code) << reply.dump();
        EXPECT_TRUE(ip::ibhRegisteredIds().empty()) << c.failing;
        EXPECT_EQ(ImportFiles(), before) << c.failing;
    }
}

}  // namespace

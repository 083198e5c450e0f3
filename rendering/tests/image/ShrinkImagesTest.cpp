// Tests of shrinkImages: the shrunk photos, their files and replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "ShrinkFixture.h"
#include "image/CImageManager.h"
#include "util/CTavoException.h"

using pelor::sdk::rendering::image::CImageManager;
using pelor::sdk::rendering::util::CTavoException;
using shrinktest::ImageFolder;
using shrinktest::MagickRead;
using json = nlohmann::json;
namespace fx = fixtures;

namespace {

// These are values of the reply's "code" field. In this suite kOpenFileError is expected for a
// photo that does not exist, kCancelled when the cancel flag is up, and kArgumentError for a
// request of the wrong shape or with values out of range.
constexpr int kArgumentError = 2002;
constexpr int kOpenFileError = 2011;
constexpr int kCancelled = 1008;

// Limits that never split: the tile thresholds stay above every test photo.
json Limits(int maxPixelSize, int maxImageNum, int shrinkRatio = 90) {
    // Both tile thresholds are set high, so it does not matter which of the two the machine's
    // memory selects; the largest pattern photo here has 600 x 400 = 240000 pixels. The memory
    // threshold and the overlap are left out, and the tiling test adds its own.
    return {{"maxPixelSize", maxPixelSize},
            {"maxImageNum", maxImageNum},
            {"shrinkRatio", shrinkRatio},
            {"paperPixelMinSize", 0},
            {"splitImageThresholdPixelsBelow", 100000000},
            {"splitImageThresholdPixelsAbove", 100000000}};
}

// The photos must come as a JSON array of objects with imageId and imagePath. The refusal test
// starts from such a request and damages it.
json Request(const json& limits, const json& photos, int64_t paperPixelSize) {
    return {{"targetSize", limits}, {"imageList", photos}, {"paperPixelSize", paperPixelSize}};
}

// The request goes through text both ways, as a caller of the library would send it, with a new
// manager for each call. A reply that is not JSON makes json::parse throw, which fails the test.
// Since dump() produces well-formed text, malformed input cannot be sent through this helper.
json Shrink(const json& request) {
    return json::parse(CImageManager().GetShrinkImages(request.dump()));
}

class ShrinkImages : public shrinktest::ShrinkFolders {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a machine without ImageMagick
    // reports this one reason and not a series of empty reads.
    void SetUp() override {
        ShrinkFolders::SetUp();
        ASSERT_TRUE(shrinktest::HaveImageMagick()) << "ImageMagick (identify, convert) is needed";
    }

    // The pattern depends on the size alone as far as the tests use it: they call fx::Pattern(w,
    // h) again for the expected pixels and do not decode the PNG. The photo lies outside the
    // folder "image", so the listings of the two folders show separately what was written where.
    std::string Png(const std::string& name, uint64_t w, uint64_t h) {
        const std::string path = photos / name;
        fx::WritePng(path, fx::Pattern(w, h));
        return path;
    }
};

// The photos of the budgets' example at a tenth of the side: the larger one is shrunk three
// times into a BMP copy in the folder "image", the smaller one is used as it is.
TEST_F(ShrinkImages, CopiesGoToTheImageFolderAndThePhotosStayAlone) {
    // Together the photos have 240000 + 60000 = 300000 pixels, over the 200000 allowed. At 90
    // percent a step, cut to whole pixels, the larger one goes 540 x 360, 486 x 324, 437 x 291.
    // Only the last step brings the sum under the limit: 127167 + 60000 = 187167, while 157464 +
    // 60000 is still 217464.
    const std::string a = Png("a.png", 600, 400);
    const std::string b = Png("b.png", 300, 200);
    const json reply = Shrink(Request(
        Limits(200000, 4),
        {{{"imageId", "a"}, {"imagePath", a}}, {{"imageId", "b"}, {"imagePath", b}}}, 300000));
    ASSERT_EQ(reply["result"], "true") << reply.dump();
    ASSERT_EQ(reply["imageList"].size(), 2u);
    const json& first = reply["imageList"][0];
    const std::string copy = ImageFolder() + "/a_shrink1.bmp";
    EXPECT_EQ(first, json({{"imageId", "a"},
                           {"useImagePath", copy},
                           {"useImageWidth", 437},
                           {"useImageHeight", 291}}));
    EXPECT_EQ(reply["imageList"][1], json({{"imageId", "b"},
                                           {"useImagePath", b},
                                           {"useImageWidth", 300},
                                           {"useImageHeight", 200}}));
    // totalSize counts bytes on disk, not pixels, and takes the file actually used for each photo:
    // the copy for "a", the PNG itself for "b".
    EXPECT_EQ(reply["totalSize"], std::filesystem::file_size(copy) + std::filesystem::file_size(b));
    // A row of 437 pixels takes 1311 bytes and BMP rows end on a multiple of four, hence one byte
    // of padding; 54 bytes are headers.
    EXPECT_EQ(std::filesystem::file_size(copy), 54u + 1312u * 291u);  // rows padded to 1312

    const fx::Pixels read = MagickRead(copy);
    EXPECT_EQ(read.width, 437u);
    EXPECT_EQ(read.height, 291u);
    // The comparison is exact, so any change of rounding or of the filter in the shrink shows
    // here, even if the picture looks the same.
    EXPECT_TRUE(read.data == fx::ReferenceShrink(fx::Pattern(600, 400), 437, 291).data);
    EXPECT_EQ(fx::FilesIn(photos.Path()), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(fx::FilesIn(ImageFolder()), (std::vector<std::string>{"a_shrink1.bmp"}));
}

// Real photos, read in place: each copy, read by ImageMagick, is the pipeline's shrink of the
// photo as ImageMagick reads it, and nothing appears beside the photos.
TEST_F(ShrinkImages, RealPhotoCopiesAreTheShrinkOfTheirPixels) {
    const std::string folder = std::string(PLSDK_TEST_DATA) + "/photos";
    // The test data folder is shared and not emptied by the fixture, so its listing is taken
    // before the run and compared afterwards, not checked against fixed names.
    const auto before = fx::FilesIn(folder);
    struct Case {
        const char* name;
        uint64_t w, h;
    } cases[] = {{"coffee.png", 437, 291}, {"astronaut.png", 372, 372}};
    // Both requests use the id "real", so each copy has to be read before the next request can
    // replace it. The expected sizes, 127167 and 138384 pixels, lie within the limit of 150000.
    for (const Case& c : cases) {
        const std::string photo = folder + "/" + c.name;
        const json reply = Shrink(
            Request(Limits(150000, 1), {{{"imageId", "real"}, {"imagePath", photo}}}, 1000000000));
        ASSERT_EQ(reply["result"], "true") << reply.dump();
        const json& element = reply["imageList"][0];
        EXPECT_EQ(element["useImageWidth"], c.w) << c.name;
        EXPECT_EQ(element["useImageHeight"], c.h) << c.name;
        const fx::Pixels copy = MagickRead(element["useImagePath"]);
        ASSERT_EQ(copy.width, c.w) << c.name;
        ASSERT_EQ(copy.height, c.h) << c.name;
        // Photo and copy are both decoded by ImageMagick, so a mistake in the library's own PNG
        // reading cannot cancel itself out in the comparison.
        EXPECT_TRUE(copy.data == fx::ReferenceShrink(MagickRead(photo), c.w, c.h).data) << c.name;
    }
    EXPECT_EQ(fx::FilesIn(folder), before);
}

// The id begins with "asis_" and the copy ends in .png, where the ids of the other tests lead to
// .bmp copies. One step of 90 percent turns 400 x 300 into 360 x 270, which is 97200 pixels and
// fits the limit of 100000.
TEST_F(ShrinkImages, PhotoOfThePngRoadGetsAPngCopyCoveringItsTarget) {
    const std::string p = Png("p.png", 400, 300);
    const json reply =
        Shrink(Request(Limits(100000, 1), {{{"imageId", "asis_p"}, {"imagePath", p}}}, 1000000));
    ASSERT_EQ(reply["result"], "true") << reply.dump();
    const std::string copy = ImageFolder() + "/asis_p_shrink1.png";
    const json& element = reply["imageList"][0];
    EXPECT_EQ(element["useImagePath"], copy);
    const fx::Pixels read = MagickRead(copy);
    // The reply has to give the size the copy really has, which may differ from the target on one
    // side.
    EXPECT_EQ(element["useImageWidth"], read.width);
    EXPECT_EQ(element["useImageHeight"], read.height);
    EXPECT_GE(read.width, 360u);  // the target was 360 x 270
    EXPECT_GE(read.height, 270u);
    // The copy covers the target and meets it on at least one side. Without this check a copy left
    // at 400 x 300 would pass the two lower bounds.
    EXPECT_TRUE(read.width == 360u || read.height == 270u);
    EXPECT_EQ(reply["totalSize"], std::filesystem::file_size(copy));
}

// A shrunk photo is tiled from its copy, a photo used as it is from itself; both sets of tiles
// are named after the id in the folder "image" and hold the rectangles of the file used.
TEST_F(ShrinkImages, LargeImagesAreTiledFromTheFileUsed) {
    const std::string p = Png("p.png", 120, 80);
    const std::string q = Png("q.png", 60, 40);
    json limits = Limits(10000, 2);
    // With a memory threshold of 0 the "above" setting applies, so tiling starts at 1000 pixels
    // while the "below" setting stays out of reach. The shrunk photo has 97 x 64 = 6208 pixels and
    // the other 60 x 40 = 2400, so both are split.
    limits["splitImagePhysicalMemorySizeThreshold"] = 0;  // every machine has the memory
    limits["splitImageThresholdPixelsAbove"] = 1000;
    limits["splitImageOverlapSize"] = 2;
    const json reply = Shrink(Request(
        limits, {{{"imageId", "p"}, {"imagePath", p}}, {{"imageId", "q"}, {"imagePath", q}}},
        100000000));
    ASSERT_EQ(reply["result"], "true") << reply.dump();
    const json& shrunk = reply["imageList"][0];
    const json& asItIs = reply["imageList"][1];
    EXPECT_EQ(shrunk["useImagePath"], ImageFolder() + "/p_shrink1.bmp");
    EXPECT_EQ(shrunk["useImageWidth"], 97);
    EXPECT_EQ(shrunk["useImageHeight"], 64);
    EXPECT_EQ(asItIs["useImagePath"], q);

    // The stem is the tile's path up to "_part_". Tiles of a copy carry the copy's name with its
    // "_shrink1"; tiles of a photo used as it is carry the bare id and still go to the folder
    // "image", not beside the photo. The element is a reference into the reply, which must outlive
    // this table.
    struct Used {
        const json& element;
        fx::Pixels pixels;
        std::string stem;
    } used[] = {{shrunk, MagickRead(shrunk["useImagePath"]), ImageFolder() + "/p_shrink1"},
                {asItIs, fx::Pattern(60, 40), ImageFolder() + "/q"}};
    // The count starts at one for the copy p_shrink1.bmp; q.png is used from its own folder and
    // adds no file here besides its tiles.
    size_t files = 1;
    for (const Used& u : used) {
        const json& tiles = u.element["splitImageList"];
        ASSERT_GT(tiles.size(), 1u) << u.element.dump();
        files += tiles.size();
        uint64_t covered = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const json& t = tiles[i];
            EXPECT_EQ(t["imagePath"], u.stem + "_part_" + std::to_string(i) + ".bmp");
            const fx::Pixels read = MagickRead(t["imagePath"]);
            // The sizes are asserted first because the crop below is built from the reply's
            // numbers and compared with what was read.
            ASSERT_EQ(read.width, t["width"]);
            ASSERT_EQ(read.height, t["height"]);
            EXPECT_TRUE(read.data ==
                        shrinktest::Crop(u.pixels, t["x"], t["y"], t["width"], t["height"]).data)
                << t.dump();
            covered += t["width"].get<uint64_t>() * t["height"].get<uint64_t>();
        }
        // Tiles overlap, so their areas may add up to more than the image, but a smaller sum would
        // prove a gap. The exact cover is tested on the rectangles themselves in the split tests.
        EXPECT_GE(covered, u.pixels.width * u.pixels.height);
    }
    EXPECT_EQ(fx::FilesIn(ImageFolder()).size(), files);
    EXPECT_EQ(fx::FilesIn(photos.Path()), (std::vector<std::string>{"p.png", "q.png"}));
}

// Three photos of 600 pixels make 1800, over the limit of 1200, and are one more than maxImageNum.
// This is no error: the reply is a success that names the original files at their full size.
TEST_F(ShrinkImages, TotalStillOverBudgetIsAnsweredAsCalculated) {
    json list = json::array();
    for (const char* id : {"x", "y", "z"}) {
        list.push_back({{"imageId", id}, {"imagePath", Png(std::string(id) + ".png", 30, 20)}});
    }
    const json reply = Shrink(Request(Limits(1200, 2), list, 1000000));
    ASSERT_EQ(reply["result"], "true") << reply.dump();
    ASSERT_EQ(reply["imageList"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reply["imageList"][i]["useImagePath"], list[i]["imagePath"]);
        EXPECT_EQ(reply["imageList"][i]["useImageWidth"], 30);
    }
    EXPECT_TRUE(fx::FilesIn(ImageFolder()).empty());
}

TEST_F(ShrinkImages, CancelFlagAnswers1008AndWritesNothing) {
    const std::string a = Png("a.png", 600, 400);
    // The flag is up before the request starts, and the photo is far over its limit, so an empty
    // folder afterwards means that the shrink was stopped and not that there was nothing to do.
    RaiseCancelFlag();
    const json reply =
        Shrink(Request(Limits(10000, 1), {{{"imageId", "a"}, {"imagePath", a}}}, 10000));
    EXPECT_EQ(
        reply,
        json({{"result", "false"}, {"code", kCancelled}, {"message", "Rendering cancelled."}}));
    EXPECT_TRUE(fx::FilesIn(ImageFolder()).empty());
    EXPECT_EQ(fx::FilesIn(photos.Path()), (std::vector<std::string>{"a.png"}));
}

// A paperPixelSize of 0 is accepted here, unlike a maxPixelSize of 0, which the refusal test
// expects to fail.
TEST_F(ShrinkImages, EmptyListAnswersAnEmptyList) {
    EXPECT_EQ(Shrink(Request(Limits(1, 1), json::array(), 0)),
              json({{"result", "true"}, {"imageList", json::array()}, {"totalSize", 0}}));
}

TEST_F(ShrinkImages, RefusedRequestsWriteNothing) {
    const std::string a = Png("a.png", 60, 40);
    const std::string b = Png("b.png", 60, 40);
    const json photo = {{"imageId", "a"}, {"imagePath", a}};
    // json::array keeps the list explicit: a lone object in braces can be taken as the object
    // itself and not as a list of one.
    const json good = Request(Limits(1000, 1), json::array({photo}), 1000);
    struct Case {
        const char* what;
        // std::function is needed because some changes capture the second photo's path or the
        // photo folder, which a plain function pointer cannot hold.
        std::function<void(json&)> change;
        int code;
    } cases[] = {
        {"no targetSize", [](json& r) { r.erase("targetSize"); }, kArgumentError},
        {"targetSize not an object", [](json& r) { r["targetSize"] = 5; }, kArgumentError},
        {"maxPixelSize 0", [](json& r) { r["targetSize"]["maxPixelSize"] = 0; }, kArgumentError},
        {"no maxImageNum", [](json& r) { r["targetSize"].erase("maxImageNum"); }, kArgumentError},
        {"shrinkRatio 100", [](json& r) { r["targetSize"]["shrinkRatio"] = 100; }, kArgumentError},
        {"shrinkRatio 250", [](json& r) { r["targetSize"]["shrinkRatio"] = 250; }, kArgumentError},
        {"tile threshold 0", [](json& r) { r["targetSize"]["splitImageThresholdPixelsBelow"] = 0; },
         kArgumentError},
        {"negative overlap", [](json& r) { r["targetSize"]["splitImageOverlapSize"] = -1; },
         kArgumentError},
        {"no imageList", [](json& r) { r.erase("imageList"); }, kArgumentError},
        {"imageList not an array", [](json& r) { r["imageList"] = "a"; }, kArgumentError},
        {"no paperPixelSize", [](json& r) { r.erase("paperPixelSize"); }, kArgumentError},
        {"fractional paperPixelSize", [](json& r) { r["paperPixelSize"] = 1.5; }, kArgumentError},
        {"entry without imageId", [](json& r) { r["imageList"][0].erase("imageId"); },
         kArgumentError},
        {"entry not an object", [](json& r) { r["imageList"][0] = 7; }, kArgumentError},
        {"imageId leaving the folder", [](json& r) { r["imageList"][0]["imageId"] = ".."; },
         kArgumentError},
        {"imageId with a separator", [](json& r) { r["imageList"][0]["imageId"] = "../../a"; },
         kArgumentError},
        {"one id for two photos",
         [&](json& r) {
             // Output files are named after the id, so two photos under one id would claim the
             // same names, even though the photos differ.
             r["imageList"].push_back({{"imageId", "a"}, {"imagePath", b}});
         },
         kArgumentError},
        {"missing photo", [&](json& r) { r["imageList"][0]["imagePath"] = photos / "none.png"; },
         kOpenFileError},
    };
    for (const Case& c : cases) {
        // Every case changes its own copy of the sound request, so the expected code can only come
        // from that one change and the order of the cases does not matter.
        json request = good;
        c.change(request);
        const json reply = Shrink(request);
        EXPECT_EQ(reply["result"], "false") << c.what;
        EXPECT_EQ(reply["code"], c.code) << c.what << ": " << reply.dump();
        EXPECT_TRUE(reply.contains("message")) << c.what;
    }
    // The folder is emptied in SetUp alone, so one look after the loop catches a file left by any
    // of the cases. It has to come before the sound request below, whose photo of 2400 pixels
    // against a limit of 1000 may leave a copy.
    EXPECT_TRUE(fx::FilesIn(ImageFolder()).empty());
    EXPECT_EQ(fx::FilesIn(photos.Path()), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(Shrink(good)["result"], "true");  // the request the cases start from is sound
    // Text that is not JSON gets no reply with a code: the call throws, and the caller has to
    // catch it.
    EXPECT_THROW(CImageManager().GetShrinkImages("{targetSize"), CTavoException);
}

}  // namespace

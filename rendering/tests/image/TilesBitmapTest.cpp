// Tests of the tiles' 24-bit BMP files: header fields and row padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "ShrinkFixture.h"
#include "image/CPrintImageBitmap.h"
#include "image/CPrintImageSplit.h"
#include "json/CJsonObject.h"

using pelor::sdk::rendering::image::CPrintImageBitmap;
using pelor::sdk::rendering::image::CPrintImageSplit;
using pelor::sdk::rendering::json::CJsonObject;
using shrinktest::ImageFolder;
using shrinktest::MagickRead;
namespace fx = fixtures;

namespace {

// Here the codes are plain return values of the image classes, where 0 means success; the classes
// answer with them instead of throwing.
constexpr int kArgumentError = 2002;
constexpr int kOpenFileError = 2011;
constexpr int kInvalidParam = 1004;
constexpr int kCancelled = 1008;

// Each char is turned into uint8_t first, because a signed char of 0xFF would otherwise spread
// ones over the upper bits. Building the value by shifts gives the same result on any host: bytes
// 36 00 00 00 (hexadecimal) read as 54. The caller must make sure that four bytes exist at the
// offset.
uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t{uint8_t(b[at])} | uint32_t{uint8_t(b[at + 1])} << 8 |
           uint32_t{uint8_t(b[at + 2])} << 16 | uint32_t{uint8_t(b[at + 3])} << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// The header fields of a top-down 24-bit BMP of w x h and the zero padding of every row.
void ExpectBmpLayout(const std::string& path, uint64_t w, uint64_t h) {
    const std::string b = ReadBytes(path);
    // The row length is rounded up to a multiple of four in integers: 1 pixel gives (3 + 3) / 4 *
    // 4 = 4 bytes, 4 pixels give 15 / 4 * 4 = 12.
    const uint64_t stride = (w * 3 + 3) / 4 * 4;
    // This has to be fatal, since the reads below index the string without a check. It ends only
    // this helper; the calling test goes on.
    ASSERT_EQ(b.size(), 54 + stride * h) << path;
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le32(b, 6), 0u);
    EXPECT_EQ(Le32(b, 10), 54u);
    EXPECT_EQ(Le32(b, 14), 40u);
    EXPECT_EQ(Le32(b, 18), w);
    // A negative height marks a BMP whose first stored row is the top one. The field is read as
    // signed for that reason.
    EXPECT_EQ(static_cast<int32_t>(Le32(b, 22)), -static_cast<int32_t>(h));
    EXPECT_EQ(Le16(b, 26), 1u);
    EXPECT_EQ(Le16(b, 28), 24u);
    EXPECT_EQ(Le32(b, 30), 0u);
    EXPECT_EQ(Le32(b, 34), stride * h);
    // The last four header fields, resolution and palette counts, are all written as zero.
    EXPECT_EQ(b.substr(38, 16), std::string(16, '\0'));
    for (uint64_t y = 0; y < h; ++y) {
        for (uint64_t i = w * 3; i < stride; ++i) {
            ASSERT_EQ(b[54 + y * stride + i], '\0') << path << " row " << y;
        }
    }
}

class BitmapFiles : public shrinktest::ShrinkFolders {
protected:
    // A missing ImageMagick counts as a failure, not a skip, so these checks cannot drop out
    // unnoticed.
    void SetUp() override {
        ShrinkFolders::SetUp();
        ASSERT_TRUE(shrinktest::HaveImageMagick()) << "ImageMagick (identify, convert) is needed";
    }
};

// Widths of every padding: 1 pixel pads 1 byte, 3 pixels 3 bytes, 4 pixels none. Rows written
// in two calls, the header with the first, make the same file as one call.
TEST_F(BitmapFiles, RowsTopFirstWithZeroPaddingAsAnotherReaderSeesThem) {
    // The widths 1 to 5 pad 1, 2, 3, 0 and 1 bytes, which covers each remainder modulo four.
    for (uint64_t w : {1, 2, 3, 4, 5}) {
        const uint64_t h = 3;
        const fx::Pixels image = fx::Pattern(w, h);
        std::vector<const uint8_t*> rows;
        for (uint64_t y = 0; y < h; ++y) rows.push_back(image.Row(y));
        const std::string path = photos / ("w" + std::to_string(w) + ".bmp");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(CPrintImageBitmap::CreateBitmap(rows.data(), file, w, h, 3, 0, 1), 0);
        // The pointer array starts at the first row of the block, not of the image, hence the + 1
        // that goes with first row 1. Width and height stay those of the whole image in both
        // calls, as the header written by the first call needs the final size.
        EXPECT_EQ(CPrintImageBitmap::CreateBitmap(rows.data() + 1, file, w, h, 3, 1, 2), 0);
        // The file must be closed before it is checked, or rows still in the stream's buffer would
        // be missing.
        std::fclose(file);
        ExpectBmpLayout(path, w, h);
        const fx::Pixels read = MagickRead(path);
        EXPECT_EQ(read.width, w);
        EXPECT_EQ(read.height, h);
        EXPECT_EQ(read.data, image.data) << w;
    }
    // The argument is a width in pixels: 9 bytes are padded to 12.
    EXPECT_EQ(CPrintImageBitmap::Stride(3), 12u);
}

TEST_F(BitmapFiles, SizesTheHeaderCannotHoldAreRefused) {
    const uint8_t pixel[3] = {1, 2, 3};
    // There is only one row pointer, so the case asking for two rows has to be refused before the
    // second is read. The largest case needs 40000 * 40000 * 3 = 4.8 billion bytes, over the
    // 4294967295 a 32-bit field holds, and passes no rows at all.
    const uint8_t* rows[1] = {pixel};
    struct Case {
        const char* what;
        uint64_t w, h;
        int bpp;
        uint64_t first, count;
    } cases[] = {
        {"width 0", 0, 1, 3, 0, 1},
        {"height 0", 1, 0, 3, 0, 0},
        {"4 bytes a pixel", 1, 1, 4, 0, 1},
        {"rows beyond the image", 1, 1, 3, 0, 2},
        {"a file size beyond 32 bits", 40000, 40000, 3, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = photos / "refused.bmp";
        // Opening with "wb" empties the file left by the case before, so a size of 0 afterwards
        // shows that this refusal wrote not even a header.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(CPrintImageBitmap::CreateBitmap(rows, file, c.w, c.h, c.bpp, c.first, c.count),
                  kInvalidParam)
            << c.what;
        std::fclose(file);
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << c.what;
    }
}

// A shrink of more rows than one write block and more source rows than the line ring holds,
// with a width whose rows need padding: another reader sees exactly the pipeline's bilinear
// shrink of the source.
TEST_F(BitmapFiles, ShrunkCopyMatchesTheReferenceShrink) {
    const fx::Pixels source = fx::Pattern(1601, 2500);
    const std::string png = photos / "tall.png";
    fx::WritePng(png, source);
    const std::string bmp = ImageFolder() + "/tall_shrink1.bmp";
    // The target width gives rows of 1499 * 3 = 4497 bytes, padded by 3 to 4500.
    ASSERT_EQ(CPrintImageBitmap().ShrinkImageSystemToBitmap(png, bmp, 1499, 2001), 0);
    ExpectBmpLayout(bmp, 1499, 2001);
    const fx::Pixels read = MagickRead(bmp);
    EXPECT_EQ(read.width, 1499u);
    EXPECT_EQ(read.height, 2001u);
    EXPECT_TRUE(read.data == fx::ReferenceShrink(source, 1499, 2001).data);
    EXPECT_EQ(fx::FilesIn(ImageFolder()), (std::vector<std::string>{"tall_shrink1.bmp"}));
}

TEST_F(BitmapFiles, AFailedCopyLeavesNoFile) {
    const std::string png = photos / "small.png";
    fx::WritePng(png, fx::Pattern(20, 10));
    WriteBytes(photos / "broken.png", "not an image");
    CPrintImageBitmap writer;
    // The three failures come from different places: a source that is no image, a target folder
    // that does not exist and is not created, and a width of 0. One writer serves all three, so a
    // failure must not spoil the next call.
    EXPECT_EQ(
        writer.ShrinkImageSystemToBitmap(photos / "broken.png", ImageFolder() + "/a.bmp", 5, 5),
        kOpenFileError);
    EXPECT_EQ(writer.ShrinkImageSystemToBitmap(png, ImageFolder() + "/missing/a.bmp", 5, 5),
              kArgumentError);
    EXPECT_EQ(writer.ShrinkImageSystemToBitmap(png, ImageFolder() + "/a.bmp", 0, 5), kInvalidParam);
    EXPECT_TRUE(fx::FilesIn(ImageFolder()).empty());
}

// The value of below applies on a machine with less memory than memoryThreshold, above on the
// others. In each case the two differ so much that choosing the wrong one would turn the result
// around, as the image has 90 x 61 = 5490 pixels.
struct ThresholdCase {
    const char* what;
    uint64_t memoryThreshold;
    int64_t below, above;
    bool split;
};

// Physical memory is never below 0 bytes and always below the largest threshold, so the two
// extremes pick the higher and the lower threshold.
TEST_F(BitmapFiles, TilesAreTheImagesRectanglesAsAnotherReaderSeesThem) {
    const fx::Pixels source = fx::Pattern(90, 61);
    const std::string png = photos / "wide.png";
    fx::WritePng(png, source);
    const ThresholdCase cases[] = {
        {"memory above the threshold", 0, 1000000, 1000, true},
        {"memory below the threshold", UINT64_MAX, 1000, 1000000, true},
        {"memory above, higher threshold not reached", 0, 1000, 1000000, false},
    };
    for (const ThresholdCase& c : cases) {
        // The folder is emptied for each case, because the file count below must not include tiles
        // of the case before.
        std::filesystem::remove_all(ImageFolder());
        std::filesystem::create_directories(ImageFolder());
        const std::string stem = ImageFolder() + "/wide";
        std::vector<CJsonObject> tiles;
        ASSERT_EQ(CPrintImageSplit().GetSplitImage(png, stem, c.memoryThreshold, c.below, c.above,
                                                   3, tiles),
                  0)
            << c.what;
        if (!c.split) {
            EXPECT_TRUE(tiles.empty()) << c.what;
            EXPECT_TRUE(fx::FilesIn(ImageFolder()).empty()) << c.what;
            continue;
        }
        // 90 x 61 under 1000 pixels: two strips (32 and 29 rows) of three columns each.
        ASSERT_EQ(tiles.size(), 6u) << c.what;
        EXPECT_EQ(fx::FilesIn(ImageFolder()).size(), tiles.size());
        uint64_t coveredX = 0;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const auto& t = tiles[i].GetJson();
            // The splitter computes its rectangles in float, so this makes sure that the reply
            // carries whole unsigned numbers and not 31.0.
            ASSERT_TRUE(t["x"].is_number_unsigned()) << t.dump();
            EXPECT_EQ(t["imagePath"], stem + "_part_" + std::to_string(i) + ".bmp");
            const uint64_t x = t["x"], y = t["y"], w = t["width"], h = t["height"];
            ExpectBmpLayout(t["imagePath"], w, h);
            const fx::Pixels read = MagickRead(t["imagePath"]);
            EXPECT_EQ(read.width, w);
            EXPECT_EQ(read.height, h);
            EXPECT_TRUE(read.data == shrinktest::Crop(source, x, y, w, h).data) << t.dump();
            // Only tiles of the top strip are followed: their furthest right edge has to reach the
            // image's width, so a missing last column is noticed.
            if (y == 0) coveredX = std::max(coveredX, x + w);
        }
        EXPECT_EQ(coveredX, 90u);
    }
}

TEST_F(BitmapFiles, CancelFlagStopsTheTilesBeforeTheNextFile) {
    const std::string png = photos / "wide.png";
    fx::WritePng(png, fx::Pattern(90, 61));
    RaiseCancelFlag();
    std::vector<CJsonObject> tiles;
    // Both thresholds are 1000, so the image is to be split whatever memory the machine has, and
    // the empty results come from the flag alone.
    EXPECT_EQ(
        CPrintImageSplit().GetSplitImage(png, ImageFolder() + "/wide", 0, 1000, 1000, 3, tiles),
        kCancelled);
    EXPECT_TRUE(tiles.empty());
    EXPECT_TRUE(fx::FilesIn(ImageFolder()).empty());
}

}  // namespace

// Tests of CIBAdjustImage.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Function/CIBAdjustImage.h"
#include "IBPhotoCheck.h"
#include "IBTestUtil.h"
#include "IBToneTestUtil.h"
#include "Image/CIBArray.h"

namespace {

using Curve = CIBArray<unsigned short, 256>;

// Brightness shifts an entry by 256 a level, so 100 adds 25600, and contrast scales the distance
// from the middle, 32768. The result is held between 0 and 65280, which is why index 65535 gives
// 65280 even in the neutral table.
TEST(CIBAdjustImage, ToneTableEntries) {
    struct Row {
        int contrast, brightness, index, entry;
    };
    const Row rows[] = {
        {0, 0, 0, 0},
        {0, 0, 12345, 12345},
        {0, 0, 65280, 65280},
        {0, 0, 65535, 65280},
        {0, 100, 0, 25600},
        {0, 100, 30000, 55600},
        {0, 100, 40000, 65280},
        {0, -100, 25600, 0},
        {0, -100, 30000, 4400},
        {0, -100, 100, 0},
        {100, 0, 32767, 0},
        {100, 0, 0, 0},
        {100, 0, 32768, 32768},
        {100, 0, 32769, 65280},
        {-100, 0, 0, 32768},
        {-100, 0, 65535, 32768},
        // v = 65536 - 32767 = 32769.
        {50, 0, 33768, 32768 + 1000 * 65536 / 32769},
        // c = 65536 - 32767 = 32769; -1000 x 32769 / 65536 = -500.01 toward zero.
        {-50, 0, 31768, 32768 - 500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.contrast << "/" << r.brightness << " @" << r.index);
        Curve curve;
        CIBAdjustImage::MakeLookUpTable(r.contrast, r.brightness, curve);
        // The curve has an entry for each 16-bit value. 65536 is a multiple of the growth step of
        // 256, so no spare capacity is left over.
        ASSERT_EQ(curve.GetCount(), 65536);
        ASSERT_EQ(curve.GetCapacity(), 65536);
        EXPECT_EQ(curve[r.index], r.entry);
    }
}

TEST(CIBAdjustImage, ToneTableWholeCurves) {
    // One curve serves all five calls without being emptied in between, so each call has to
    // replace the old entries. If it appended, the first 65536 would stay neutral and the next
    // loop would fail at k = 0.
    Curve curve;
    CIBAdjustImage::MakeLookUpTable(0, 0, curve);
    for (int k = 0; k < 65536; ++k) ASSERT_EQ(curve[k], std::min(k, 65280)) << k;
    CIBAdjustImage::MakeLookUpTable(0, 100, curve);
    for (int k = 0; k < 65536; ++k) ASSERT_EQ(curve[k], std::min(k + 25600, 65280)) << k;
    CIBAdjustImage::MakeLookUpTable(0, -100, curve);
    for (int k = 0; k < 65536; ++k) ASSERT_EQ(curve[k], std::max(k - 25600, 0)) << k;
    CIBAdjustImage::MakeLookUpTable(-100, 0, curve);
    for (int k = 0; k < 65536; ++k) ASSERT_EQ(curve[k], 32768) << k;
    CIBAdjustImage::MakeLookUpTable(100, 0, curve);
    // Full contrast is a step around the middle: 32767 drops to 0, 32769 jumps to 65280, and 32768
    // stays because its distance is zero.
    for (int k = 0; k < 65536; ++k) {
        ASSERT_EQ(curve[k], k < 32768 ? 0 : (k == 32768 ? 32768 : 65280)) << k;
    }
}

TEST(CIBAdjustImage, ToneTableRefusesLevelsPast100) {
    Curve curve;
    for (auto [c, b] : {std::pair{101, 0}, {-101, 0}, {0, 101}, {0, -101}}) {
        ExpectIBThrow([&] { CIBAdjustImage::MakeLookUpTable(c, b, curve); }, 3);
    }
}

TEST(CIBAdjustImage, NeutralTableLeavesAPhotoBitForBit) {
    CIBImageRAW8_8 photo, out;
    ASSERT_TRUE(ib_photo_check::Load("coffee.png", photo));
    Curve curve;
    // The neutral curve changes only values above 65280, which the photo does not contain, so
    // equality can be exact.
    CIBAdjustImage::MakeLookUpTable(0, 0, curve);
    CIBAdjustImage::AdjustImage(&photo, &out, curve);
    EXPECT_EQ(IBSamples(out), IBSamples(photo));
    // An empty curve cannot be looked up.
    Curve empty;
    ExpectIBThrow([&] { CIBAdjustImage::AdjustImage(&photo, &out, empty); }, 3);
    ExpectIBThrow([&] { CIBAdjustImage::AdjustImage(nullptr, &out, curve); }, 3);
    // Nor can a short one, even one that every sample of the photo (at most 65280) could index.
    for (const int entries : {256, 65535}) {
        // 65535 is one entry short: its last index is 65534, so a sample of 65535 would read past
        // the end.
        SCOPED_TRACE(entries);
        Curve shortCurve;
        for (int k = 0; k < entries; ++k) shortCurve.Add(static_cast<unsigned short>(k));
        ExpectIBThrow([&] { CIBAdjustImage::AdjustImage(&photo, &out, shortCurve); }, 3);
    }
}

TEST(CIBAdjustImage, WindowRadius) {
    struct Row {
        int w, h, level, r;
    };
    // The radius is the shorter side times the level over 1200, rounded down, but no less than the
    // level. 6000 x 4000 at level 10 gives 40000 / 1200 = 33, and 40 x 30 would give 0 and is
    // raised to 10. For 2399 the product comes first: 4798 / 1200 = 3, where dividing first would
    // give 2. 20000 x 20000 would reach 166 and is held to 90.
    const Row rows[] = {{1200, 1600, 1, 1},     {1600, 1200, 1, 1}, {12000, 9000, 10, 75},
                        {20000, 20000, 10, 90}, {40, 30, 10, 10},   {6000, 4000, 10, 33},
                        {6000, 4000, 1, 3},     {2399, 3000, 2, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(CIBAdjustImage::WindowRadius(r.w, r.h, r.level), r.r)
            << r.w << "x" << r.h << " level " << r.level;
    }
}

// The mean over the clipped square window, summed pixel by pixel.
std::vector<uint16_t> BruteForce(const CIBImageRAW8_8& src, int r, bool sharpen) {
    const int w = src.GetWidth(), h = src.GetHeight();
    std::vector<uint16_t> out(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // n counts just the pixels inside the image, so a window cut by an edge is divided
                // by its real size: a corner with r = 1 has 4 pixels, not 9.
                uint64_t sum = 0, n = 0;
                for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
                    for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                        sum += src.RowPtr(yy)[3 * xx + c];
                        ++n;
                    }
                }
                // The mean is rounded down before it is used for sharpening, so both operations
                // share the same integer mean. It is signed because the sharpened value can fall
                // below zero: a sample of 1000 with a mean of 3000 gives -1000, stored as 0.
                const int64_t mean = static_cast<int64_t>(sum / n);
                const int64_t v = sharpen ? 2 * src.RowPtr(y)[3 * x + c] - mean : mean;
                // The upper limit matters for the plain mean too, since a source may hold samples
                // up to 65535.
                out[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65280));
            }
        }
    }
    return out;
}

TEST(CIBAdjustImage, LocalMeanEqualsTheClippedWindowAtEveryLevel) {
    // Sizes below, near and above the window; radius = level on these small images.
    const std::pair<int, int> sizes[] = {{40, 33}, {7, 5}, {1, 1}, {25, 2}};
    // Each run gets its own seed, so the levels are not all tried on the same noise.
    uint32_t seed = 1;
    for (auto [w, h] : sizes) {
        for (int level = 1; level <= 10; ++level) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " level " << level);
            CIBImageRAW8_8 src, dst;
            IBFillRandom(src, w, h, seed++);
            // At level 10 the window is 21 pixels wide. It fits inside 40 x 33 but covers all of 7
            // x 5 from any pixel, and on 1 x 1 it is the pixel itself, so both operations must
            // return the source.
            const int r = CIBAdjustImage::WindowRadius(w, h, level);
            CIBAdjustImage::ShadeOff(&src, &dst, level, nullptr, nullptr);
            EXPECT_EQ(IBSamples(dst), BruteForce(src, r, false));
            CIBAdjustImage::Sharpness(&src, &dst, level, nullptr, nullptr);
            EXPECT_EQ(IBSamples(dst), BruteForce(src, r, true));
        }
    }
}

// Rows long enough to be worked in several pieces, with pixel counts that leave pieces and
// groups of pixels incomplete at the row's end.
TEST(CIBAdjustImage, LocalMeanEqualsTheClippedWindowOnLongRows) {
    const std::pair<int, int> sizes[] = {{530, 4}, {771, 3}, {257, 2}};
    uint32_t seed = 100;
    for (auto [w, h] : sizes) {
        // The images are at most 4 rows high, so at levels 6 and 10 each window takes in all the
        // rows and only its left and right ends move.
        for (int level : {1, 6, 10}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " level " << level);
            CIBImageRAW8_8 src, dst;
            IBFillRandom(src, w, h, seed++);
            const int r = CIBAdjustImage::WindowRadius(w, h, level);
            CIBAdjustImage::ShadeOff(&src, &dst, level, nullptr, nullptr);
            EXPECT_EQ(IBSamples(dst), BruteForce(src, r, false));
            CIBAdjustImage::Sharpness(&src, &dst, level, nullptr, nullptr);
            EXPECT_EQ(IBSamples(dst), BruteForce(src, r, true));
        }
    }
}

// Samples up to 65535, and window sums one short of the next multiple of the pixel count: a
// background of 65535 - 440 with one pixel of 65535 gives the interior windows of radius 10
// (441 pixels) that reach it the sum 441 x 65095 + 440, whose mean must round down.
TEST(CIBAdjustImage, LocalMeanEqualsTheClippedWindowAtTheTopOfTheSampleRange) {
    CIBImageRAW8_8 spot, noise;
    IBFillUniform(spot, 40, 33, 65095, 65095, 65095);
    // The first and third channels are raised and the second is left flat, so a sum that mixed
    // channels would show.
    spot.RowPtr(16)[3 * 20] = 65535;
    spot.RowPtr(16)[3 * 20 + 2] = 65535;
    IBFillRandom(noise, 531, 24, 77, 65535);
    for (CIBImageRAW8_8* src : {&spot, &noise}) {
        SCOPED_TRACE(testing::Message() << src->GetWidth() << "x" << src->GetHeight());
        CIBImageRAW8_8 dst;
        CIBAdjustImage::ShadeOff(src, &dst, 10, nullptr, nullptr);
        EXPECT_EQ(IBSamples(dst), BruteForce(*src, 10, false));
        CIBAdjustImage::Sharpness(src, &dst, 10, nullptr, nullptr);
        EXPECT_EQ(IBSamples(dst), BruteForce(*src, 10, true));
    }
    CIBImageRAW8_8 dst;
    CIBAdjustImage::ShadeOff(&spot, &dst, 10, nullptr, nullptr);
    // The window of this pixel lies wholly inside the image: 441 x 65095 + 440 is one short of 441
    // x 65096, so a mean rounded to nearest would give 65096.
    EXPECT_EQ(dst.RowPtr(16)[3 * 20], 65095);
}

TEST(CIBAdjustImage, LocalMeanInPlaceReadsTheSource) {
    CIBImageRAW8_8 src, view;
    IBFillRandom(src, 30, 20, 7);
    // The expected values have to be worked out first, because the call overwrites src.
    const std::vector<uint16_t> expected = BruteForce(src, 3, false);
    // view points at the pixels of src, so source and destination are the same memory. Writing
    // results while later windows still need the old samples would average pixels already
    // averaged.
    view.SetBufferWithoutCopy(src.GetImagePtr(), 30, 20, src.GetStride());
    CIBAdjustImage::ShadeOff(&view, &src, 3, nullptr, nullptr);
    EXPECT_EQ(IBSamples(src), expected);
}

TEST(CIBAdjustImage, SinglePixelAmongZeros) {
    // 1200 x 1600 at level 1: r = 1, so the window holds 9 pixels in the interior and 4 in a
    // corner.
    CIBImageRAW8_8 src, dst;
    IBFillUniform(src, 1200, 1600, 0, 0, 0);
    // The two lit pixels are too far apart to share a window, so each mean is 1000 over the
    // window's own count: 1000 / 9 = 111 inside and 1000 / 4 = 250 in the corner. Sharpening gives
    // twice the sample less that mean.
    src.RowPtr(500)[3 * 600] = 1000;
    src.RowPtr(0)[0] = 1000;
    CIBAdjustImage::Sharpness(&src, &dst, 1, nullptr, nullptr);
    EXPECT_EQ(dst.RowPtr(500)[3 * 600], 2000 - 111);
    EXPECT_EQ(dst.RowPtr(0)[0], 2000 - 250);
    CIBAdjustImage::ShadeOff(&src, &dst, 1, nullptr, nullptr);
    EXPECT_EQ(dst.RowPtr(500)[3 * 600], 111);
    EXPECT_EQ(dst.RowPtr(499)[3 * 601], 111);
    EXPECT_EQ(dst.RowPtr(0)[0], 250);
    EXPECT_EQ(dst.RowPtr(500)[3 * 600 + 1], 0);
}

// What a progress listener was told, and the percent at which it answers false. The default of -1
// matches no percent reported here, so the run goes to its end.
struct Heard {
    std::vector<int> percents;
    int stopAt = -1;
};

// The percent is recorded before the answer is given, so a refused one is the last in the list.
bool Listen(int percent, void* context) {
    auto* heard = static_cast<Heard*>(context);
    heard->percents.push_back(percent);
    return percent != heard->stopAt;
}

TEST(CIBAdjustImage, ProgressHearsEachPercentOnceThen100) {
    CIBImageRAW8_8 src, dst;
    // 200 rows make two rows to a percent, enough for each value from 1 to 100 to come up.
    IBFillRandom(src, 40, 200, 3);
    for (auto op : {&CIBAdjustImage::ShadeOff, &CIBAdjustImage::Sharpness}) {
        Heard heard;
        op(&src, &dst, 2, Listen, &heard);
        std::vector<int> expected;
        for (int p = 1; p <= 100; ++p) expected.push_back(p);
        EXPECT_EQ(heard.percents, expected);
    }
}

TEST(CIBAdjustImage, AFalseAnswerLeavesTheSource) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 40, 200, 4);
    for (auto op : {&CIBAdjustImage::ShadeOff, &CIBAdjustImage::Sharpness}) {
        Heard heard;
        heard.stopAt = 1;
        // The first operation leaves dst equal to src. Without the Delete, the second could write
        // nothing at all and still pass.
        dst.Delete();
        op(&src, &dst, 5, Listen, &heard);
        EXPECT_EQ(heard.percents, std::vector<int>{1});
        EXPECT_EQ(IBSamples(dst), IBSamples(src));
    }
}

// Half the work is done when the listener refuses, and the source is also the destination. The
// image can only come out unchanged if no finished row has stayed in the shared memory. The last
// percent heard shows that the listener is not called again after its false.
TEST(CIBAdjustImage, ACancelledRunInPlaceLeavesTheImage) {
    CIBImageRAW8_8 image, view;
    IBFillRandom(image, 30, 200, 8);
    const std::vector<uint16_t> before = IBSamples(image);
    view.SetBufferWithoutCopy(image.GetImagePtr(), 30, 200, image.GetStride());
    Heard heard;
    heard.stopAt = 50;
    CIBAdjustImage::Sharpness(&view, &image, 4, Listen, &heard);
    EXPECT_EQ(heard.percents.back(), 50);
    EXPECT_EQ(IBSamples(image), before);
}

TEST(CIBAdjustImage, LevelsOutsideOneToTenAreRefused) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 40, 30, 5);
    for (int level : {0, 11}) {
        ExpectIBThrow([&] { CIBAdjustImage::ShadeOff(&src, &dst, level, nullptr, nullptr); }, 3);
        ExpectIBThrow([&] { CIBAdjustImage::Sharpness(&src, &dst, level, nullptr, nullptr); }, 3);
        ExpectIBThrow([&] { CIBAdjustImage::RemoveGroundwork(&src, &dst, level); }, 3);
    }
    ExpectIBThrow([&] { CIBAdjustImage::ShadeOff(&src, nullptr, 1, nullptr, nullptr); }, 3);
}

TEST(CIBAdjustImage, GroundworkLiftsMidGreyByTheLevel) {
    CIBImageRAW8_8 src, dst;
    // Three pixels in one row: middle grey, the top value 65280, and black left from the fill.
    // Only the middle one may move: level 10 takes it from 128 x 256 to 138 x 256 = 35328, while
    // both ends keep their values.
    IBFillUniform(src, 3, 1, 0, 0, 0);
    for (int c = 0; c < 3; ++c) {
        src.RowPtr(0)[c] = 32768;
        src.RowPtr(0)[3 + c] = 65280;
    }
    for (int level : {1, 10}) {
        CIBAdjustImage::RemoveGroundwork(&src, &dst, level);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(dst.RowPtr(0)[c], (128 + level) * 256);
            EXPECT_EQ(dst.RowPtr(0)[3 + c], 65280);
            EXPECT_EQ(dst.RowPtr(0)[6 + c], 0);
        }
    }
}

}  // namespace

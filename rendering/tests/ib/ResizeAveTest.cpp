// Tests of ResizeAve: box-average reduction.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "IBTestPixels.h"
#include "IBTestUtil.h"
#include "Image/CIBImageClasses.h"
#include "Image/ResizeAve.h"

namespace {

// Shrinks images by averaging one block of source pixels for each destination pixel, and checks
// placement, rounding, layouts, colour conversion and refusals. A block's side is the source size
// divided by the destination size, truncated, and block j starts at j x source / destination, also
// truncated, so some source pixels may go unread. Bad arguments throw code 3 before the
// destination is touched, while an unsupported colour space throws 17 after it has been sized.
constexpr auto kS = CIBImageBase::CS_SRGB;

TEST(CIB_ResizeAve, BlockPlacement) {
    // 10 columns into 3: blocks of 3 at 0, 3, 6; column 9 is never read.
    CIBImagesRAW8_0 src;
    src.Create(10, 1);
    for (int x = 0; x < 10; ++x) SetPixel(src, x, 0, {x == 9 ? 255 : 3, 0, 0});
    CIBImagesRAW8_0 dst;
    src.ResizeAveShortFix(&dst, 1);  // 10 x 1 with short side 1
    // The destination is already 10 x 1 here, so the next call has to replace an existing size.
    ASSERT_EQ(dst.GetWidth(), 10);
    CIB_ResizeAveBitmap(&src, &dst, 3, 1);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(GetPixel(dst, j, 0)[0], 3);

    // 122 columns into 14: blocks of 8; block 7 starts at 60 (7 x 122/14 is just below 61).
    CIBImagesRAW8_0 wide;
    wide.Create(122, 1);
    for (int x = 0; x < 122; ++x) SetPixel(wide, x, 0, {x, 0, 0});
    CIBImagesRAW8_0 out;
    CIB_ResizeAveBitmap(&wide, &out, 14, 1);
    EXPECT_EQ(GetPixel(out, 7, 0)[0], (60 + 67) * 8 / 2 / 8);  // mean of 60..67, truncated: 63
    EXPECT_EQ(GetPixel(out, 0, 0)[0], 3);                      // 0..7

    // 5 x 5 into 2 x 2: blocks of 2 x 2 at 0 and 2; the last row and column are not read.
    CIBImagesRAW8_0 five;
    five.Create(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) SetPixel(five, x, y, {x == 4 || y == 4 ? 255 : 10 * x, y, 0});
    CIBImagesRAW8_0 two;
    CIB_ResizeAveBitmap(&five, &two, 2, 2);
    // Red averages 0 and 10 to 5; green averages rows 0 and 1 to 0.5, which truncates to 0.
    EXPECT_EQ(GetPixel(two, 0, 0), (Px{5, 0, 0}));
    EXPECT_EQ(GetPixel(two, 1, 1), (Px{25, 2, 0}));
}

// Lays the samples out row by row as grey pixels, so it needs w x h of them, and averages them
// into a single pixel. Both images get the same colour space, so the result shows only the mean
// and the change of sample scale.
template <class S, class D>
int MeanOf(std::vector<int> samples, int w, int h) {
    S src;
    src.SetColorSpace(kS);
    src.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = samples[y * w + x];
            SetPixel(src, x, y, {v, v, v});
        }
    D dst;
    dst.SetColorSpace(kS);
    CIB_ResizeAveBitmap(&src, &dst, 1, 1);
    return GetPixel(dst, 0, 0)[1];
}

TEST(CIB_ResizeAve, MeansTruncateAfterTheScaleStep) {
    EXPECT_EQ((MeanOf<CIBImageRAW8_0, CIBImageRAW8_0>({1, 2, 2, 2}, 2, 2)), 1);
    // The mean 1.5 is scaled by 256 before truncation and gives 384; truncating first would give
    // 256.
    EXPECT_EQ((MeanOf<CIBImagesRAW8_0, CIBImagesRAW8_8>({1, 2}, 2, 1)), 384);
    EXPECT_EQ((MeanOf<CIBImagesRAW8_8, CIBImagesRAW8_0>({383, 383}, 2, 1)), 1);
    EXPECT_EQ((MeanOf<CIBImagesRAW8_0, CIBImagesRAW8_0>({0, 255}, 2, 1)), 127);
    // Samples above full scale count as 65280, which is 255 x 256.
    EXPECT_EQ((MeanOf<CIBImageRAW8_8, CIBImageRAW8_8>({65535, 65535}, 1, 2)), 65280);
    // Samples of this source are multiplied by 4 on the way to 8.8, so 16320 becomes 65280 and 100
    // becomes 400.
    EXPECT_EQ((MeanOf<CIBImageSRGB48, CIBImagesRAW8_8>({16320, 100}, 2, 1)), (65280 + 400) / 2);
}

TEST(CIB_ResizeAve, LargeBlocksDoNotOverflow) {
    // 200 x 200 samples of 65280 in one block: the sum passes 2^31.
    CIBImageRAW8_8 src(kS), dst(kS);
    src.Create(200, 200);
    // The sum is 40000 x 65280 = 2611200000, too large for a signed 32-bit integer.
    std::fill_n(src.GetImagePtr(), 200 * 200 * 3, 65280);
    CIB_ResizeAveBitmap(&src, &dst, 1, 1);
    EXPECT_EQ(GetPixel(dst, 0, 0), (Px{65280, 65280, 65280}));
}

TEST(CIB_ResizeAve, DestinationLayouts) {
    CIBImageDIB8_0 src(kS), dst(kS);
    src.Create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(src, x, y, {y < 2 ? 100 : 0, x, 0});
    src.ResizeAve(&dst, 2, 2);
    EXPECT_EQ(GetPixel(dst, 0, 0), (Px{100, 0, 0}));  // top rows stay on top
    EXPECT_EQ(GetPixel(dst, 1, 1), (Px{0, 2, 0}));

    CIBImageBGRA8_0 bsrc(kS), bdst(kS);
    bsrc.Create(2, 2);
    std::fill_n(bsrc.GetImagePtr(), 16, 50);
    std::vector<uint8_t> mem(4, 0xee);
    bdst.SetBufferWithoutCopy(mem.data(), 1, 1, 4);
    bsrc.ResizeAve(&bdst, 1, 1);
    // The source's fourth byte is 50, yet the destination's keeps its marker.
    EXPECT_EQ(mem, (std::vector<uint8_t>{50, 50, 50, 0xee}));
}

TEST(CIB_ResizeAve, ColourConversionPerSourcePixel) {
    CIBImageaRAW8_8 src;
    src.Create(2, 1);
    SetPixel(src, 0, 0, {65280, 65280, 65280});
    SetPixel(src, 1, 0, {65280, 65280, 65280});
    CIBImagesRAW8_8 dst;
    src.ResizeAve(&dst, 1, 1);
    // Two equal pixels average to the conversion of one, so this matches the single-pixel result
    // of the nearest-neighbour resize.
    EXPECT_EQ(GetPixel(dst, 0, 0), (Px{65266, 65280, 65277}));

    CIBImageRAW8_8 unsetDst;
    CIBImageRAW8_8 srgb(kS);
    srgb.Create(2, 2);
    ExpectIBThrow([&] { srgb.ResizeAve(&unsetDst, 1, 1); }, 17);
    // The width shows that the destination was created before the colour spaces were refused.
    EXPECT_EQ(unsetDst.GetWidth(), 1);
}

TEST(CIB_ResizeAve, Refusals) {
    CIBImageRAW8_8 src(kS), dst(kS);
    src.Create(4, 4);
    dst.Create(2, 2);
    // An unchanged pointer after each refusal shows that the destination was not reallocated.
    const void* before = dst.GetImagePtr();
    const struct {
        int w, h;
    } sizes[] = {{0, 1}, {1, 0}, {-3, 1}, {5, 4}, {4, 5}};  // empty, negative, enlargements
    for (const auto& s : sizes) {
        ExpectIBThrow([&] { src.ResizeAve(&dst, s.w, s.h); }, 3);
        EXPECT_EQ(dst.GetImagePtr(), before);
    }
    ExpectIBThrow([&] { src.ResizeAve(&src, 2, 2); }, 3);
    CIBImageRAW8_8 noPixels(kS);
    noPixels.SetBufferWithoutCopy(nullptr, 4, 4, 24);
    ExpectIBThrow([&] { noPixels.ResizeAve(&dst, 2, 2); }, 3);
    // A row needs 4 pixels x 3 samples x 2 bytes = 24 bytes.
    src.SetStride(12);  // shorter than a row of 4 pixels
    ExpectIBThrow([&] { src.ResizeAve(&dst, 2, 2); }, 3);
    EXPECT_EQ(dst.GetImagePtr(), before);
}

}  // namespace

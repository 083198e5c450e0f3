// Tests of ResizeNN: nearest-neighbour resizing between two layouts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "IBTestPixels.h"
#include "IBTestUtil.h"
#include "Image/CIBImageClasses.h"
#include "Image/ResizeNN.h"

namespace {

// Resizes images by picking one source pixel for each destination pixel, and checks which pixel is
// picked and how its samples change between layouts. Index j of the destination reads index j x
// source / destination, truncated, on both axes. The pixel then has its samples rescaled and
// clamped, and is converted if the colour spaces differ. Bad arguments throw code 3 and leave the
// destination as it was; an unsupported colour space throws 17 once the destination has its new
// size.
constexpr auto kS = CIBImageBase::CS_SRGB;
constexpr auto kA = CIBImageBase::CS_ADOBE_RGB;

// An 8-bit image whose pixel (x, y) holds (x, y, 7).
void Indexed(CIBImageRAW8_0& img, int w, int h) {
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(img, x, y, {x, y, 7});
}

TEST(CIB_ResizeNN, IndexChoice) {
    // Each list holds the source index for every destination index. For 2 into 5, index 2 gives 4
    // / 5 = 0 and index 3 gives 6 / 5 = 1.
    const struct {
        int from, to;
        std::vector<int> cols;
    } cases[] = {{5, 2, {0, 2}}, {2, 5, {0, 0, 0, 1, 1}}, {4, 3, {0, 1, 2}},
                 {3, 2, {0, 1}}, {2, 4, {0, 0, 1, 1}},    {1, 3, {0, 0, 0}}};
    for (const auto& c : cases) {
        // The same rule on both axes.
        CIBImageRAW8_0 src(kS);
        Indexed(src, c.from, c.from);
        CIBImageRAW8_0 dst(kS);
        CIB_ResizeNNBitmapMainFast(&src, &dst, c.to, c.to);
        ASSERT_EQ(dst.GetWidth(), c.to);
        for (int j = 0; j < c.to; ++j) {
            // Indexed stores x in the first sample and y in the second, so one resize checks
            // columns along the top row and rows down the first column.
            EXPECT_EQ(GetPixel(dst, j, 0)[0], c.cols[j]) << c.from << "->" << c.to;
            EXPECT_EQ(GetPixel(dst, 0, j)[1], c.cols[j]) << c.from << "->" << c.to;
        }
    }
}

// Pixel index x stored in 8.8 samples without passing full scale.
Px Encode(int x) {
    // The index is split into base-256 digits, each in the high byte of a sample, so no sample
    // passes 65280 and clamping cannot alter it. Index 39999 is 156 x 256 + 63 and becomes 16128,
    // 39936, 0.
    return {(x % 256) << 8, ((x / 256) % 256) << 8, (x / 65536) << 8};
}
int Decode(Px p) {
    // Reverses Encode by dropping the low bytes and joining the three digits again.
    return (p[0] >> 8) + (p[1] >> 8) * 256 + (p[2] >> 8) * 65536;
}

TEST(CIB_ResizeNN, IntegerAndFloatingPathsPickTheSameColumns) {
    // Sizes next to each other are the hard case: from 39999 to 40000 columns, the last index is
    // 39999 x 39999 / 40000 = 39998.000025, so a small rounding loss would pick column 39997.
    for (int sw : {40000, 40001, 39999}) {
        CIBImageRAW8_8 src(kS);
        src.Create(sw, 1);
        for (int x = 0; x < sw; ++x) SetPixel(src, x, 0, Encode(x));
        for (int dw : {39999, 40000, 40001, 7919}) {
            CIBImageRAW8_8 dst(kS);
            CIB_ResizeNNBitmapMainFast(&src, &dst, dw, 1);
            for (int j = 0; j < dw; ++j) {
                // Stops at the first wrong column, since one bad index rule could otherwise report
                // tens of thousands of failures.
                ASSERT_EQ(Decode(GetPixel(dst, j, 0)), static_cast<int64_t>(j) * sw / dw)
                    << sw << "->" << dw << " column " << j;
            }
        }
    }
}

TEST(CIB_ResizeNN, BottomUpSourceComesOutUpright) {
    CIBImagesDIB8_0 dib;
    dib.Create(2, 3);
    // SetPixel counts y from the top of the picture, although this layout stores the bottom row
    // first.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) SetPixel(dib, x, y, {10 * y, x, 0});
    // Picture row 0 is the last row in memory.
    EXPECT_EQ(dib.GetImagePtr()[2 * dib.GetStride() + 2], 0);
    CIBImagesRAW8_0 raw;
    CIB_ResizeNNBitmapMainFast(&dib, &raw, 2, 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(GetPixel(raw, 1, y), (Px{10 * y, 1, 0}));
    // And into a DIB again: same picture.
    CIBImagesDIB8_0 back;
    CIB_ResizeNNBitmapMainFast(&dib, &back, 2, 3);
    // Six bytes are the two pixels of a row, so padding after them is not compared.
    EXPECT_EQ(0, memcmp(back.RowPtr(0), dib.RowPtr(0), 6));
}

TEST(CIB_ResizeNN, FourthByteOfTheDestinationIsNeverWritten) {
    CIBImageRAW8_0 src(kS);
    Indexed(src, 3, 3);
    // All three buffers start filled with 0xee, so a write to an unused byte shows up. They are
    // exactly 6 x 6 pixels, the size asked for below, which lets the resize write into borrowed
    // memory.
    std::vector<uint8_t> a(6 * 6 * 4, 0xee), b(a), c(a);
    CIBImageRGBA8_0 rgba(kS);
    CIBImageBGRA8_0 bgra(kS);
    CIBImageXRGB8_0 xrgb(kS);
    rgba.SetBufferWithoutCopy(a.data(), 6, 6, 24);
    bgra.SetBufferWithoutCopy(b.data(), 6, 6, 24);
    xrgb.SetBufferWithoutCopy(c.data(), 6, 6, 24);
    CIB_ResizeNNBitmapMainFast(&src, &rgba, 6, 6);
    CIB_ResizeNNBitmapMainFast(&src, &bgra, 6, 6);
    // Reads the result of the first resize, so it has to run after it. The sizes are equal, so
    // this step changes only the layout.
    CIB_ResizeNNBitmapMainFastFromBase(&rgba, &xrgb, 6, 6);
    for (int i = 0; i < 36; ++i) {
        ASSERT_EQ(a[4 * i + 3], 0xee);
        ASSERT_EQ(b[4 * i + 3], 0xee);
        // In this layout the unused byte comes first in the pixel, not last.
        ASSERT_EQ(c[4 * i], 0xee);
    }
    // Index 5 maps to 5 x 3 / 6 = 2 on both axes.
    EXPECT_EQ(GetPixel(xrgb, 5, 5), (Px{2, 2, 7}));
    // Column 3 maps to 9 / 6 = 1 and row 1 to 3 / 6 = 0.
    EXPECT_EQ(GetPixel(bgra, 3, 1), (Px{1, 0, 7}));
}

// Sends one pixel through a 1 x 1 resize, where index choice plays no part, so the result shows
// only rescaling, clamping and colour conversion. The two colour spaces default to the same one,
// which leaves out the conversion.
template <class S, class D>
Px ResizeOne(Px in, CIBImageBase::colorSpace_t cs = kS, CIBImageBase::colorSpace_t cd = kS) {
    S src;
    D dst;
    src.SetColorSpace(cs);
    dst.SetColorSpace(cd);
    src.Create(1, 1);
    SetPixel(src, 0, 0, in);
    CIB_ResizeNNBitmapMainFast(&src, &dst, 1, 1);
    return GetPixel(dst, 0, 0);
}

TEST(CIB_ResizeNN, SampleScalesTruncate) {
    // Going from 8.8 to 8 bits divides by 256 and truncates, so 255 becomes 0 and not 1.
    EXPECT_EQ((ResizeOne<CIBImageRAW8_8, CIBImageRAW8_0>({65280, 255, 200})), (Px{255, 0, 0}));
    EXPECT_EQ((ResizeOne<CIBImageRAW8_8, CIBImageRAW8_0>({383, 65535, 32767})), (Px{1, 255, 127}));
    EXPECT_EQ((ResizeOne<CIBImageRAW8_0, CIBImageRAW8_8>({255, 1, 0})), (Px{65280, 256, 0}));
    // Even without a change of layout, 65535 is brought down to full scale, 65280.
    EXPECT_EQ((ResizeOne<CIBImageRAW8_8, CIBImageRAW8_8>({65535, 65280, 3})),
              (Px{65280, 65280, 3}));
    // This source has 64 steps for each 8-bit step: 127 / 64 truncates to 1, a negative sample
    // becomes 0 and 32767 is clamped to 255.
    EXPECT_EQ((ResizeOne<CIBImageEXSRGB48, CIBImagesRAW8_0>({-64, 32767, 127})), (Px{0, 255, 1}));
    // Full scale is 255 x 64 = 16320 here, so 20000 is clamped to it.
    EXPECT_EQ((ResizeOne<CIBImageEXSRGB48, CIBImageEXSRGB48>({-100, 20000, 5})), (Px{0, 16320, 5}));
    EXPECT_EQ((ResizeOne<CIBImageaRAW8_8, CIBImageaRAW8_8>({1, 2, 3}, kA, kA)), (Px{1, 2, 3}));
    // Both unset, or both mono: shifted, never converted.
    EXPECT_EQ((ResizeOne<CIBImageRAW8_0, CIBImageRAW8_8>({3, 2, 1}, CIBImageBase::CS_UNSET,
                                                         CIBImageBase::CS_UNSET)),
              (Px{768, 512, 256}));
}

TEST(CIB_ResizeNN, ColourSpaceConversionIsTheCopysOne) {
    // Red falls from 200 to 177 towards Adobe RGB and rises to 227 in the other direction, while
    // green stays at 100 both ways.
    EXPECT_EQ((ResizeOne<CIBImageRAW8_0, CIBImageRAW8_0>({200, 100, 50}, kS, kA)),
              (Px{177, 100, 56}));
    EXPECT_EQ((ResizeOne<CIBImageRAW8_0, CIBImageRAW8_0>({200, 100, 50}, kA, kS)),
              (Px{227, 100, 42}));
    EXPECT_EQ((ResizeOne<CIBImageaRAW8_8, CIBImagesRAW8_8>({65280, 65280, 65280}, kA, kS)),
              (Px{65266, 65280, 65277}));
    // A negative Adobe RGB sample has no real power: 0, not an undefined conversion.
    CIBImageEXSRGB48 ex;
    ex.SetColorSpace(kA);
    ex.Create(1, 1);
    SetPixel(ex, 0, 0, {-64, 8000, 8000});
    CIBImagesRAW8_0 out;
    CIB_ResizeNNBitmapMainFast(&ex, &out, 1, 1);
    // The whole pixel comes out black, although green and blue, 8000 / 64 = 125 on the 8-bit
    // scale, are in range.
    EXPECT_EQ(GetPixel(out, 0, 0), (Px{0, 0, 0}));
}

TEST(CIB_ResizeNN, RefusalsLeaveTheDestinationAlone) {
    CIBImageRAW8_0 src(kS);
    Indexed(src, 4, 4);
    CIBImageRAW8_0 dst(kS);
    dst.Create(2, 2);
    const void* before = dst.GetImagePtr();
    const struct { int w, h; } sizes[] = {{0, 2}, {2, 0}, {-1, 2}, {2, -5}};
    for (const auto& s : sizes) {
        ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&src, &dst, s.w, s.h); }, 3);
        EXPECT_EQ(dst.GetImagePtr(), before);
        // Pointer and width together show that the old 2 x 2 image is still in place.
        EXPECT_EQ(dst.GetWidth(), 2);
    }
    CIBImageRAW8_0 empty(kS);
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&empty, &dst, 2, 2); }, 3);
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&src, &src, 2, 2); }, 3);
    CIBImageRAW8_0 alias(kS);  // another image on the source's memory
    alias.SetBufferWithoutCopy(src.GetImagePtr(), 4, 4, 12);
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&src, &alias, 2, 2); }, 3);
    CIBImageRAW8_0 noPixels(kS);  // a positive size with a null buffer
    noPixels.SetBufferWithoutCopy(nullptr, 4, 4, 12);
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&noPixels, &dst, 2, 2); }, 3);
    CIBImageRAW8_0 shortRows(kS);
    Indexed(shortRows, 4, 4);
    shortRows.SetStride(8);  // rows of 12 bytes cannot be 8 apart
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&shortRows, &dst, 2, 2); }, 3);
    EXPECT_EQ(dst.GetImagePtr(), before);

    std::vector<uint8_t> mem(3 * 3 * 3, 0x44);
    CIBImageRAW8_0 wrapped(kS);
    // The image borrows a 3 x 3 buffer, and a 2 x 2 result would need another size. The call is
    // refused and none of the 27 bytes change.
    wrapped.SetBufferWithoutCopy(mem.data(), 3, 3, 9);
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&src, &wrapped, 2, 2); }, 3);
    EXPECT_EQ(mem, std::vector<uint8_t>(27, 0x44));
}

TEST(CIB_ResizeNN, UnsupportedColourSpacesFailAfterCreate) {
    CIBImageRGBA8_0 rgba;  // built without a colour space
    rgba.Create(4, 4);
    CIBImagesRAW8_0 dst;
    // Code 17 comes after the destination has been sized, unlike the code 3 refusals, so callers
    // cannot count on their old image surviving it.
    ExpectIBThrow([&] { CIB_ResizeNNBitmapMainFast(&rgba, &dst, 3, 2); }, 17);
    EXPECT_EQ(dst.GetWidth(), 3);
    EXPECT_EQ(dst.GetHeight(), 2);
}

TEST(CIB_ResizeNN, MonoCopiesBytes) {
    CIBImageY8 src, dst;
    src.Create(5, 1);
    for (int x = 0; x < 5; ++x) src.GetImagePtr()[x] = static_cast<uint8_t>(x * 50);
    src.ResizeNN(&dst, 2, 3);
    // Column 1 of 2 reads source column 5 / 2 = 2, which holds 100.
    EXPECT_EQ(dst.GetImagePtr()[1], 100);
    // The single source row serves all three destination rows.
    EXPECT_EQ(dst.RowPtr(2)[0], 0);
    ExpectIBThrow([&] { src.ResizeNN(&dst, 0, 3); }, 3);
}

TEST(CIB_ResizeNNFromBase, DispatchByFormat) {
    std::vector<uint8_t> px = {255, 0, 0, 200, 100, 50};
    CIBImageBase desc;
    // The descriptor carries format and colour space as run-time values and points at the caller's
    // pixels; a row is 2 x 3 = 6 bytes.
    desc.SetImageData(2, 1, 6, px.data(), CIBImageBase::CF_RAW8_0, kA);

    CIBImagesRAW8_0 srgb;
    srgb.ResizeNNFrom(&desc, 2, 1);
    EXPECT_EQ(GetPixel(srgb, 1, 0), (Px{227, 100, 42}));  // converted from Adobe RGB

    CIBImageRAW8_8 work(kA);
    work.ResizeNNFrom(&desc, 2, 1);
    EXPECT_EQ(GetPixel(work, 0, 0), (Px{65280, 0, 0}));  // same space: only the scale

    EXPECT_EQ(desc.GetImagePtr(), px.data());  // the descriptor is left as it was
    EXPECT_EQ(desc.GetWidth(), 2);

    CIBImageRAW8_8 untouched(kS);
    untouched.Create(1, 1);
    // These format values are refused before the destination is sized, so its width stays 1.
    for (int f : {7, -1, 8}) {
        desc.SetColorFormat(static_cast<CIBImageBase::colorFormat_t>(f));
        ExpectIBThrow([&] { untouched.ResizeNNFrom(&desc, 2, 1); }, 3);
        EXPECT_EQ(untouched.GetWidth(), 1);
    }
    CIBImageBase nullPixels;
    nullPixels.SetImageData(2, 2, 6, nullptr, CIBImageBase::CF_RAW8_0, kS);
    ExpectIBThrow([&] { untouched.ResizeNNFrom(&nullPixels, 2, 2); }, 3);
}

TEST(CIB_ResizeNN, ShortSideSizing) {
    // The shorter side becomes n and the longer one is scaled with it and rounded to nearest: 1001
    // x 192 / 700 = 274.56 gives 275, and 640 x 1000 / 480 = 1333.33 gives 1333. The last case
    // shows that enlarging is allowed.
    const struct {
        int w, h, n, tw, th;
    } cases[] = {{4000, 3000, 192, 256, 192}, {3000, 4000, 192, 192, 256},
                 {500, 500, 100, 100, 100},   {1001, 700, 192, 275, 192},
                 {700, 1001, 192, 192, 275},  {640, 480, 1000, 1333, 1000}};
    for (const auto& c : cases) {
        // Starting from -1 makes an output that was never written fail the comparison.
        int tw = -1, th = -1;
        CIB_ShortFixSize(c.w, c.h, c.n, &tw, &th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    }
    CIBImagesRAW8_0 src, dst, ave;
    src.Create(1001, 700);
    std::fill_n(src.GetImagePtr(), 1001 * 700 * 3, 9);
    src.ResizeNNShortFix(&dst, 192);
    EXPECT_EQ(dst.GetWidth(), 275);
    EXPECT_EQ(dst.GetHeight(), 192);
    src.ResizeAveShortFix(&ave, 192);
    EXPECT_EQ(ave.GetWidth(), 275);
    // Every source sample is 9, so the last pixel must be 9 too unless its block reaches outside
    // the image.
    EXPECT_EQ(GetPixel(ave, 274, 191), (Px{9, 9, 9}));
    ExpectIBThrow([&] { src.ResizeNNShortFix(&dst, 0); }, 3);
}

}  // namespace

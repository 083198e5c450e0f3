// Tests of CIBEffectTool: building blocks of the picture effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "IBTestPixels.h"
#include "IBTestUtil.h"

// The effect toolkit against hand-worked samples.
namespace {

using Raw = CIBImageRAW8_8;

// A working image whose every channel of pixel (x, y) is `at(x, y)` plus the channel number.
template <class F>
void Fill(Raw& image, int w, int h, F at) {
    image.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = at(x, y);
            SetPixel(image, x, y, {v, v + 1, v + 2});
        }
    }
}

// The first channel of every pixel, rows top-down.
std::vector<int> Reds(const Raw& image) {
    std::vector<int> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) out.push_back(GetPixel(image, x, y)[0]);
    }
    return out;
}

std::vector<int> Samples(const Raw& image) {
    std::vector<int> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        out.insert(out.end(), row, row + 3 * image.GetWidth());
    }
    return out;
}

void FillMask(CIBImageY8& mask, int w, int h, const std::vector<int>& values) {
    mask.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) mask.RowPtr(y)[x] = static_cast<uint8_t>(values[y * w + x]);
    }
}

std::vector<int> MaskValues(const CIBImageY8& mask) {
    std::vector<int> out;
    for (int y = 0; y < mask.GetHeight(); ++y) {
        for (int x = 0; x < mask.GetWidth(); ++x) out.push_back(mask.RowPtr(y)[x]);
    }
    return out;
}

TEST(CIBEffectTool, ResizeFastToTheSourceSizeIsAnExactCopy) {
    CIBEffectTool tool;
    Raw src, dst;
    Fill(src, 7, 5, [](int x, int y) { return (x * 9001 + y * 12345) % 65000; });
    tool.ResizeFast(src, dst, 7, 5);
    EXPECT_EQ(Samples(dst), Samples(src));

    CIBImageY8 mask, out;
    std::vector<int> values;
    for (int i = 0; i < 35; ++i) values.push_back(i * 7 % 256);
    FillMask(mask, 7, 5, values);
    tool.ResizeFast(mask, out, 7, 5);
    EXPECT_EQ(MaskValues(out), values);
}

// Edges 0, 1.5, 3: output 0 takes s0 x 2/3 and s1 x 1/3, output 1 s1 x 1/3 and s2 x 2/3.
TEST(CIBEffectTool, ThreeToTwoTruncatesEachTermOfWorkingImagesAndRoundsMasksOnce) {
    CIBEffectTool tool;
    const int s[3] = {1000, 2000, 30001};
    // trunc(666.67) + trunc(666.67) and trunc(666.67) + trunc(20000.67); the exact sums would
    // give 1333 and 20667.
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        Raw src, dst;
        if (horizontal) {
            Fill(src, 3, 2, [&](int x, int) { return s[x]; });
            tool.ResizeFast(src, dst, 2, 2);
            EXPECT_EQ(Reds(dst), std::vector<int>({1332, 20666, 1332, 20666}));
        } else {
            Fill(src, 2, 3, [&](int, int y) { return s[y]; });
            tool.ResizeFast(src, dst, 2, 2);
            EXPECT_EQ(Reds(dst), std::vector<int>({1332, 1332, 20666, 20666}));
        }
        // The green channel is one more in every source pixel: 1000.67 + 667 and 667 + 20001.33.
        EXPECT_EQ(GetPixel(dst, 0, 0)[1], 667 + 667);
    }

    // Masks: 66.67 + 66.67 = 133.33 -> 133 and 66.67 + 34 = 100.67 -> 101 (per-term truncation
    // would give 132 and 100).
    CIBImageY8 row, out;
    FillMask(row, 3, 1, {100, 200, 51});
    tool.ResizeFast(row, out, 2, 1);
    EXPECT_EQ(MaskValues(out), std::vector<int>({133, 101}));
    CIBImageY8 column;
    FillMask(column, 1, 3, {100, 200, 51});
    tool.ResizeFast(column, out, 1, 2);
    EXPECT_EQ(MaskValues(out), std::vector<int>({133, 101}));
}

// The area weights of s positions shrunk to d, worked from the edges step x i: each output takes
// the part of every source position that its interval covers, over the step; parts below 1e-5 of
// a position are left out.
std::vector<std::vector<std::pair<int, double>>> AreaWeights(int s, int d) {
    std::vector<std::vector<std::pair<int, double>>> out(d);
    const double step = static_cast<double>(s) / d, whole = static_cast<double>(d) / s;
    for (int i = 0; i < d; ++i) {
        const double e0 = step * i, e1 = step * (i + 1);
        const int p0 = static_cast<int>(e0), p1 = static_cast<int>(e1);
        const double f0 = e0 - p0, f1 = e1 - p1;
        if (std::fabs(1.0 - f0) >= 1e-5) out[i].push_back({p0, (1.0 - f0) * whole});
        for (int x = p0 + 1; x < p1; ++x) out[i].push_back({x, whole});
        if (p1 < s && std::fabs(f1) >= 1e-5) out[i].push_back({p1, f1 * whole});
    }
    return out;
}

// Both axes shrinking, with whole and broken ratios: each contribution truncated on its own,
// across then down (16-bit sums), against the weights worked above.
TEST(CIBEffectTool, AreaReductionsTruncateEveryContributionOnBothAxes) {
    struct Case {
        int sw, sh, dw, dh;
    };
    CIBEffectTool tool;
    for (const Case& c : {Case{30, 20, 10, 7}, Case{37, 23, 12, 11}, Case{24, 18, 6, 6},
                          Case{30, 20, 10, 20}, Case{9, 31, 9, 4}}) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
        Raw src, dst;
        uint32_t state = static_cast<uint32_t>(c.sw * 131 + c.sh);
        Fill(src, c.sw, c.sh, [&](int, int) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>((state >> 8) % 65279);
        });
        tool.ResizeFast(src, dst, c.dw, c.dh);
        const auto across = AreaWeights(c.sw, c.dw), down = AreaWeights(c.sh, c.dh);
        std::vector<int> mid(static_cast<size_t>(c.dw) * c.sh * 3);
        for (int y = 0; y < c.sh; ++y) {
            for (int i = 0; i < c.dw; ++i) {
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (const auto& [x, w] : across[i]) {
                        sum += static_cast<int>(src.RowPtr(y)[3 * x + k] * w);
                    }
                    mid[(static_cast<size_t>(y) * c.dw + i) * 3 + k] =
                        c.dw == c.sw ? src.RowPtr(y)[3 * i + k] : std::min(sum, 65280);
                }
            }
        }
        std::vector<int> expected;
        for (int j = 0; j < c.dh; ++j) {
            for (int i = 0; i < 3 * c.dw; ++i) {
                uint16_t sum = 0;
                for (const auto& [y, w] : down[j]) {
                    sum = static_cast<uint16_t>(
                        sum + static_cast<int>(mid[static_cast<size_t>(y) * c.dw * 3 + i] * w));
                }
                expected.push_back(c.dh == c.sh ? mid[static_cast<size_t>(j) * c.dw * 3 + i]
                                                : std::min<int>(sum, 65280));
            }
        }
        EXPECT_EQ(Samples(dst), expected);
    }
}

// x = -0.5, 0, 0.5, 1: s0 + trunc((s1 - s0) x -0.5) limited, s0, s0 + trunc((s1 - s0) x 0.5),
// s1.
TEST(CIBEffectTool, TwoToFourExtrapolatesAndLimitsTheFirstOutput) {
    CIBEffectTool tool;
    struct Row {
        int s0, s1;
        std::vector<int> out;
    };
    const std::vector<Row> rows = {
        {3000, 1000, {4000, 3000, 2000, 1000}},
        {65000, 1000, {65280, 65000, 33000, 1000}},
        {1000, 64001, {0, 1000, 32500, 64001}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s0);
        Raw src, wide, tall;
        Fill(src, 2, 2, [&](int x, int) { return x == 0 ? r.s0 : r.s1; });
        tool.ResizeFast(src, wide, 4, 2);
        const std::vector<int> got = Reds(wide);
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 4), r.out);
        Fill(src, 2, 2, [&](int, int y) { return y == 0 ? r.s0 : r.s1; });
        tool.ResizeFast(src, tall, 2, 4);
        const std::vector<int> column = Reds(tall);
        EXPECT_EQ(std::vector<int>({column[0], column[2], column[4], column[6]}), r.out);
    }
    CIBImageY8 mask, out;
    FillMask(mask, 2, 1, {200, 10});
    tool.ResizeFast(mask, out, 4, 1);
    EXPECT_EQ(MaskValues(out), std::vector<int>({255, 200, 105, 10}));
}

TEST(CIBEffectTool, ResizeFastBelowOnePixelIsNotComputable) {
    CIBEffectTool tool;
    Raw src, dst;
    Fill(src, 4, 4, [](int x, int) { return x; });
    ExpectIBThrow([&] { tool.ResizeFast(src, dst, 0, 4); }, 16);
    ExpectIBThrow([&] { tool.ResizeFast(src, dst, 4, -1); }, 16);
    ExpectIBThrow([&] { tool.ResizeFast(src, 2, 0); }, 16);
    CIBImageY8 mask, out;
    FillMask(mask, 2, 2, {1, 2, 3, 4});
    ExpectIBThrow([&] { tool.ResizeFast(mask, out, 0, 0); }, 16);
    ExpectIBThrow([&] { tool.ResizeFast(mask, 1, 0); }, 16);
}

// A source without pixels has nothing to sample: refused before any pass reads it.
TEST(CIBEffectTool, ResizesOfAnEmptySourceAreRefused) {
    CIBEffectTool tool;
    Raw empty, dst;
    ExpectIBThrow([&] { tool.ResizeFast(empty, dst, 4, 4); }, 3);
    ExpectIBThrow([&] { tool.LinearResize(empty, dst, 4, 4); }, 3);
    ExpectIBThrow([&] { tool.LinearResizeDouble(empty, dst); }, 3);
    CIBImageY8 mask, out;
    ExpectIBThrow([&] { tool.ResizeFast(mask, out, 2, 2); }, 3);
}

TEST(CIBEffectTool, BinomialBlurWeightsClampsAndRadii) {
    CIBEffectTool tool;
    Raw src, dst;
    // An impulse of 16001 in the middle of a 9 x 9 image.
    Fill(src, 9, 9, [](int x, int y) { return x == 4 && y == 4 ? 16001 : 0; });
    tool.GaussianFiller(src, dst, 2);
    // Horizontal 1 4 6 4 1 / 16 truncated: 1000, 4000, 6000.375 -> 6000; vertically again.
    EXPECT_EQ(GetPixel(dst, 4, 4)[0], 6000 * 6 / 16);
    EXPECT_EQ(GetPixel(dst, 2, 4)[0], 1000 * 6 / 16);
    EXPECT_EQ(GetPixel(dst, 4, 3)[0], 6000 * 4 / 16);
    EXPECT_EQ(GetPixel(dst, 1, 4)[0], 0);

    // At the border the clamped taps all read the edge pixel: 4000 at (0, 0) with radius 1
    // keeps 3/4 per axis.
    Fill(src, 5, 5, [](int x, int y) { return x == 0 && y == 0 ? 4000 : 0; });
    tool.GaussianFiller(src, dst, 1);
    EXPECT_EQ(GetPixel(dst, 0, 0)[0], 2250);
    EXPECT_EQ(GetPixel(dst, 1, 0)[0], 750);

    // Radius 4 leaves the copy; a one-pixel-wide image keeps its pixel through the horizontal
    // pass.
    Fill(src, 6, 4, [](int x, int y) { return x * 1000 + y * 7; });
    tool.GaussianFiller(src, dst, 4);
    EXPECT_EQ(Samples(dst), Samples(src));
    Raw thin;
    Fill(thin, 1, 3, [](int, int y) { return 1000 * (y + 1); });
    const std::vector<int> before = Samples(thin);
    tool.GaussianFillerHorizon(thin, 1);
    EXPECT_EQ(Samples(thin), before);
    tool.GaussianFillerHorizon(thin, 3);
    EXPECT_EQ(Samples(thin), before);

    // The one-image form blurs in place like the two-image form.
    Fill(src, 9, 9, [](int x, int y) { return (x * 7919 + y * 104729) % 65280; });
    tool.GaussianFiller(src, dst, 3);
    tool.GaussianFiller(src, 3);
    EXPECT_EQ(Samples(src), Samples(dst));
}

TEST(CIBEffectTool, LinearResize) {
    CIBEffectTool tool;
    Raw src, dst;
    Fill(src, 2, 2, [](int x, int y) { return x == 0 ? 1000 + y : 2001 + y; });
    ExpectIBThrow([&] { tool.LinearResize(src, dst, 0, 10); }, 16);
    tool.LinearResize(src, dst, 2, 2);
    EXPECT_EQ(Samples(dst), Samples(src));

    // Enlarging both ways: x = 0, 0.5, 1, 1.5 -> s0, the midpoint, s1, s1; rows likewise.
    tool.LinearResize(src, dst, 4, 4);
    ASSERT_EQ(dst.GetWidth(), 4);
    ASSERT_EQ(dst.GetHeight(), 4);
    EXPECT_EQ(Reds(dst), std::vector<int>({1000, 1500, 2001, 2001,  //
                                           1000, 1500, 2001, 2001,  //
                                           1001, 1501, 2002, 2002,  //
                                           1001, 1501, 2002, 2002}));

    // A reduction: one bilinear pass, the last row and column taken without interpolation.
    // 3 x 1 -> 2 x 1: x = 0 and 1.5 on the only row give s0 and s1.
    Fill(src, 3, 1, [](int x, int) { return x == 0 ? 10 : (x == 1 ? 1001 : 2000); });
    tool.LinearResize(src, dst, 2, 1);
    EXPECT_EQ(Reds(dst), std::vector<int>({10, 1001}));
    Fill(src, 3, 3, [](int x, int y) { return x * 1000 + y * 100; });
    tool.LinearResize(src, dst, 2, 6);
    // sx = 1.5, sy = 0.5: (1, 1) samples x = 1.5, y = 0.5 -> 1500 + 50.
    EXPECT_EQ(GetPixel(dst, 1, 1)[0], 1550);
    EXPECT_EQ(GetPixel(dst, 1, 5)[0], 1200);
}

TEST(CIBEffectTool, LinearResizeDoubleAveragesNeighboursAndCopiesTheLast) {
    CIBEffectTool tool;
    Raw src, dst;
    Fill(src, 2, 2, [](int x, int y) { return (x == 0 ? 100 : 201) + 1000 * y; });
    tool.LinearResizeDouble(src, dst);
    ASSERT_EQ(dst.GetWidth(), 4);
    ASSERT_EQ(dst.GetHeight(), 4);
    EXPECT_EQ(Reds(dst), std::vector<int>({100, 150, 201, 201,      //
                                           600, 650, 701, 701,      //
                                           1100, 1150, 1201, 1201,  //
                                           1100, 1150, 1201, 1201}));
    tool.LinearResizeDouble(src);
    EXPECT_EQ(Samples(src), Samples(dst));
}

TEST(CIBEffectTool, OneImageFormsOnForeignMemoryRefuseANewSize) {
    CIBEffectTool tool;
    std::vector<uint16_t> pixels(4 * 4 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 100);
    const std::vector<uint16_t> original = pixels;
    Raw view;
    view.SetBufferWithoutCopy(pixels.data(), 4, 4, 4 * 6);
    ExpectIBThrow([&] { tool.ResizeFast(view, 2, 2); }, 3);
    ExpectIBThrow([&] { tool.LinearResize(view, 8, 8); }, 3);
    ExpectIBThrow([&] { tool.LinearResizeDouble(view); }, 3);
    view.SetBufferWithoutCopy(pixels.data(), 4, 4, 4 * 6);
    tool.ResizeFast(view, 4, 4);
    EXPECT_EQ(pixels, original);

    std::vector<uint8_t> bytes(16, 9);
    CIBImageY8 mask;
    mask.SetBufferWithoutCopy(bytes.data(), 4, 4, 4);
    ExpectIBThrow([&] { tool.ResizeFast(mask, 2, 2); }, 3);

    // An owned image is re-created at the new size with the two-image form's result.
    Raw owned, expected;
    Fill(owned, 5, 3, [](int x, int y) { return x * 3000 + y * 11; });
    tool.ResizeFast(owned, expected, 3, 7);
    tool.ResizeFast(owned, 3, 7);
    EXPECT_EQ(Samples(owned), Samples(expected));
}

TEST(CIBEffectTool, IsZeroBelowOneHundredThousandth) {
    EXPECT_TRUE(CIBEffectTool::isZero(0.0));
    EXPECT_TRUE(CIBEffectTool::isZero(9.9e-6));
    EXPECT_TRUE(CIBEffectTool::isZero(-9.9e-6));
    EXPECT_FALSE(CIBEffectTool::isZero(1e-5));
    EXPECT_FALSE(CIBEffectTool::isZero(-0.5));
}

}  // namespace

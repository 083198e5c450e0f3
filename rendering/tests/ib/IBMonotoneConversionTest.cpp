// Tests of the monochrome and toned conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Function/IB_Monotone_Conversion.h"
#include "IBPhotoCheck.h"
#include "IBTestUtil.h"
#include "IBToneTestUtil.h"

namespace {

using ib_photo_check::ToneOf;

// A negative angle asks for no tint, so R, G and B must come out equal. The comparison is exact
// because integer division truncates the same way for each channel.
TEST(IBMonotoneConversion, MonochromeWritesTheWeightedLuminance) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 50, 40, 11);
    IB_Monotone_Conversion(&src, &dst, -1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            const uint16_t* s = src.RowPtr(y) + 3 * x;
            const uint16_t* d = dst.RowPtr(y) + 3 * x;
            // (5 R + 9 G + 2 B) / 16 truncated: exact in integers.
            const int expected = (5 * s[0] + 9 * s[1] + 2 * s[2]) / 16;
            ASSERT_EQ(d[0], expected);
            ASSERT_EQ(d[1], expected);
            ASSERT_EQ(d[2], expected);
        }
    }
    // Another negative angle must give the same plain luminance: pure red at 65280 becomes 5 x
    // 65280 / 16 = 20400.
    IBFillUniform(src, 1, 1, 65280, 0, 0);
    IB_Monotone_Conversion(&src, &dst, -90);
    EXPECT_EQ(dst.RowPtr(0)[0], 5 * 65280 / 16);
    EXPECT_EQ(dst.RowPtr(0)[2], 5 * 65280 / 16);
}

// The weights 5 + 9 + 2 add up to 16, so equal channels v give 16 v / 16 = v with nothing lost to
// truncation.
TEST(IBMonotoneConversion, GreyStaysBitForBit) {
    CIBImageRAW8_8 src, dst;
    src.SetColorSpace(CIBImageBase::CS_SRGB);
    src.Create(256, 1);
    for (int x = 0; x < 256; ++x) {
        // Adding x & 7 varies the low byte, so the fraction bits are tested too; x = 9 gives 2295
        // + 1 = 2296. The largest value, 65032, stays below the 65280 limit.
        const uint16_t v = static_cast<uint16_t>(x * 255 + (x & 7));
        for (int c = 0; c < 3; ++c) src.RowPtr(0)[3 * x + c] = v;
    }
    IB_Monotone_Conversion(&src, &dst, -1);
    EXPECT_EQ(IBSamples(dst), IBSamples(src));
}

// The tint adds u to R and v to B and takes (5 u + 2 v) / 9 from G, so the weighted sum 5 R + 9 G
// + 2 B is unchanged and atan2(R - Y, B - Y) gives back the angle.
TEST(IBMonotoneConversion, SepiaKeepsLuminanceAndTintAngle) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 60, 50, 12);
    for (int angle : {147, 507, 30}) {
        SCOPED_TRACE(angle);
        IB_Monotone_Conversion(&src, &dst, angle);
        int checked = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 60; ++x) {
                const uint16_t* s = src.RowPtr(y) + 3 * x;
                const uint16_t* d = dst.RowPtr(y) + 3 * x;
                // A sample held at a limit no longer carries its full tint, so neither the
                // luminance nor the angle would survive; such pixels are left out.
                if (d[0] == 0 || d[1] == 0 || d[2] == 0 || d[0] == 65280 || d[1] == 65280 ||
                    d[2] == 65280) {
                    continue;  // clipped
                }
                ++checked;
                const double before = ToneOf(s[0], s[1], s[2]).luminance;
                const auto after = ToneOf(d[0], d[1], d[2]);
                // Truncation lowers a sample by less than one 8.8 step, hence the luminance by
                // less than 1. The tint strength is at least 10 x 256 steps, so the angle moves
                // far less than half a degree.
                ASSERT_NEAR(after.luminance, before, 1.0);
                ASSERT_NEAR(after.angle, angle % 360, 0.5);
            }
        }
        // Without this count the test would pass even if the clipping check skipped the whole
        // image of 3000 pixels.
        EXPECT_GT(checked, 1000);
    }
}

TEST(IBMonotoneConversion, SepiaOfWhiteBlackAndMidGrey) {
    CIBImageRAW8_8 src, dst;
    IBFillUniform(src, 3, 1, 65280, 65280, 65280);
    for (int c = 0; c < 3; ++c) {
        src.RowPtr(0)[3 + c] = 0;
        src.RowPtr(0)[6 + c] = 32768;
    }
    IB_Monotone_Conversion(&src, &dst, 147);
    // Pi has single precision here. The samples are compared exactly after truncation, so a finer
    // value could shift one by a step.
    const double theta = 147 * 3.1415927410125732 / 180.0;
    auto expect = [&](int x, double lum) {
        const double c = lum * 100.0 / 255.0 + 10.0;
        const double u = std::sin(theta) * c, v = std::cos(theta) * c;
        auto sample = [](double s) { return s <= 0 ? 0 : (s >= 65280 ? 65280 : int(s)); };
        EXPECT_EQ(dst.RowPtr(0)[3 * x], sample((lum + u) * 256));
        EXPECT_EQ(dst.RowPtr(0)[3 * x + 1], sample((lum - (2 * v + 5 * u) / 9) * 256));
        EXPECT_EQ(dst.RowPtr(0)[3 * x + 2], sample((lum + v) * 256));
    };
    expect(0, 255.0);
    expect(1, 0.0);
    expect(2, 128.0);
    EXPECT_EQ(dst.RowPtr(0)[0], 65280);
    // The strength starts at 10 rather than 0, so black is tinted too: R becomes about 5.4 x 256,
    // while G and B fall below zero and are held at 0.
    EXPECT_GT(dst.RowPtr(0)[3], 0);
    EXPECT_EQ(dst.RowPtr(0)[4], 0);
    EXPECT_EQ(dst.RowPtr(0)[5], 0);
    EXPECT_GT(dst.RowPtr(0)[6], 32768);
    EXPECT_LT(dst.RowPtr(0)[7], 32768);
    EXPECT_LT(dst.RowPtr(0)[8], 32768);
    // 507 reduces to 147.
    CIBImageRAW8_8 again;
    IB_Monotone_Conversion(&src, &again, 507);
    EXPECT_EQ(IBSamples(again), IBSamples(dst));
    ExpectIBThrow([&] { IB_Monotone_Conversion(nullptr, &dst, 147); }, 3);
}

// The toned samples of one pixel computed the plain way: the luminance, the strength and the
// two tints (hue factors su and cv) in doubles, each sample truncated and limited to 0 .. 65280.
void PlainTone(const uint16_t* s, double su, double cv, uint16_t* out) {
    // The weights are 5/16, 9/16 and 2/16, which doubles hold exactly; dividing by 256 turns 8.8
    // samples into 8-bit units.
    const double lum = (0.3125 * s[0] + 0.5625 * s[1] + 0.125 * s[2]) / 256.0;
    // The strength grows linearly from 10 at black to 110 at luminance 255.
    const double c = lum * 100.0 / 255.0 + 10.0;
    const double u = su * c, v = cv * c;
    const double values[3] = {(lum + u) * 256, (lum - (2 * v + 5 * u) / 9) * 256, (lum + v) * 256};
    for (int k = 0; k < 3; ++k) {
        // The limit is applied after the cast, while the value is still an int; going straight to
        // uint16_t would lose negative and too large results.
        const int t = static_cast<int>(values[k]);
        out[k] = static_cast<uint16_t>(t < 0 ? 0 : (t > 65280 ? 65280 : t));
    }
}

// One pixel for every weighted sum 5 R + 9 G + 2 B from 0 to 16 x 65535 that a pixel near grey
// can make, on rows of an odd width (so that rows end part-way through a vector), then random
// pixels.
void FillEverySum(CIBImageRAW8_8& image) {
    constexpr int kWidth = 1001;
    std::vector<uint16_t> pixels;
    for (int sum = 0; sum <= 16 * 65535; ++sum) {
        const int q = sum / 16, r = sum % 16;
        // r = 5 a + 2 c with a in 0 .. 1.
        const int a = r % 2, c = (r - 5 * a) / 2;
        // Near both ends an offset would leave the 16-bit range and wrap, so those sums are
        // dropped; sum 1, for example, needs c = -2 at q = 0.
        if (q + a > 65535 || q + c < 0 || q + c > 65535) continue;
        pixels.insert(pixels.end(), {static_cast<uint16_t>(q + a), static_cast<uint16_t>(q),
                                     static_cast<uint16_t>(q + c)});
    }
    uint32_t state = 99;
    for (int i = 0; i < 3 * 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The high half is taken because the low bits of such a generator repeat after short
        // periods. The fixed seed keeps the pixels the same on each run.
        pixels.push_back(static_cast<uint16_t>(state >> 16));
    }
    const int n = static_cast<int>(pixels.size() / 3);
    image.SetColorSpace(CIBImageBase::CS_SRGB);
    image.Create(kWidth, (n + kWidth - 1) / kWidth);
    for (int i = 0; i < kWidth * image.GetHeight(); ++i) {
        // The last row is rarely filled exactly, so its remaining places repeat the final pixel.
        const int from = i < n ? i : n - 1;
        std::copy(&pixels[3 * from], &pixels[3 * from] + 3,
                  image.RowPtr(i / kWidth) + 3 * (i % kWidth));
    }
}

TEST(IBMonotoneConversion, ToningEqualsThePlainFormulaForEveryLuminanceSum) {
    CIBImageRAW8_8 src, dst;
    FillEverySum(src);
    // Tints of either sign on each channel, and the angles where a tint factor is 0.
    for (int angle : {147, 1, 30, 89, 90, 135, 180, 200, 271, 315, 359, 0, -1}) {
        SCOPED_TRACE(angle);
        IB_Monotone_Conversion(&src, &dst, angle);
        CIBImageRAW8_8 inPlace, view;
        // The in-place run works on inPlace because src is still needed, for the expected values
        // and for the next angle.
        src.CopyTo(&inPlace);
        view.SetBufferWithoutCopy(inPlace.GetImagePtr(), inPlace.GetWidth(), inPlace.GetHeight(),
                                  inPlace.GetStride());
        IB_Monotone_Conversion(&view, &inPlace, angle);
        // No tint for a negative angle.
        const double theta = (angle % 360) * 3.1415927410125732 / 180.0;
        // With both factors at 0, PlainTone yields the bare luminance, still limited to 65280, so
        // this also checks the limit on untinted results.
        const double su = angle < 0 ? 0.0 : std::sin(theta), cv = angle < 0 ? 0.0 : std::cos(theta);
        for (int y = 0; y < src.GetHeight(); ++y) {
            for (int x = 0; x < src.GetWidth(); ++x) {
                uint16_t expected[3];
                PlainTone(src.RowPtr(y) + 3 * x, su, cv, expected);
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(dst.RowPtr(y)[3 * x + k], expected[k]) << x << ", " << y;
                    ASSERT_EQ(inPlace.RowPtr(y)[3 * x + k], expected[k]) << x << ", " << y;
                }
            }
        }
    }
}

TEST(IBMonotoneConversion, InPlaceOnOneBuffer) {
    CIBImageRAW8_8 src, copy, view;
    IBFillRandom(src, 20, 10, 13);
    // The separate result is made first, since the in-place call below overwrites the source
    // samples it depends on.
    IB_Monotone_Conversion(&src, &copy, 147);
    // The view and src share one buffer, so a result written over source samples not yet read
    // would show up as a difference from copy.
    view.SetBufferWithoutCopy(src.GetImagePtr(), 20, 10, src.GetStride());
    IB_Monotone_Conversion(&view, &src, 147);
    EXPECT_EQ(IBSamples(src), IBSamples(copy));
}

}  // namespace

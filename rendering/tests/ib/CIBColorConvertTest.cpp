// Tests of CIBColorConvert.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "IBTestUtil.h"
#include "Image/CIBColorConvert.h"
#include "Image/CIBCopyTo.h"
#include "Image/CIBImageClasses.h"

namespace {

using Px = std::array<int, 3>;
constexpr auto kS = CIBImageBase::CS_SRGB;
constexpr auto kA = CIBImageBase::CS_ADOBE_RGB;

// One 8-bit pixel from space `from` into an 8-bit image of space `to`.
Px Convert8(Px in, CIBImageBase::colorSpace_t from, CIBImageBase::colorSpace_t to) {
    // The destination gets a space but no size; CopyTo creates its pixels to match the source.
    CIBImageRAW8_0 src(from), dst(to);
    src.Create(1, 1);
    for (int c = 0; c < 3; ++c) src.GetImagePtr()[c] = static_cast<uint8_t>(in[c]);
    src.CopyTo(&dst);
    const uint8_t* p = dst.GetImagePtr();
    return {p[0], p[1], p[2]};
}

struct ConvCase {
    Px in;
    CIBImageBase::colorSpace_t from, to;
    Px out;
};

TEST(CIB_ConvertColorSpace, EightBitValues) {
    // The two directions are not inverses in 8 bits. Red from sRGB becomes 219, whereas full Adobe
    // RGB red lies outside sRGB and is clamped to 255. Even grey moves by one: 128 becomes 127 one
    // way and 129 the other.
    const ConvCase cases[] = {
        {{255, 0, 0}, kS, kA, {219, 0, 0}},
        {{255, 0, 0}, kA, kS, {255, 1, 0}},
        {{0, 255, 0}, kS, kA, {144, 255, 60}},
        {{0, 255, 0}, kA, kS, {0, 255, 0}},
        {{0, 0, 255}, kS, kA, {0, 0, 250}},
        {{200, 100, 50}, kS, kA, {177, 100, 56}},
        {{200, 100, 50}, kA, kS, {227, 100, 42}},
        {{128, 128, 128}, kS, kA, {127, 127, 127}},
        {{128, 128, 128}, kA, kS, {129, 129, 129}},
        {{0, 0, 0}, kS, kA, {0, 0, 0}},
        {{0, 0, 0}, kA, kS, {0, 0, 0}},
        {{255, 255, 255}, kS, kA, {255, 255, 255}},
        {{255, 255, 255}, kA, kS, {255, 255, 255}},
    };
    for (const ConvCase& c : cases) {
        EXPECT_EQ(Convert8(c.in, c.from, c.to), c.out)
            << c.in[0] << "," << c.in[1] << "," << c.in[2] << " from " << c.from;
    }
}

TEST(CIB_ConvertColorSpace, TablesMatchPerPixelDecoding) {
    // The 8-bit path decodes through a table; the function decodes per call. Every 8-bit
    // grey and primary must agree bit for bit.
    for (int v = 0; v < 256; ++v) {
        for (auto [from, to] : {std::pair{kS, kA}, std::pair{kA, kS}}) {
            // Mixes the channels so that each takes all 256 values over the loop. For v = 40 the
            // pixel is 40, 215, 24, the last being 280 modulo 256.
            double r = v / 255.0, g = (255 - v) / 255.0, b = (v * 7 % 256) / 255.0;
            // Converts in place on values scaled to 0..1, so the results are quantised from the
            // same three variables.
            CIB_ConvertColorSpace(from, to, r, g, b);
            const Px expect = {IBColor::QuantiseClamp<0>(r), IBColor::QuantiseClamp<0>(g),
                               IBColor::QuantiseClamp<0>(b)};
            EXPECT_EQ(Convert8({v, 255 - v, v * 7 % 256}, from, to), expect) << v;
        }
    }
}

TEST(CIB_ConvertColorSpace, WhiteInto88IsNotUniform) {
    // Full white in 8.8 is 255 * 256 = 65280. The converted channels can fall short of it, at
    // worst by 14 units (65266), which is about 0.05 of an 8-bit step. That is why white still
    // rounds to 255 in the 8-bit cases above.
    for (auto [from, to, out] : {std::tuple{kS, kA, Px{65280, 65277, 65280}},
                                 std::tuple{kA, kS, Px{65266, 65280, 65277}}}) {
        CIBImageRAW8_0 src(from);
        CIBImageRAW8_8 dst(to);
        src.Create(1, 1);
        std::fill_n(src.GetImagePtr(), 3, 255);
        src.CopyTo(&dst);
        const uint16_t* p = dst.GetImagePtr();
        EXPECT_EQ((Px{p[0], p[1], p[2]}), out);
    }
    // The fixed-space classes always convert from Adobe RGB to sRGB.
    CIBImageaRAW8_8 a;
    CIBImagesRAW8_8 s;
    a.Create(1, 1);
    std::fill_n(a.GetImagePtr(), 3, 65280);
    a.CopyTo(&s);
    EXPECT_EQ((Px{s.GetImagePtr()[0], s.GetImagePtr()[1], s.GetImagePtr()[2]}),
              (Px{65266, 65280, 65277}));
}

TEST(CIB_ConvertColorSpace, UnsupportedPairsFailAtTheFirstPixelOnly) {
    const std::pair<CIBImageBase::colorSpace_t, CIBImageBase::colorSpace_t> pairs[] = {
        {kS, CIBImageBase::CS_UNSET}, {kA, CIBImageBase::CS_MONO}, {CIBImageBase::CS_UNSET, kS}};
    for (auto [from, to] : pairs) {
        double r = 0.5, g = 0.5, b = 0.5;
        // Code 17 marks a pair of spaces with no conversion, and an unset space on either side
        // counts as such a pair.
        ExpectIBThrow([&] { CIB_ConvertColorSpace(from, to, r, g, b); }, 17);

        CIBImageRAW8_0 src(from);
        CIBImageRGBA8_0 dst(to);
        src.Create(2, 2);
        // The pair is not checked up front; the failure comes from the pixel loop, after the
        // destination has been created.
        ExpectIBThrow([&] { CIB_CopyTo(&src, &dst); }, 17);
        EXPECT_EQ(dst.GetWidth(), 2);  // created before the first pixel
        EXPECT_NE(dst.GetImagePtr(), nullptr);

        CIBImageRAW8_0 empty(from);
        empty.Create(0, 0);
        CIB_CopyTo(&empty, &dst);  // no pixel converted: no failure
    }
    // A source built with a space into a working image built without one.
    CIBImageRAW8_0 src(kS);
    CIBImageRAW8_8 dst;
    src.Create(1, 1);
    // Between different classes the destination does not take over the source's space, so this is
    // a conversion from sRGB to unset.
    ExpectIBThrow([&] { src.CopyTo(&dst); }, 17);
}

TEST(CIB_ConvertColorSpace, NegativeAdobeSamplesGiveZero) {
    // A signed 10.6 source holding Adobe RGB values; negative ones have no real power.
    struct {
        // In 10.6 a unit is 64, so -64 stands for -1 and 8000 for 125 on the 8-bit scale.
        Px in, out;
    } cases[] = {{{-64, 8000, 8000}, {0, 0, 0}},
                 {{8000, -64, 8000}, {0, 0, 0}},
                 {{8000, 8000, -64}, {0, 0, 0}}};
    for (auto& c : cases) {
        CIBImageEXSRGB48 src;
        // Marks the samples as Adobe RGB, so the copy to the sRGB class has to decode and convert
        // them.
        src.SetColorSpace(kA);
        CIBImagesRAW8_0 dst;
        src.Create(1, 1);
        for (int i = 0; i < 3; ++i) src.GetImagePtr()[i] = static_cast<int16_t>(c.in[i]);
        src.CopyTo(&dst);
        const uint8_t* p = dst.GetImagePtr();
        // Raising a negative base to a fractional power gives NaN, which spreads to each output
        // that has a term for that channel and is then quantised to 0. Negative blue leaves green
        // intact, so this case is checked channel by channel.
        if (c.in[2] < 0) {
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[2], 0);
            EXPECT_GT(p[1], 100);  // green has no blue term
        } else {
            EXPECT_EQ((Px{p[0], p[1], p[2]}), c.out);
        }
    }
}

TEST(CIB_ConvertColorSpace, QuantiseHandlesNaNAndRange) {
    // NaN compares false with any bound, so a plain range clamp can let it through, and converting
    // it to an integer is undefined. It has to be turned into 0 explicitly.
    EXPECT_EQ(IBColor::QuantiseClamp<8>(NAN), 0);
    EXPECT_EQ(IBColor::QuantiseClamp<0>(2.0), 255);
    // The template argument is the number of fraction bits: 255 * 64 = 16320.
    EXPECT_EQ(IBColor::QuantiseClamp<6>(1.0), 16320);
    EXPECT_EQ(IBColor::QuantiseClamp<8>(-0.5), 0);
    // Scaling gives 127.5, and the half is rounded up to 128.
    EXPECT_EQ(IBColor::QuantiseClamp<0>(127.5 / 255.0), 128);
}

}  // namespace

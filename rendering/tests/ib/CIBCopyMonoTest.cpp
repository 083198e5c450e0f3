// Tests of CIBCopyMono: luminance and full-range YCbCr in integer arithmetic on constant tables.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "IBTestUtil.h"
#include "Image/CIBCopyMono.h"
#include "Image/CIBImageClasses.h"

namespace {

using Px = std::array<int, 3>;

// Pushes one RGB pixel through both copies and returns the Y, Cb and Cr bytes. The mono result is
// checked against Y here, so each caller also tests that the two conversions agree.
Px ToYcc(Px rgb) {
    CIBImagesRAW8_0 src;
    src.Create(1, 1);
    for (int i = 0; i < 3; ++i) src.GetImagePtr()[i] = static_cast<uint8_t>(rgb[i]);
    CIBImageYCC24 ycc;
    src.CopyTo(&ycc);
    CIBImageY8 mono;
    src.CopyTo(&mono);
    EXPECT_EQ(mono.GetImagePtr()[0], ycc.GetImagePtr()[0]);  // same luminance
    const uint8_t* p = ycc.GetImagePtr();
    return {p[0], p[1], p[2]};
}

Px ToRgb(Px ycc) {
    CIBImageYCC24 src;
    src.Create(1, 1);
    for (int i = 0; i < 3; ++i) src.GetImagePtr()[i] = static_cast<uint8_t>(ycc[i]);
    CIBImagesRAW8_0 dst;
    src.CopyTo(&dst);
    const uint8_t* p = dst.GetImagePtr();
    return {p[0], p[1], p[2]};
}

TEST(CIB_CopyRGBToYCC, ValuesAndRoundTrips) {
    const struct {
        // `back` is kept apart from `rgb` because rounding loses a little. Red becomes Y 76, Cb
        // 84, Cr 255, and 76 + 1.402 * 127 gives 254, not 255.
        Px rgb, ycc, back;
    } cases[] = {
        {{255, 255, 255}, {255, 128, 128}, {255, 255, 255}},
        {{0, 0, 0}, {0, 128, 128}, {0, 0, 0}},
        {{255, 0, 0}, {76, 84, 255}, {254, 0, 0}},
        {{0, 255, 0}, {149, 43, 21}, {0, 254, 0}},
        {{0, 0, 255}, {29, 255, 107}, {0, 0, 254}},
        {{100, 150, 200}, {140, 161, 98}, {97, 150, 198}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToYcc(c.rgb), c.ycc) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        EXPECT_EQ(ToRgb(c.ycc), c.back);
    }
    // Greys must survive exactly in both directions: Y equals the grey value and both chroma bytes
    // stay at the neutral 128.
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(ToYcc({v, v, v}), (Px{v, 128, 128}));
        EXPECT_EQ(ToRgb({v, 128, 128}), (Px{v, v, v}));
    }
    // Yellow's Cb is 128 - 127.5 = 0.5 and must come out as 0. Blue's is 255.5 and must come out
    // as 255, since rounding it up would give 256, which a byte can't hold.
    EXPECT_EQ(ToYcc({255, 255, 0})[1], 0);  // both ends of chroma, no clamping
    EXPECT_EQ(ToYcc({0, 0, 255})[1], 255);
}

TEST(CIB_CopyYCCToRGB, ClampsBothWays) {
    // Here R is 1.402 * 127 = 178, while G falls to about -91 and is clamped to 0.
    EXPECT_EQ(ToRgb({0, 128, 255}), (Px{178, 0, 0}));
    // G comes to about 390 and is clamped to 255; R and B stay in range at 75 and 28.
    EXPECT_EQ(ToRgb({255, 0, 0}), (Px{75, 255, 28}));
}

TEST(CIB_CopyToMono, EverySourceLayout) {
    // The same picture (top row red, bottom row blue) in each source class.
    const Px top = {255, 0, 0}, bottom = {0, 0, 255};
    auto check = [&](auto& src) {
        using S = std::remove_reference_t<decltype(src)>;
        src.Create(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const Px& c = y == 0 ? top : bottom;
                auto* p = src.RowPtr(y) + x * S::kChannels;
                // Scales a byte to the sample format: 1 for 8.0 samples, 256 for 8.8, where 255 is
                // stored as 65280.
                const int unit = 1 << S::kFracBits;
                p[S::kPosR] = static_cast<typename S::sample_type>(c[0] * unit);
                p[S::kPosG] = static_cast<typename S::sample_type>(c[1] * unit);
                p[S::kPosB] = static_cast<typename S::sample_type>(c[2] * unit);
            }
        CIBImageY8 mono;
        src.CopyTo(&mono);
        EXPECT_EQ(mono.GetImagePtr()[0], 76) << typeid(S).name();
        // Index 3 is the bottom right pixel of the 2 x 2 result, so a copy that ignored a
        // bottom-up source would give 76 here.
        EXPECT_EQ(mono.GetImagePtr()[3], 29);
        CIBImageYCC24 ycc;
        src.CopyTo(&ycc);
        EXPECT_EQ(ycc.GetImagePtr()[1], 84);
        EXPECT_EQ(ycc.GetImagePtr()[9 + 1], 255);
        EXPECT_EQ(ycc.GetColorSpace(), CIBImageBase::CS_SRGB);
    };
    CIBImagesRAW8_0 raw;
    CIBImagesDIB8_0 dib;
    CIBImagesRGBA8_0 rgba;
    CIBImagesBGRA8_0 bgra;
    CIBImageaRAW8_8 adobe;
    check(raw);
    check(dib);
    check(rgba);
    check(bgra);
    check(adobe);
    // Above full scale an 8.8 sample still indexes entry 255.
    adobe.Create(1, 1);
    // Rounding this sample would give (65535 + 128) >> 8 = 256, one past the last entry for a
    // byte.
    std::fill_n(adobe.GetImagePtr(), 3, 65535);
    CIBImageY8 mono;
    adobe.CopyTo(&mono);
    EXPECT_EQ(mono.GetImagePtr()[0], 255);
}

TEST(CIB_CopyToMono, SizeAndWrappedDestination) {
    CIBImagesRAW8_0 src;
    // An empty source is not an error: the 4 x 4 destination takes over the width of 0.
    src.Create(0, 0);
    CIBImageY8 mono;
    mono.Create(4, 4);
    src.CopyTo(&mono);
    EXPECT_EQ(mono.GetWidth(), 0);

    src.Create(3, 3);
    std::vector<uint8_t> mem(16, 0x99);
    // Wrapped memory keeps its 4 x 4 size, so a 3 x 3 copy is refused with code 3 before a byte is
    // written.
    mono.SetBufferWithoutCopy(mem.data(), 4, 4, 4);
    ExpectIBThrow([&] { src.CopyTo(&mono); }, 3);
    EXPECT_EQ(mem, std::vector<uint8_t>(16, 0x99));
}

}  // namespace

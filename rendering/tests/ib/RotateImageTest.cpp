// Tests of RotateImage.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "IBTestPixels.h"
#include "IBTestUtil.h"
#include "Image/CIBImageClasses.h"
#include "Image/RotateImage.h"

namespace {

// Pixel (x, y) holds (x + 1, y + 1, 9), so black (0, 0, 0) marks uncovered positions.
template <class Img>
void Fill(Img& img, int w, int h) {
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(img, x, y, {x + 1, y + 1, 9});
}

TEST(CIB_RotateImage, ExactTurns) {
    CIBImagesRAW8_0 src;
    Fill(src, 3, 2);
    // Quarter turns swap width and height. Whole turns drop out first, so 450 acts as 90 and -450
    // as -90, and an angle within 0.001 degree of an exact turn counts as that turn. Rows of two
    // pixels leave the third entry empty.
    const struct {
        double angle;
        int w, h;
        Px firstRow[3];
    } cases[] = {
        // A quarter turn clockwise: the first row is the first column read bottom-up.
        {90, 2, 3, {{1, 2, 9}, {1, 1, 9}, {}}},
        {90.0005, 2, 3, {{1, 2, 9}, {1, 1, 9}, {}}},
        {89.9995, 2, 3, {{1, 2, 9}, {1, 1, 9}, {}}},
        {450, 2, 3, {{1, 2, 9}, {1, 1, 9}, {}}},
        {-90, 2, 3, {{3, 1, 9}, {3, 2, 9}, {}}},
        {270, 2, 3, {{3, 1, 9}, {3, 2, 9}, {}}},
        {-450, 2, 3, {{3, 1, 9}, {3, 2, 9}, {}}},
        {180, 3, 2, {{3, 2, 9}, {2, 2, 9}, {1, 2, 9}}},
        {-180, 3, 2, {{3, 2, 9}, {2, 2, 9}, {1, 2, 9}}},
        {360, 3, 2, {{1, 1, 9}, {2, 1, 9}, {3, 1, 9}}},
        {-720, 3, 2, {{1, 1, 9}, {2, 1, 9}, {3, 1, 9}}},
        // Within 0.001 degree of no turn at all: an exact copy, not a one-pixel shift.
        {0.0005, 3, 2, {{1, 1, 9}, {2, 1, 9}, {3, 1, 9}}},
        {-0.0005, 3, 2, {{1, 1, 9}, {2, 1, 9}, {3, 1, 9}}},
    };
    for (const auto& c : cases) {
        CIBImagesRAW8_0 dst;
        src.Rotation(&dst, c.angle);
        ASSERT_EQ(dst.GetWidth(), c.w) << c.angle;
        ASSERT_EQ(dst.GetHeight(), c.h) << c.angle;
        // Only the first c.w entries are compared, so the empty third one is never read.
        for (int j = 0; j < c.w; ++j) EXPECT_EQ(GetPixel(dst, j, 0), c.firstRow[j]) << c.angle;
    }
}

TEST(CIB_RotateImage, ExactTurnsOfABottomUpImage) {
    CIBImageDIB8_0 src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB);
    Fill(src, 3, 2);
    src.Rotation(&dst, 90);
    EXPECT_EQ(GetPixel(dst, 0, 0), (Px{1, 2, 9}));
    // The last pixel of the turned picture is the source's top right corner, (2, 0). Coordinates
    // count from the top, so the result matches that of a top-down image.
    EXPECT_EQ(GetPixel(dst, 1, 2), (Px{3, 1, 9}));
}

TEST(CIB_RotateImage, GeneralAnglesInEveryQuadrant) {
    CIBImagesRAW8_0 src;
    Fill(src, 100, 50);
    // The last two angles are 0.002 degree from a quarter turn, just outside the tolerance, so
    // they take the general path.
    for (double angle : {45.0, -45.0, 135.0, -135.0, 30.0, -100.0, 170.0, 190.0, 90.002, 89.998}) {
        SCOPED_TRACE(angle);
        CIBImagesRAW8_0 dst;
        src.Rotation(&dst, angle);
        // Using the same reduction as the rotation keeps the sizes below equal; a tiny difference
        // in the angle could otherwise change a truncated value by one.
        const double rho = M_PI * IBRotate::ReduceAngle(angle) / 180;
        // The destination is the bounding box of the turned picture, truncated: at 45 degrees,
        // 0.7071 x 50 + 0.7071 x 100 = 106.07 gives 106.
        const int w =
            static_cast<int>(std::fabs(std::sin(rho) * 50) + std::fabs(std::cos(rho) * 100));
        const int h =
            static_cast<int>(std::fabs(std::cos(rho) * 50) + std::fabs(std::sin(rho) * 100));
        ASSERT_EQ(dst.GetWidth(), w);
        ASSERT_EQ(dst.GetHeight(), h);
        // The picture's centre lands on the destination's centre...
        const Px centre = GetPixel(dst, w / 2, h / 2);
        // The source centre (50, 25) holds (51, 26). The margin of 2 allows for truncated
        // coordinates.
        EXPECT_NEAR(centre[0], 51, 2);
        EXPECT_NEAR(centre[1], 26, 2);
        // ...and a point right of the centre moves clockwise with the angle.
        const double dx = 30 * std::cos(rho), dy = 30 * std::sin(rho);
        // Rows grow downwards, so a positive sine moves the point down, which is clockwise. It
        // comes from source pixel (80, 25), which holds (81, 26).
        const Px p = GetPixel(dst, static_cast<int>(w / 2.0 + dx), static_cast<int>(h / 2.0 + dy));
        EXPECT_NEAR(p[0], 81, 2);
        EXPECT_NEAR(p[1], 26, 2);
    }
    CIBImagesRAW8_0 dst;
    src.Rotation(&dst, 45);
    EXPECT_EQ(dst.GetWidth(), 106);
    EXPECT_EQ(dst.GetHeight(), 106);
    // The turned picture does not reach the corners of its bounding box, and uncovered positions
    // are black.
    for (auto [x, y] : {std::pair{0, 0}, {105, 0}, {0, 105}, {105, 105}}) {
        EXPECT_EQ(GetPixel(dst, x, y), (Px{0, 0, 0}));
    }
    // 190 is the same turn as -170.
    CIBImagesRAW8_0 a, b;
    src.Rotation(&a, 190);
    src.Rotation(&b, -170);
    EXPECT_EQ(0, memcmp(a.GetImagePtr(), b.GetImagePtr(), a.GetImageBufSize()));
}

TEST(CIB_RotateImage, FourthByteUntouchedAndBadAnglesRefused) {
    CIBImageRGBA8_0 src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB);
    Fill(src, 4, 4);
    std::vector<uint8_t> mem(4 * 4 * 4, 0xee);
    // A half turn keeps the size at 4 x 4, so the borrowed buffer fits the result exactly.
    dst.SetBufferWithoutCopy(mem.data(), 4, 4, 16);
    src.Rotation(&dst, 180);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(mem[4 * i + 3], 0xee);
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        ExpectIBThrow([&] { src.Rotation(&dst, bad); }, 3);
    }
    ExpectIBThrow([&] { src.Rotation(&src, 30); }, 3);
    CIBImageRGBA8_0 alias(CIBImageBase::CS_SRGB);  // another image on the source's memory
    alias.SetBufferWithoutCopy(src.GetImagePtr(), 4, 4, 16);
    // A half turn over shared memory would overwrite pixels before they are read, so it is
    // refused.
    ExpectIBThrow([&] { src.Rotation(&alias, 180); }, 3);
    src.Rotation(&alias, 0);  // the copy onto the same memory changes nothing
}

}  // namespace

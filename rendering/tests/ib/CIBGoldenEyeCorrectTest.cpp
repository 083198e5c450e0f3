// Tests of golden-eye correction on a synthetic flash-lit pupil.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Function/RedEye/CIBRedEyeCorrect.h"
#include "IBTestPixels.h"
#include "IBTestUtil.h"

// Golden-eye correction of a rectangle drawn around a synthetic flash-lit pupil.
namespace {

using Image = CIBImageRAW8_8;

constexpr int kSide = 64;
constexpr int kCx = 32, kCy = 32;         // the pupil's centre
constexpr double kPupilRadius = 7.0;      // inside the rectangle's own ellipse (radius 7.5)
constexpr double kWidePupilRadius = 9.0;  // past the rectangle, inside the corrected ellipse
// The rectangle around the pupil, corners inclusive: 15 x 15 pixels, so the corrected ellipse
// has semi-axes 1.5 x 7.5 = 11.25 and the rectangle's own ellipse a radius of 7.5.
const CIBRect kRect{25, 25, 39, 39};
// A white catch-light already in the pupil, inside the rectangle's own ellipse.
constexpr int kLightX = 29, kLightY = 30;

// 8-bit R, G, B as 8.8 samples, with low bits that a rewrite as 8-bit values would lose.
Px Skin() {
    return {190 * 256 + 37, 160 * 256 + 37, 140 * 256 + 37};
}
Px S(int r, int g, int b) {
    return {r * 256, g * 256, b * 256};
}

struct Eye {
    explicit Eye(Px pupil, Px background = Skin(), double radius = kPupilRadius) {
        image.Create(kSide, kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const bool inPupil = std::hypot(x - kCx, y - kCy) <= radius;
                SetPixel(image, x, y, inPupil ? pupil : background);
            }
        }
        SetPixel(image, kLightX, kLightY, S(250, 250, 250));
    }
    Px At(int x, int y) const { return GetPixel(image, x, y); }
    Image image{CIBImageBase::CS_SRGB};
};

double Luma(const Px& p) {
    return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 256.0;
}
// The largest distance of a channel from the pixel's luma: 0 for a neutral grey.
double Chroma(const Px& p) {
    const double y = Luma(p);
    double most = 0;
    for (const int v : p) most = std::max(most, std::abs(v / 256.0 - y));
    return most;
}

bool InRect(int x, int y) {
    return x >= kRect.x1 && x <= kRect.x2 && y >= kRect.y1 && y <= kRect.y2;
}

TEST(CIBGoldenEyeCorrect, RedAndGoldenPupilsAreDarkenedAndNeutralisedWithACatchLight) {
    const struct {
        const char* what;
        Px pupil;
    } cases[] = {{"red", S(210, 40, 50)}, {"golden", S(235, 185, 70)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Eye eye(c.pupil);
        const Eye before(c.pupil);
        CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(&eye.image, &eye.image, &kRect);

        // The pupil around the centre (outside the painted catch-light) is dark and grey.
        for (const auto& [x, y] :
             {std::pair{kCx + 3, kCy}, std::pair{kCx, kCy - 3}, std::pair{kCx - 2, kCy + 2}}) {
            const Px p = eye.At(x, y);
            EXPECT_LT(Luma(p), 0.4 * Luma(c.pupil)) << x << "," << y;
            EXPECT_LT(Chroma(p), 0.2 * Chroma(c.pupil)) << x << "," << y;
        }
        // Darkening fades toward the ellipse's edge.
        EXPECT_GT(Luma(eye.At(kCx + 7, kCy)), Luma(eye.At(kCx + 3, kCy)));
        // The painted catch-light: the centre pixel a neutral 235 (Y 235, Cb = Cr = 128).
        EXPECT_EQ(eye.At(kCx, kCy), S(235, 235, 235));
        // The catch-light the photo had is no red: it stays as it was.
        EXPECT_EQ(eye.At(kLightX, kLightY), S(250, 250, 250));
        // Nothing outside the rectangle changes, to the last bit of the samples.
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                if (!InRect(x, y)) {
                    ASSERT_EQ(eye.At(x, y), before.At(x, y)) << x << "," << y;
                }
            }
        }
    }
}

TEST(CIBGoldenEyeCorrect, OnePupilPixelFollowsTheWorkedFormula) {
    // A pupil wider than the rectangle, so that the rectangle's own ellipse is all pupil.
    Eye eye(S(210, 40, 50), Skin(), kWidePupilRadius);
    const Eye before(S(210, 40, 50), Skin(), kWidePupilRadius);
    CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(&eye.image, &eye.image, &kRect);
    // The pixel 3 to the right of the centre, by hand. Red excess r - (g + b) / 2 = 165, the
    // pupil's strongest: red share 1. Radius^2 = (3 / 11.25)^2, so k = 1 - 0.0711 = 0.9289.
    // Y = 0.299 * 210 + 0.587 * 40 + 0.114 * 50 = 91.97; Cb = 128 - 0.1687 * 210 - 0.3312 * 40
    // + 0.5 * 50 = 104.32; Cr = 128 + 105 - 16.748 - 4.065 = 212.187. The rectangle's own
    // ellipse (distance <= 7.5 from the centre) holds 177 pixels: 176 of the pupil and the white
    // catch-light (Y 250), mean luma (176 * 91.97 + 250) / 177 = 92.863; the target is a quarter
    // of it, 23.216.
    const double k = 1.0 - (3.0 / 11.25) * (3.0 / 11.25);
    const double y = 91.97 - k * (91.97 - 0.25 * (176 * 91.97 + 250) / 177);
    const double cb = 128 + (1 - k) * (104.32 - 128);
    const double cr = 128 + (1 - k) * (212.187 - 128);
    const double rgb[3] = {y + 1.401978 * (cr - 128),
                           y - 0.34412 * (cb - 128) - 0.71411 * (cr - 128),
                           y + 1.771973 * (cb - 128)};
    const Px p = eye.At(kCx + 3, kCy);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[i] % 256, 0) << i;  // written as 8-bit values
        EXPECT_NEAR(p[i] / 256.0, rgb[i], 1.0) << i;
    }
    // The pupil past the rectangle is corrected too, within the ellipse (9 / 11.25 from the
    // centre); beyond the ellipse nothing changes.
    EXPECT_LT(Luma(eye.At(kCx, kCy - 9)), 0.8 * Luma(S(210, 40, 50)));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (std::hypot(x - kCx, y - kCy) > 11.25) {
                ASSERT_EQ(eye.At(x, y), before.At(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(CIBGoldenEyeCorrect, ASmallEyeGetsTheFixedCatchLightPattern) {
    // 5 x 5 pixels: semi-axes 3.75, below 8.
    Eye eye(S(210, 40, 50));
    const CIBRect small{30, 30, 34, 34};
    CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(&eye.image, &eye.image, &small);
    EXPECT_EQ(eye.At(32, 32), S(235, 235, 235));
    for (const auto& [x, y] :
         {std::pair{31, 32}, std::pair{33, 32}, std::pair{32, 31}, std::pair{32, 33}})
        EXPECT_EQ(eye.At(x, y), S(170, 170, 170)) << x << "," << y;
    const Px diagonal = eye.At(31, 31);
    EXPECT_LT(Luma(diagonal), 0.5 * Luma(S(210, 40, 50)));
    EXPECT_LT(Chroma(diagonal), 0.2 * Chroma(S(210, 40, 50)));
    // Beyond the ellipse of 1.5 times the rectangle nothing changes.
    EXPECT_EQ(eye.At(32, 27), S(210, 40, 50));
}

TEST(CIBGoldenEyeCorrect, ASeparateDestinationGetsOnlyTheCorrectedPixels) {
    Eye source(S(210, 40, 50));
    Eye inPlace(S(210, 40, 50));
    Image dst{CIBImageBase::CS_SRGB};
    dst.Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) SetPixel(dst, x, y, S(1, 2, 3));
    CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(&source.image, &dst, &kRect);
    CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(&inPlace.image, &inPlace.image, &kRect);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool changed = inPlace.At(x, y) != source.At(x, y);
            EXPECT_EQ(GetPixel(dst, x, y), changed ? inPlace.At(x, y) : S(1, 2, 3))
                << x << "," << y;
        }
    }
    // The source is only read.
    EXPECT_EQ(source.At(kCx, kCy), S(210, 40, 50));
}

TEST(CIBGoldenEyeCorrect, NoRedExcessIsCodeSixteen) {
    for (const Px& pupil : {S(128, 128, 128), S(40, 60, 200), S(30, 200, 30)}) {
        Eye eye(pupil, pupil);
        SCOPED_TRACE(::testing::Message() << pupil[0] / 256 << "," << pupil[1] / 256);
        ExpectIBThrow(
            [&] {
                CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(&eye.image, &eye.image,
                                                                       &kRect);
            },
            16);
    }
}

TEST(CIBGoldenEyeCorrect, AnEllipseOutsideTheImageAndMissingArgumentsAreCodeThree) {
    Eye eye(S(210, 40, 50));
    Image* im = &eye.image;
    Image other{CIBImageBase::CS_SRGB};
    other.Create(kSide, kSide - 1);
    // A 9-pixel side gives semi-axes of 6.75: a centre closer than that to an edge reaches out.
    const struct {
        const char* what;
        CIBRect rect;
    } outside[] = {
        {"left", {2, 20, 10, 28}},     // centre 6, 6 - 6.75 < 0
        {"top", {20, 2, 28, 10}},      //
        {"right", {54, 20, 62, 28}},   // centre 58, 58 + 6.75 > 63
        {"bottom", {20, 54, 28, 62}},  //
        {"beyond the image", {70, 70, 78, 78}},
        {"negative", {-8, 20, 0, 28}},
        {"inverted", {28, 20, 20, 28}},
    };
    for (const auto& c : outside) {
        SCOPED_TRACE(c.what);
        ExpectIBThrow(
            [&] { CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(im, im, &c.rect); }, 3);
    }
    // Just inside: centre 7, 7 - 6.75 >= 0; centre 56, 56 + 6.75 <= 63.
    for (const CIBRect& inside : {CIBRect{3, 20, 11, 28}, CIBRect{52, 52, 60, 60}}) {
        EXPECT_NO_THROW(CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(im, im, &inside));
    }
    const struct {
        const char* what;
        std::function<void()> call;
    } missing[] = {
        {"no source",
         [&] { CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(nullptr, im, &kRect); }},
        {"no destination",
         [&] { CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(im, nullptr, &kRect); }},
        {"no rectangle",
         [&] { CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(im, im, nullptr); }},
        {"sizes differ",
         [&] { CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(im, &other, &kRect); }},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.what);
        ExpectIBThrow(c.call, 3);
    }
}

}  // namespace

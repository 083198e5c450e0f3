// Tests of the picture effects on real photos, measured with plain statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Function/Effect/CIBFishEye.h"
#include "Function/Effect/CIBMiniature.h"
#include "Function/Effect/CIBPinhole.h"
#include "Function/Effect/CIBSoftFocus.h"
#include "IBPhotoCheck.h"

// The picture effects on real photos, measured with plain statistics.
namespace {

namespace pc = ib_photo_check;
using Raw = CIBImageRAW8_8;

TEST(CIBEffectPhoto, SoftFocusHalvesTheDetailAndKeepsTheColours) {
    Raw src, dst;
    ASSERT_TRUE(pc::Load("chelsea.png", src));
    pc::Copy(src, dst);
    CIBSoftFocus().softFocus(&src, &dst, 5);
    ASSERT_EQ(dst.GetWidth(), src.GetWidth());
    ASSERT_EQ(dst.GetHeight(), src.GetHeight());
    EXPECT_LT(pc::MeanAbsLaplacian(dst), 0.5 * pc::MeanAbsLaplacian(src));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pc::ChannelMean(dst, c), pc::ChannelMean(src, c),
                    0.01 * pc::ChannelMean(src, c))
            << c;
    }
}

// Mean luma of the four corner squares over that of the centre square.
double CornerToCentre(const Raw& image) {
    const int w = image.GetWidth(), h = image.GetHeight(), s = 40;
    const double corners =
        (pc::MeanLumaOf(image, 0, 0, s, s) + pc::MeanLumaOf(image, w - s, 0, w, s) +
         pc::MeanLumaOf(image, 0, h - s, s, h) + pc::MeanLumaOf(image, w - s, h - s, w, h)) /
        4;
    return corners /
           pc::MeanLumaOf(image, w / 2 - s / 2, h / 2 - s / 2, w / 2 + s / 2, h / 2 + s / 2);
}

TEST(CIBEffectPhoto, PinholeDarkensTheCornersMoreAtHigherLevelsAndDrainsTheColour) {
    Raw src;
    ASSERT_TRUE(pc::Load("coffee.png", src));
    double ratio[2] = {0, 0};
    const int levels[2] = {2, 10};
    for (int i = 0; i < 2; ++i) {
        Raw in, dst, work;
        pc::Copy(src, in);
        pc::Copy(src, dst);
        CIBPinhole().pinholeFAST(&in, &dst, levels[i], work);
        ratio[i] = CornerToCentre(dst);
        EXPECT_LT(pc::MeanSaturation(dst), pc::MeanSaturation(src)) << levels[i];
    }
    EXPECT_LT(ratio[0], CornerToCentre(src));
    EXPECT_LT(ratio[1], ratio[0]);
}

// Bilinear sample of one channel at (x, y) in 8-bit units, independent of the engine.
double Sample(const Raw& image, double x, double y, int c) {
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, image.GetWidth() - 1);
    const int y1 = std::min(y0 + 1, image.GetHeight() - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy) { return image.RowPtr(yy)[3 * xx + c] / 256.0; };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

// Mean difference (8-bit units) between the output's central patch and the source's central
// patch magnified `m` times by bilinear sampling.
double PatchDifference(const Raw& out, const Raw& src, int cx, int cy, double m) {
    double sum = 0;
    int n = 0;
    for (int y = cy - 20; y <= cy + 20; ++y) {
        for (int x = cx - 20; x <= cx + 20; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double v = out.RowPtr(y)[3 * x + c] / 256.0;
                sum += std::fabs(v - Sample(src, cx + (x - cx) / m, cy + (y - cy) / m, c));
                ++n;
            }
        }
    }
    return sum / n;
}

TEST(CIBEffectPhoto, FishEyeMagnifiesTheCentreAbout144Times) {
    Raw src, dst;
    ASSERT_TRUE(pc::Load("coffee.png", src));
    pc::Copy(src, dst);
    const int cx = src.GetWidth() / 2, cy = src.GetHeight() / 2;
    CIBPoint centre{cx, cy};
    CIBFishEye().fishEye(&src, &dst, 1, centre);
    // Near the centre the source is shown at (8150 / 8192) x (5700 / 8192), 1 / 1.4446; the
    // first scaling's whole-pixel steps leave up to 0.7 pixels of jitter.
    const double magnified = PatchDifference(dst, src, cx, cy, 1.4446);
    EXPECT_LT(magnified, 0.25 * PatchDifference(dst, src, cx, cy, 1.0));
    EXPECT_LT(magnified, PatchDifference(dst, src, cx, cy, 1.25));
    EXPECT_LT(magnified, PatchDifference(dst, src, cx, cy, 1.65));
}

TEST(CIBEffectPhoto, MiniatureKeepsTheBandSharpAndBlursTheTop) {
    Raw src, original, dst;
    ASSERT_TRUE(pc::Load("coffee.png", src));
    pc::Copy(src, original);
    pc::Copy(src, dst);
    const int row = src.GetHeight() / 2, level = 2;
    CIBMiniature().miniature(&src, &dst, row, level, 0);
    const int half = static_cast<int>(src.GetHeight() * 0.042666666666666665 * 0.5);
    EXPECT_GE(pc::MeanAbsLaplacianRows(dst, row - half, row + half + 1),
              pc::MeanAbsLaplacianRows(original, row - half, row + half + 1));
    EXPECT_LT(pc::MeanAbsLaplacianRows(dst, 0, 20),
              0.5 * pc::MeanAbsLaplacianRows(original, 0, 20));
}

}  // namespace

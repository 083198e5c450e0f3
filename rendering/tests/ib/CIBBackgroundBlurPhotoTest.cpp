// Tests of the background blur on a real photo with an elliptical object mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Function/Effect/CIBBackgroundBlur.h"
#include "Function/Effect/CIBEffectTool.h"
#include "IBPhotoCheck.h"

// The background blur on a real photo with an elliptical object mask around the cat's head.
namespace {

namespace pc = ib_photo_check;
using Raw = CIBImageRAW8_8;

// The head's ellipse in chelsea.png (451 x 300): (x - 215)^2 / 160^2 + (y - 150)^2 / 175^2.
double Ellipse(int x, int y) {
    const double dx = (x - 215) / 160.0, dy = (y - 150) / 175.0;
    return dx * dx + dy * dy;
}

// The colour distance (8-bit units) between the means of two sets.
double MeanColourDistance(const Raw& a, const pc::PixelSet& inA, const Raw& b,
                          const pc::PixelSet& inB) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        const double d = pc::ChannelMeanOf(a, inA, c) - pc::ChannelMeanOf(b, inB, c);
        sum += d * d;
    }
    return std::sqrt(sum);
}

TEST(CIBBackgroundBlurPhoto, ObjectStaysSharpBackgroundBlursWithoutAHalo) {
    Raw src, dst;
    ASSERT_TRUE(pc::Load("chelsea.png", src));
    const int w = src.GetWidth(), h = src.GetHeight();
    CIBImageY8 mask;
    mask.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) mask.RowPtr(y)[x] = Ellipse(x, y) <= 1.0 ? 255 : 0;
    }
    const int level = 5;
    CIBBackgroundBlur().backgroundBlur(&src, &dst, level, mask);
    ASSERT_EQ(dst.GetWidth(), w);
    ASSERT_EQ(dst.GetHeight(), h);
    pc::WriteJpeg(pc::ArtifactPath("background-blur", "before"), src);
    pc::WriteJpeg(pc::ArtifactPath("background-blur", "after"), dst);

    const pc::PixelSet interior = [](int x, int y) { return Ellipse(x, y) <= 0.9; };
    const pc::PixelSet background = [](int x, int y) { return Ellipse(x, y) >= 1.15; };
    const pc::PixelSet band = [](int x, int y) {
        const double e = Ellipse(x, y);
        return e > 1.01 && e < 1.05;
    };

    int changed = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!interior(x, y)) continue;
            for (int c = 0; c < 3; ++c)
                changed += src.RowPtr(y)[3 * x + c] != dst.RowPtr(y)[3 * x + c];
        }
    }
    EXPECT_EQ(changed, 0);

    EXPECT_LT(pc::MeanAbsLaplacian(dst, background), 0.5 * pc::MeanAbsLaplacian(src, background));

    // The same strength of blur without the mask: shrunk to the size at which the effect
    // blurs, blurred and grown back.
    CIBEffectTool tool;
    Raw plain;
    int ww = 0, wh = 0, bw = 0, bh = 0;
    CIBBackgroundBlur::WorkingSize(w, h, ww, wh);
    CIBBackgroundBlur::BlurSize(ww, wh, level, bw, bh);
    tool.ResizeFast(src, plain, bw, bh);
    tool.GaussianFiller(plain, 1);
    tool.ResizeFast(plain, w, h);
    pc::WriteJpeg(pc::ArtifactPath("background-blur", "unmasked"), plain);

    const double ours = MeanColourDistance(dst, band, src, interior);
    const double unmasked = MeanColourDistance(plain, band, src, interior);
    EXPECT_GT(ours, unmasked) << "the band took the object's colour";
}

}  // namespace

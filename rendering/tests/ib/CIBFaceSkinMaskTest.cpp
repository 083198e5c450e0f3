// Tests of the face skin colour model and skin mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Function/CFaceColorAverage.h"
#include "IBFaceTestUtil.h"
#include "Image/CIBImageClasses.h"

namespace {

using Image = CIBImageRAW8_8;

void Fill(Image& img, int w, int h, const std::function<void(int, int, int*)>& rgb8) {
    img.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int c[3];
            rgb8(x, y, c);
            for (int i = 0; i < 3; ++i) img.RowPtr(y)[3 * x + i] = static_cast<uint16_t>(c[i] << 8);
        }
    }
}

void MakeMask(Image& img, const CIBFacePosition& face, CIBImageY8& mask) {
    mask.Create(img.GetWidth(), img.GetHeight());
    mask.Clear();
    const CFaceColorAverage model(&img, &face);
    SetFaceMask(&img, &face, &model, mask, false);
}

TEST(CFaceColorAverage, SkinColourNeedsAValueOf56) {
    EXPECT_TRUE(IB_IsSkinColor(IB_SkinTerms(56, 56, 56)));
    EXPECT_FALSE(IB_IsSkinColor(IB_SkinTerms(55, 55, 55)));
    const IBSkinTerms grey = IB_SkinTerms(56, 56, 56);
    EXPECT_EQ(grey.rotatedHue, 180);
    EXPECT_EQ(grey.saturation, 0);
    // A pure blue: hue 240, turned to 60, outside every range.
    EXPECT_FALSE(IB_IsSkinColor(IB_SkinTerms(0, 0, 200)));
    // Hue of (200, 120, 90): 120*60/110 - 90*60/110 = 65 - 49 = 16, turned 196; S = 140.
    const IBSkinTerms skin = IB_SkinTerms(200, 120, 90);
    EXPECT_EQ(skin.rotatedHue, 196);
    EXPECT_EQ(skin.saturation, 140);
    EXPECT_TRUE(IB_IsSkinColor(skin));
}

TEST(CFaceColorAverage, SkinTablesPassThroughTheirAnchors) {
    const int s[] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};
    const int mn[] = {81,  91,  97,  105, 127, 139, 147, 150, 153,
                      162, 179, 181, 182, 180, 174, 168, 169};
    const int mx[] = {240, 248, 246, 236, 230, 228, 228, 230, 232,
                      232, 233, 233, 232, 229, 227, 227, 225};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(g_SkinHSTable_Min[s[i]], mn[i]) << s[i];
        EXPECT_EQ(g_SkinHSTable_Max[s[i]], mx[i]) << s[i];
    }
    EXPECT_EQ(g_SkinHSTable_Min[183], 183);
    EXPECT_EQ(g_SkinHSTable_Max[23], 251);
    int peakMin = 0, peakMax = 0;
    for (int i = 0; i < 256; ++i) {
        peakMin = std::max(peakMin, g_SkinHSTable_Min[i]);
        peakMax = std::max(peakMax, g_SkinHSTable_Max[i]);
    }
    EXPECT_EQ(peakMin, 183);
    EXPECT_EQ(peakMax, 251);
    // Between anchors: 81 + (91 - 81) * 8 / 16 = 86; 248 + 3 * 4 / 7 = 249.71 -> 250.
    EXPECT_EQ(g_SkinHSTable_Min[8], 86);
    EXPECT_EQ(g_SkinHSTable_Max[20], 250);
}

TEST(CFaceColorAverage, BasesAndSlopesOfALinearGradient) {
    // R = 100 + x, G = 60, B = 40: skin everywhere in the window x, y = 10 .. 49.
    Image img;
    Fill(img, 64, 64, [](int x, int, int* c) {
        c[0] = 100 + x;
        c[1] = 60;
        c[2] = 40;
    });
    const CIBFacePosition face = IBFaceRect(10, 10, 50, 50);
    const CFaceColorAverage m(&img, &face);
    EXPECT_EQ(m.size, 40);
    EXPECT_EQ(m.halfSize, 20);
    EXPECT_EQ(m.centreX, 30);
    EXPECT_EQ(m.centreY, 30);
    // Left half x 10..29: mean R 119; right half 30..49: 139; q = 10, m = 35.
    EXPECT_EQ(m.red.slopeX, 20);
    EXPECT_EQ(m.red.baseX, 119 - 20 * 35 / 10);
    EXPECT_EQ(m.red.slopeY, 0);
    EXPECT_EQ(m.red.baseY, 129);
    EXPECT_EQ(m.value.slopeX, 20);  // V = R
    EXPECT_EQ(m.green.slopeX, 0);
    EXPECT_EQ(m.green.baseX, 60);
    EXPECT_EQ(m.green.baseY, 60);
    // (49 + 129 + 20 * 4000 / 1000) / 2 at the centre; the model follows the gradient.
    EXPECT_EQ(m.ValueAt(m.red, 30, 30), 129);
    EXPECT_EQ(m.ValueAt(m.red, 10, 30), 109);
    EXPECT_TRUE(m.IsNearPixel(&img, CIBPoint{30, 30}));
}

// The expected local map of an upright face on a uniform skin image: the ellipse weights,
// value 1 for the ring of pixels just outside (and for weight 0), 0 beyond.
TEST(SetFaceMask, WeightsFallLinearlyToZeroOnTheEllipse) {
    const int w = 100, h = 100;
    Image img;
    Fill(img, w, h, [](int, int, int* c) {
        c[0] = 200;
        c[1] = 120;
        c[2] = 90;
    });
    // L1 = L2 = 40: A = 30 across, B = 40 down; box 10..89; smoothing radius 1.
    const CIBFacePosition face = IBFaceRect(30, 30, 70, 70);
    CIBImageY8 mask;
    MakeMask(img, face, mask);
    const int cx = 50, cy = 50;
    auto weight = [&](int x, int y) {
        const double dx = x - cx, dy = y - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double rt = d == 0 ? 30 : std::sqrt(900 * dx * dx + 1600 * dy * dy) / d;
        if (d > rt) return -1;
        if (d <= 0.8 * rt) return 255;
        return static_cast<int>(255 - (d - 0.8 * rt) * 255 / (0.2 * rt));
    };
    std::vector<int> local(80 * 80, 0);
    for (int y = 10; y < 90; ++y) {
        for (int x = 10; x < 90; ++x) {
            const int wt = weight(x, y);
            if (wt > 0) {
                local[(y - 10) * 80 + x - 10] = wt;
                continue;
            }
            const int nb[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& n : nb) {
                const int xx = x + n[0], yy = y + n[1];
                if (xx >= 10 && xx < 90 && yy >= 10 && yy < 90 && weight(xx, yy) > 0) {
                    local[(y - 10) * 80 + x - 10] = 1;
                }
            }
        }
    }
    // On the axis: d = R at (80, 50) gives weight 0, so value 1; 0.8 R at x = 74 is full.
    EXPECT_EQ(weight(80, 50), 0);
    EXPECT_EQ(weight(74, 50), 255);
    EXPECT_EQ(weight(77, 50), 127);
    int worst = 0;
    for (int y = 10; y < 90; ++y) {
        for (int x = 10; x < 90; ++x) {
            const int lx = x - 10, ly = y - 10;
            const int x0 = std::max(0, lx - 1), x1 = std::min(lx + 1, 79);
            const int y0 = std::max(0, ly - 1), y1 = std::min(ly + 1, 79);
            int sum = 0;
            for (int j = y0; j < y1; ++j) {
                for (int i = x0; i < x1; ++i) sum += local[j * 80 + i];
            }
            const int mean = sum / ((x1 - x0) * (y1 - y0));
            const int expected = (local[ly * 80 + lx] != 0 || mean > 85) ? mean : 0;
            worst = std::max(worst, std::abs(expected - mask.RowPtr(y)[x]));
        }
    }
    EXPECT_LE(worst, 1);
    // Outside the box nothing is written.
    EXPECT_EQ(mask.RowPtr(5)[50], 0);
    EXPECT_EQ(mask.RowPtr(50)[95], 0);
}

TEST(SetFaceMask, SkinNotConnectedToASeedStaysOut) {
    const int w = 100, h = 100;
    for (bool bridge : {false, true}) {
        SCOPED_TRACE(bridge ? "with a bridge" : "isolated");
        Image img;
        Fill(img, w, h, [&](int x, int y, int* c) {
            const bool disc = (x - 50) * (x - 50) + (y - 50) * (y - 50) <= 36;
            const bool patch = x >= 36 && x <= 42 && y >= 58 && y <= 64;
            const bool link = bridge && x >= 38 && x <= 50 && y >= 50 && y <= 60;
            if (disc || patch || link) {
                c[0] = 200, c[1] = 120, c[2] = 90;
            } else {
                c[0] = 0, c[1] = 0, c[2] = 200;
            }
        });
        CIBImageY8 mask;
        MakeMask(img, IBFaceRect(30, 30, 70, 70), mask);
        EXPECT_EQ(mask.RowPtr(50)[50], 255);
        if (bridge) {
            EXPECT_GT(mask.RowPtr(61)[39], 200);
        } else {
            // No spill reaches the patch's middle: the smoothing radius is 1.
            for (int y = 59; y <= 63; ++y) {
                for (int x = 37; x <= 41; ++x) EXPECT_EQ(mask.RowPtr(y)[x], 0) << x << "," << y;
            }
        }
    }
}

// A valid quadrangle that is not a parallelogram puts seeds far outside its box.
TEST(SetFaceMask, SeedsOutsideTheBoxAreDropped) {
    const int n = 1001;
    Image img;
    Fill(img, n, n, [](int, int, int* c) { c[0] = 200, c[1] = 120, c[2] = 90; });
    CIBFacePosition face;
    face.topLeft = {0, 0};
    face.topRight = {10, 0};
    face.bottomLeft = {0, 10};
    face.bottomRight = {1000, 1000};
    ASSERT_TRUE(IBQuadrangle_IsValid(&face, n, n, nullptr));
    CIBImageY8 mask;
    MakeMask(img, face, mask);
    // Box: centre (500, 500), reach 10.
    int outside = 0, inside = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const bool in = x >= 490 && x < 510 && y >= 490 && y < 510;
            (in ? inside : outside) += mask.RowPtr(y)[x] != 0;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
}

TEST(SetFaceMask, ABoxOnePixelHighIsSkipped) {
    Image img;
    Fill(img, 40, 40, [](int, int, int* c) { c[0] = 200, c[1] = 120, c[2] = 90; });
    // Corners on the bottom edge: the box keeps only the last row, and a smoothing window
    // over it would hold no pixel.
    CIBFacePosition face = IBFaceRect(10, 40, 11, 40);
    CIBImageY8 mask;
    MakeMask(img, face, mask);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) EXPECT_EQ(mask.RowPtr(y)[x], 0);
    }
}

}  // namespace

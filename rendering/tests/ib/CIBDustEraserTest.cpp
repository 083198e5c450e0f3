// Tests of the dust removal against its window walk written out pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Function/CIBCorrectionImage.h"
#include "IBTestUtil.h"
#include "IBToneTestUtil.h"

namespace {

// The window walk pixel by pixel: for every disc offset the square of half-size
// f - round(t) + 2 around the pixel, its pixels on or outside the circle and inside the image
// averaged and blended with the pixel.
void BruteForce(const CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int cx, int cy, int r) {
    const int w = src.GetWidth(), h = src.GetHeight();
    const int f = (cx + r == w || cy + r == h) ? r - 1 : r;
    for (int i = -f; i <= f; ++i) {
        for (int j = -f; j <= f; ++j) {
            if (i * i + j * j > f * f) continue;
            const double t = std::sqrt(static_cast<double>(i * i + j * j));
            const int s = f - static_cast<int>(t + 0.5) + 2;
            uint64_t sum[3] = {0, 0, 0}, k = 0;
            for (int a = i - s; a <= i + s; ++a) {
                for (int b = j - s; b <= j + s; ++b) {
                    const int yy = cy + a, xx = cx + b;
                    if (a * a + b * b < f * f || yy < 0 || xx < 0 || yy >= h || xx >= w) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += src.RowPtr(yy)[3 * xx + c];
                    ++k;
                }
            }
            ASSERT_GT(k, 0u);
            const double wt = t * t / (f * f);
            for (int c = 0; c < 3; ++c) {
                const double mean = static_cast<double>(sum[c] / k);
                const double v = mean * (1 - wt) + src.RowPtr(cy + i)[3 * (cx + j) + c] * wt;
                dst.RowPtr(cy + i)[3 * (cx + j) + c] = static_cast<uint16_t>(std::min(v, 65280.0));
            }
        }
    }
}

TEST(CIBDustEraser, SumsEqualTheWindowWalk) {
    uint32_t seed = 100;
    const int w = 41, h = 37;
    for (int r = 1; r <= 12; ++r) {
        // Centred, and touching the left, top, right and bottom borders.
        const std::pair<int, int> centres[] = {
            {20, 18}, {r, 18}, {20, r}, {w - r, 18}, {20, h - r}};
        for (auto [cx, cy] : centres) {
            SCOPED_TRACE(testing::Message() << "(" << cx << ", " << cy << ", " << r << ")");
            CIBImageRAW8_8 src, dst, expected;
            IBFillRandom(src, w, h, seed++);
            IBFillUniform(dst, w, h, 1, 2, 3);
            IBFillUniform(expected, w, h, 1, 2, 3);
            if ((cx + r == w || cy + r == h) && r == 1) {
                // One pixel at the right or bottom border: the photo stays as it is.
                IBFillRandom(expected, w, h, seed - 1);
            } else {
                BruteForce(src, expected, cx, cy, r);
            }
            CIBCircle circle{cx, cy, r};
            CIBCorrectionImage::DustEraser(&src, &dst, &circle);
            ASSERT_EQ(IBSamples(dst), IBSamples(expected));
        }
    }
}

TEST(CIBDustEraser, UniformImageKeepsOrLosesOneUnit) {
    CIBImageRAW8_8 src, dst;
    IBFillUniform(src, 60, 60, 40000, 12345, 65280);
    IBFillUniform(dst, 60, 60, 40000, 12345, 65280);
    CIBCircle circle{30, 30, 10};
    CIBCorrectionImage::DustEraser(&src, &dst, &circle);
    int lost = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int d = src.RowPtr(y)[3 * x + c] - dst.RowPtr(y)[3 * x + c];
                ASSERT_TRUE(d == 0 || d == 1) << x << "," << y;
                lost += d;
            }
        }
    }
    EXPECT_GE(lost, 0);
}

TEST(CIBDustEraser, CentreTakesTheRingMeanAndTheRimKeepsItsValue) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 30, 30, 7);
    IBFillUniform(dst, 30, 30, 0, 0, 0);
    const int f = 5;
    CIBCircle circle{15, 15, f};
    CIBCorrectionImage::DustEraser(&src, &dst, &circle);
    // Centre window: half-size f + 2, pixels at distance f or more.
    for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0, k = 0;
        for (int a = -f - 2; a <= f + 2; ++a) {
            for (int b = -f - 2; b <= f + 2; ++b) {
                if (a * a + b * b >= f * f) {
                    sum += src.RowPtr(15 + a)[3 * (15 + b) + c];
                    ++k;
                }
            }
        }
        EXPECT_EQ(dst.RowPtr(15)[3 * 15 + c], sum / k);
        // (15 + 3, 15 + 4) lies at distance 5 = f: weight 1.
        EXPECT_EQ(dst.RowPtr(19)[3 * 18 + c], src.RowPtr(19)[3 * 18 + c]);
        EXPECT_EQ(dst.RowPtr(15)[3 * 20 + c], src.RowPtr(15)[3 * 20 + c]);
    }
    // Nothing outside the circle is written.
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            if ((x - 15) * (x - 15) + (y - 15) * (y - 15) > f * f) {
                ASSERT_EQ(dst.RowPtr(y)[3 * x], 0) << x << "," << y;
            }
        }
    }
}

TEST(CIBDustEraser, BordersAndRefusedCircles) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 100, 100, 9);
    IBFillUniform(dst, 100, 100, 0, 0, 0);
    // Touching the right border: f = 3, so (96 + 3, 50) keeps its value and (100, 50) is
    // outside the image.
    CIBCircle right{96, 50, 4};
    CIBCorrectionImage::DustEraser(&src, &dst, &right);
    EXPECT_EQ(dst.RowPtr(50)[3 * 99], src.RowPtr(50)[3 * 99]);
    EXPECT_EQ(dst.RowPtr(54)[3 * 96], 0);  // distance 4 > f
    CIBCircle topLeft{5, 5, 5};
    CIBCorrectionImage::DustEraser(&src, &dst, &topLeft);
    // A one-pixel circle at the right border: the image stays as it is.
    CIBImageRAW8_8 copy;
    IBFillUniform(copy, 100, 100, 0, 0, 0);
    CIBCircle pixel{99, 50, 1};
    CIBCorrectionImage::DustEraser(&src, &copy, &pixel);
    EXPECT_EQ(IBSamples(copy), IBSamples(src));
    const CIBCircle refused[] = {{0, 0, 1},   {50, 50, 0},   {50, 97, 4}, {97, 50, 4},
                                 {-1, 50, 1}, {50, 50, 101}, {50, 50, -3}};
    for (CIBCircle c : refused) {
        ExpectIBThrow([&] { CIBCorrectionImage::DustEraser(&src, &dst, &c); }, 3);
    }
    ExpectIBThrow([&] { CIBCorrectionImage::DustEraser(&src, &dst, nullptr); }, 3);
}

}  // namespace

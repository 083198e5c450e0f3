// Tests of CIBSmartSkin: skin smoothing inside faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Function/CFaceColorAverage.h"
#include "Function/CIBSmartSkin.h"
#include "IBFaceTestUtil.h"
#include "IBTestUtil.h"
#include "Image/CIBImageClasses.h"

namespace {

using Image = CIBImageRAW8_8;

// Skin with a deterministic texture of +-12 levels.
void SkinImage(Image& img, int w, int h, unsigned seed = 7) {
    img.SetColorSpace(CIBImageBase::CS_SRGB);
    img.Create(w, h);
    // The generator state is a 32-bit unsigned value that wraps by definition, so one seed gives
    // the same texture on each run and the exact comparisons below can be repeated.
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < 3 * w; ++i) {
            s = s * 1664525u + 1013904223u;
            const int base = i % 3 == 0 ? 190 : (i % 3 == 1 ? 125 : 95);
            const int v = base + static_cast<int>((s >> 24) % 25) - 12;
            // The top byte modulo 25 gives 0 to 24, so red spans 178 to 202. Bits 8 to 15 fill the
            // fraction below the 8-bit level, and the largest sample, 202 * 256 + 255 = 51967,
            // still fits 16 bits.
            img.RowPtr(y)[i] = static_cast<uint16_t>(v * 256 + static_cast<int>((s >> 8) & 0xff));
        }
    }
}

// Inserting at the current count appends, so the faces keep the order of the braces, which matters
// when they overlap.
void Fill(CIBFaceArray& a, std::initializer_list<CIBFacePosition> faces) {
    for (const CIBFacePosition& f : faces) a.InsertAt(a.GetCount(), f);
}

// Smart skin into a fresh copy of the source.
void Smooth(Image& src, Image& out, std::initializer_list<CIBFacePosition> list, int level) {
    CIBFaceArray faces;
    Fill(faces, list);
    // The smoothing gets a scratch copy as its source, so the caller's image stays intact for
    // later comparison whatever the call does to its first argument.
    Image scratch;
    IBCopyImage(src, scratch);
    IBCopyImage(src, out);
    CIBSmartSkin::SmartSkin(&scratch, &out, &faces, level);
}

TEST(CIBSmartSkin, LevelsOutsideOneToTenAreRefused) {
    Image src, dst;
    SkinImage(src, 40, 40);
    IBCopyImage(src, dst);
    CIBFaceArray faces;
    Fill(faces, {IBFaceRect(10, 10, 30, 30)});
    const CIBFacePosition face = IBFaceRect(10, 10, 30, 30);
    // Values on both sides of the range go through the list overload and the single-face overload,
    // which must refuse them with the same code.
    for (int level : {-1, 0, 11}) {
        SCOPED_TRACE(level);
        ExpectIBThrow([&] { CIBSmartSkin::SmartSkin(&src, &dst, &faces, level); }, 3);
        ExpectIBThrow([&] { CIBSmartSkin::SmartSkin(&src, &dst, &face, level); }, 3);
    }
    // The cast selects the list overload, since a bare nullptr would fit the face pointer as well.
    ExpectIBThrow(
        [&] { CIBSmartSkin::SmartSkin(&src, &dst, static_cast<CIBFaceArray*>(nullptr), 5); }, 3);
    // The right edge 41 exceeds the width 40. A single face past the image is refused, whereas the
    // next test expects a list to pass over such a face silently.
    const CIBFacePosition outside = IBFaceRect(10, 10, 41, 30);
    ExpectIBThrow([&] { CIBSmartSkin::SmartSkin(&src, &dst, &outside, 5); }, 3);
}

TEST(CIBSmartSkin, EmptyListLeavesACopyAndInvalidFacesChangeNothing) {
    Image src, dst;
    SkinImage(src, 40, 40);
    dst.Create(40, 40);
    // The destination starts cleared instead of as a copy, so equality proves that an empty list
    // still writes the whole picture.
    dst.Clear();
    const CIBFaceArray none;
    CIBSmartSkin::SmartSkin(&src, &dst, &none, 5);
    EXPECT_TRUE(IBSameImage(src, dst));

    Image out;
    CIBFacePosition unset;
    // One face reaches x = 50 in a 40-wide image, one has no position and one has left and right
    // swapped. Level 10 is the strongest, so smoothing by mistake would show best.
    Smooth(src, out, {IBFaceRect(10, 10, 50, 30), unset, IBFaceRect(30, 10, 10, 30)}, 10);
    EXPECT_TRUE(IBSameImage(src, out));
}

TEST(CIBSmartSkin, LevelTenChangesTheSamePixelsAsLevelOneByAbout900Over380) {
    Image src, low, high;
    SkinImage(src, 120, 120);
    Smooth(src, low, {IBFaceRect(35, 35, 85, 85)}, 1);
    Smooth(src, high, {IBFaceRect(35, 35, 85, 85)}, 10);
    int changedLow = 0, changedHigh = 0, differ = 0;
    double sumLow = 0, sumHigh = 0;
    for (int y = 0; y < 120; ++y) {
        for (int i = 0; i < 360; ++i) {
            const int s = src.RowPtr(y)[i];
            const int a = low.RowPtr(y)[i] - s;
            const int b = high.RowPtr(y)[i] - s;
            changedLow += a != 0;
            changedHigh += b != 0;
            // Where the small change truncates to nothing the large one may not.
            if ((a != 0) != (b != 0) && std::abs(a) + std::abs(b) > 3) ++differ;
            sumLow += std::abs(a);
            sumHigh += std::abs(b);
        }
    }
    // The ratios below mean something only if many samples changed, and a run that smoothed
    // nothing would fail here.
    EXPECT_GT(changedLow, 1000);
    EXPECT_EQ(differ, 0);
    // Both levels pull a sample towards the same target and differ in the divisor, so the summed
    // changes should relate as 900 / 380, about 2.37. The tolerance leaves room for truncation to
    // whole 1/256 steps.
    EXPECT_NEAR(sumHigh / sumLow, 900.0 / 380.0, 0.03);
    EXPECT_NEAR(static_cast<double>(changedHigh) / changedLow, 1.0, 0.02);
}

TEST(CIBSmartSkin, TheSecondFaceIsModelledOnTheFirstsResult) {
    Image src, both;
    SkinImage(src, 120, 100);
    // The two faces share x 45 to 70 and y 25 to 70; without an overlap the order of processing
    // could not be told from the result.
    const CIBFacePosition a = IBFaceRect(20, 20, 70, 70);
    const CIBFacePosition b = IBFaceRect(45, 25, 95, 75);
    Smooth(src, both, {a, b}, 10);

    Image first, second, direct;
    Smooth(src, first, {a}, 10);
    Smooth(first, second, {b}, 10);
    // One call with two faces must equal two calls in which the first output becomes the second
    // source.
    EXPECT_TRUE(IBSameImage(both, second));
    Image alone, then;
    Smooth(src, alone, {b}, 10);
    Smooth(alone, then, {a}, 10);
    EXPECT_FALSE(IBSameImage(both, then));
}

// The local mean slides along a row of processed pixels by dropping column x - t - 1 and adding
// column min(x + t, width - 1), the count kept, so at the right border the last column counts
// again for each further pixel.
TEST(CIBSmartSkin, WindowSumsFollowTheUpdateRuleAtTheRightBorder) {
    const int w = 220, h = 200;
    Image src, out;
    SkinImage(src, w, h, 3);
    // L1 = 150: window step 3; the ellipse reaches past the right edge.
    const CIBFacePosition face = IBFaceRect(70, 40, 220, 160);
    const int level = 7;
    Smooth(src, out, {face}, level);

    CIBImageY8 mask;
    mask.Create(w, h);
    mask.Clear();
    // The model and the mask are taken from the untouched source, as a lone face has no earlier
    // result to build on.
    const CFaceColorAverage model(&src, &face);
    SetFaceMask(&src, &face, &model, mask, false);
    const int t = 3;
    const double div = g_nSSLevelDivs[level - 1];
    // Sums one channel of one column over up to 2t + 1 = 7 rows, cut at the top and bottom edges,
    // in 8-bit levels with their fraction.
    auto column = [&](int c, int y, int ch) {
        double s = 0;
        for (int yy = std::max(0, y - t); yy <= std::min(y + t, h - 1); ++yy) {
            s += src.RowPtr(yy)[3 * c + ch] / 256.0;
        }
        return s;
    };
    int mismatches = 0, borderPixels = 0;
    for (int y = 0; y < h; ++y) {
        // Sliding is allowed only from a processed left neighbour, so each row start and each zero
        // in the mask forces a full rebuild of the sums.
        bool previous = false;
        double sum[3] = {0, 0, 0};
        double count = 0;
        for (int x = 0; x < w; ++x) {
            const int m = mask.RowPtr(y)[x];
            if (m == 0) {
                previous = false;
                continue;
            }
            for (int ch = 0; ch < 3; ++ch) {
                // Column x - t - 1 exists only when x - t > 0; with t = 3 the sums are rebuilt up
                // to x = 3 and column 0 is first dropped at x = 4.
                if (previous && x - t > 0) {
                    // At x = 217 column 213 leaves and column 219 is added a second time, while
                    // count stays at 7 x 7 = 49. A rebuilt window would hold 6 columns and give
                    // another mean.
                    sum[ch] += column(std::min(x + t, w - 1), y, ch) - column(x - t - 1, y, ch);
                } else {
                    sum[ch] = 0;
                    for (int c = std::max(0, x - t); c <= std::min(x + t, w - 1); ++c) {
                        sum[ch] += column(c, y, ch);
                    }
                    count = (std::min(x + t, w - 1) - std::max(0, x - t) + 1) *
                            (std::min(y + t, h - 1) - std::max(0, y - t) + 1);
                }
            }
            previous = true;
            // Counts processed pixels at x = 217 to 219, where the window passes the last column,
            // so the check after the loops can prove the border rule was exercised.
            if (x + t > w - 1) ++borderPixels;
            const CFaceColorTerm* terms[3] = {&model.red, &model.green, &model.blue};
            for (int ch = 0; ch < 3; ++ch) {
                const double mean = sum[ch] / count;
                const int p = std::max(0, std::min(255, model.ValueAt(*terms[ch], x, y)));
                const double v = src.RowPtr(y)[3 * x + ch] / 256.0;
                // The target is 65 % local mean and 35 % model colour. With mean 120, p 130 and v
                // 110 it is 123.5; if m / div were 0.2, v would move by 2.7 to 112.7 and be stored
                // as 28851.
                int e = static_cast<int>((((mean * 65 + p * 35) / 100 - v) * m / div + v) * 256);
                // The ceiling is 255 * 256 = 65280, so a sample at full level carries no fraction.
                e = e < 1 ? 0 : (e > 65279 ? 65280 : e);
                // The comparison is exact, so a change in rounding or in the order of the
                // arithmetic shows up as a mismatch.
                if (out.RowPtr(y)[3 * x + ch] != e) ++mismatches;
            }
        }
    }
    EXPECT_GT(borderPixels, 50);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

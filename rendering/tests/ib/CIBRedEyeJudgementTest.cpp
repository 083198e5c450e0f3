// Tests of red-eye feature judgement and pairing on synthetic flash-lit eyes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"
#include "IBRedEyeTestEye.h"
#include "IBTestPixels.h"

// Feature judgement and pairing on synthetic flash-lit eyes.
namespace {

using Rects = CIBClassArray<CIBRect, 256>;
using A = CIBRedEyeCorrectAuto;
using ibredeye_test::PaintEye;
using ibredeye_test::PaintSkin;

// These sizes are tied to expected numbers further down. Fill clips against kW and kH, Judge sizes
// its map by them, and the widening test places its right-hand cases by the width of 260. Changing
// one of them means working those cases out again.
constexpr int kW = 260;
constexpr int kH = 160;
constexpr int kEyeX = 80;
constexpr int kEyeY = 80;
constexpr double kPupil = 6.0;

// Loads the preset through CIBMakeRedEyeParam into a fresh record, so a test can switch single
// tests off in its own copy without touching other tests.
CIBRedEyeParam Preset(bool autoFix) {
    CIBRedEyeParam p;
    A::CIBMakeRedEyeParam(&p, autoFix);
    return p;
}

// Paints the half-open rectangle: x2 and y2 are not painted. Coordinates outside the scene are
// clipped, but against kW and kH rather than the image's own size, so the image must be at least
// that large.
void Fill(CIBImagesRAW8_0& image, const CIBRect& r, Px rgb) {
    for (int y = std::max(0, r.y1); y < std::min(kH, r.y2); ++y) {
        for (int x = std::max(0, r.x1); x < std::min(kW, r.x2); ++x) SetPixel(image, x, y, rgb);
    }
}

// One painted scene per object. The image stays public and lives as long as the object, so a test
// can repaint parts of it and then judge the same picture several times with different parameters.
struct Eye {
    Eye() {
        image.Create(kW, kH);
        PaintSkin(image);
        PaintEye(image, kEyeX, kEyeY, kPupil);
    }
    // The candidate rectangle the first steps find on the unchanged eye.
    static CIBRect Candidate() {
        // A separate eye is painted here, so the rectangle does not depend on what a test has done
        // to its own image. The binary map has to be made first, because the border following
        // reads its contours from it.
        Eye eye;
        CIBImageY8 map;
        A::RedEyePrv_AdaptBiLevelConv(&eye.image, &map);
        Rects rects;
        int count = 0;
        const CIBRedEyeParam p = Preset(false);
        A::RedEyePrv_BorderFollowing(&p, &map, &rects, count);
        // A fatal ASSERT cannot be used in a function that returns a value. The check only records
        // the failure, and the empty rectangle below keeps the code from reading an element that
        // does not exist.
        EXPECT_EQ(count, 1);
        return count > 0 ? rects.ElementAt(0) : CIBRect{};
    }
    // Candidates left by the judgement of the given rectangles.
    int Judge(const CIBRedEyeParam& p, std::vector<CIBRect> rects, Rects* out = nullptr) {
        // Each call starts from an empty map and a newly built list, so nothing but the image
        // carries over from one judgement to the next. The count goes in as the number of
        // rectangles and comes back as the number kept.
        CIBImageY8 map;
        map.Create(kW, kH);
        map.Clear();
        Rects list;
        for (const CIBRect& r : rects) list.InsertAt(list.GetCount(), r);
        int count = static_cast<int>(rects.size());
        A::RedEyePrv_FeatureJudgement(&image, &map, &p, &list, count);
        if (out != nullptr) out->CopyFrom(list);
        return count;
    }
    CIBImagesRAW8_0 image;
};

// Pins the rectangle that the other tests build on: 74 to 87 in both directions, with the far edge
// exclusive, so 13 x 13 pixels centred on pixel 80. Both presets must keep it, otherwise a
// rejection in the tests below would prove nothing about the change made to the image.
TEST(CIBRedEyeJudgement, TheSyntheticEyeIsKeptByBothPresets) {
    const CIBRect c = Eye::Candidate();
    EXPECT_EQ(c.x1, kEyeX - 6);
    EXPECT_EQ(c.y1, kEyeY - 6);
    EXPECT_EQ(c.x2, kEyeX + 7);
    EXPECT_EQ(c.y2, kEyeY + 7);
    for (bool autoFix : {false, true}) {
        Eye eye;
        EXPECT_EQ(eye.Judge(Preset(autoFix), {c}), 1) << autoFix;
    }
}

// The switches of one family of tests.
using Family = std::vector<bool CIBRedEyeParam::*>;

// Each row damages one property of a good eye and lists the switches that react to it. The same
// image is judged twice with the same rectangle: with the full preset it must be rejected, and
// with only the listed switches off it must be kept. The second result shows that no test outside
// the family objects to the damage, so a switch missing from a list makes its row fail.
TEST(CIBRedEyeJudgement, EachFamilyOfTestsRejectsTheEyeItBreaks) {
    const CIBRect c = Eye::Candidate();
    // Half sizes are rounded down: the 13 x 13 candidate gives 6 and 6. The patch above the pupil
    // then covers rows 62 to 67, and the dark block on its right covers columns 87 to 92.
    const int hw = (c.x2 - c.x1) / 2, hh = (c.y2 - c.y1) / 2;
    using P = CIBRedEyeParam;
    struct Row {
        const char* what;
        std::function<void(CIBImagesRAW8_0&)> change;
        Family family;
    };
    const std::vector<Row> rows = {
        {"a red patch in the ring-2 block above the pupil",
         [&](CIBImagesRAW8_0& im) {
             Fill(im, {c.x1, c.y1 - 2 * hh, c.x2, c.y1 - hh}, {200, 40, 40});
         },
         {&P::useSurroundRedness}},
        {"a pupil of pure red",
         [&](CIBImagesRAW8_0& im) {
             for (int y = c.y1; y < c.y2; ++y) {
                 for (int x = c.x1; x < c.x2; ++x) {
                     const Px p = GetPixel(im, x, y);
                     // Only clearly red pixels are changed, and they keep their own red value. The
                     // brightness fall-off across the pupil therefore remains in that channel
                     // while green and blue vanish.
                     if (p[0] > p[1] + 40) SetPixel(im, x, y, {p[0], 0, 0});
                 }
             }
         },
         {&P::useRedHueShare, &P::useDarkLumaMax, &P::useLumaMax, &P::useLumaMin,
          &P::useRedSatMeanMin, &P::useRedSatMeanMax, &P::useRedSatPeakMin, &P::useLumaContrast,
          &P::useSatRangeMin, &P::useRedSatRatio}},
        {"a flat pupil without its fall-off",
         [&](CIBImagesRAW8_0& im) {
             for (int y = c.y1; y < c.y2; ++y) {
                 for (int x = c.x1; x < c.x2; ++x) {
                     const Px p = GetPixel(im, x, y);
                     // One constant colour for all red pixels removes the differences between
                     // them, which is what the spread and step tests measure.
                     if (p[0] > p[1] + 40) SetPixel(im, x, y, {200, 28, 32});
                 }
             }
         },
         {&P::useRedSpreadMin, &P::useRedStepMin, &P::useSatStepMin}},
        {"a dark block right of the pupil",
         [&](CIBImagesRAW8_0& im) {
             Fill(im, {c.x2, c.y1, c.x2 + hw, c.y2}, {8, 8, 10});
         },
         {&P::useNearLumaMax, &P::useOuterLumaMin, &P::useNearLumaMin, &P::useLumaRangeMin,
          &P::useRedDiffRangeMin, &P::useBlockLumaSpreadMax}},
        {"green skin around a brown iris",
         [&](CIBImagesRAW8_0& im) {
             for (int y = 0; y < kH; ++y) {
                 for (int x = 0; x < kW; ++x) {
                     const Px p = GetPixel(im, x, y);
                     const int t = ibredeye_test::Texture(x, y, 6);
                     // The limit is 2.3 x 6 = 13.8 pixels from the centre. Outside it everything
                     // turns green; inside it only pixels with more blue than red are recoloured,
                     // which leaves the red pupil as it was.
                     if (std::hypot(x - kEyeX, y - kEyeY) > 2.3 * kPupil) {
                         SetPixel(im, x, y, {120 + t, 175 + t, 110 + t});
                     } else if (p[2] > p[0]) {
                         SetPixel(im, x, y, {110 + 2 * t, 70 + 2 * t, 50 + 2 * t});
                     }
                 }
             }
         },
         {&P::useOuterNonRedShare, &P::useOuterSatNonRedShare, &P::useOuterSatMin,
          &P::useOuterSatMax, &P::useLowSatRing, &P::useOuterBlockCount,
          &P::useOuterBlockSatRange}},
        {"coarse texture around the eye",
         [&](CIBImagesRAW8_0& im) {
             for (int y = 0; y < kH; ++y) {
                 for (int x = 0; x < kW; ++x) {
                     // The extra pixel leaves the eye and a thin rim around it untouched, up to
                     // 14.8 pixels from the centre, so only the surroundings become rough.
                     if (std::hypot(x - kEyeX, y - kEyeY) < 2.3 * kPupil + 1) continue;
                     const int t = ibredeye_test::Texture(x, y, 30);
                     SetPixel(im, x, y, {210 + t, 165 + t, 135 + t});
                 }
             }
         },
         {&P::useEdgeMeanMin, &P::useEdgeRangeMin, &P::useEdgeCentroid, &P::useEdgeRatioMin,
          &P::useEdgeDensityMin}},
    };
    for (const Row& r : rows) {
        for (bool autoFix : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (autoFix ? " (auto fix)" : ""));
            Eye eye;
            r.change(eye.image);
            CIBRedEyeParam p = Preset(autoFix);
            // Judged before any switch is cleared: p is edited in place just below, and the two
            // results differ only by that edit.
            EXPECT_EQ(eye.Judge(p, {c}), 0);
            // It is that family that rejects it.
            for (bool P::*s : r.family) p.*s = false;
            EXPECT_EQ(eye.Judge(p, {c}), 1);
        }
    }
}

// A 3 x 20 candidate grows by (20 - 3) / 2 = 8 pixels on each side, so 100 to 103 becomes 92 to
// 111. The other rows pin the limits: a left edge landing on 1 is kept and on 0 is dropped, a
// right edge landing on 259 is kept and on 260 is dropped. The last candidate is wider than tall
// and stays as it is.
TEST(CIBRedEyeJudgement, ATallCandidateIsWidenedAndDroppedWhenTheWideningLeavesTheImage) {
    Eye eye;
    const CIBRedEyeParam noTests;  // every test off: only the shape step acts
    struct Row {
        CIBRect in;
        int kept;
        CIBRect out;
    };
    for (const Row& r :
         {Row{{100, 40, 103, 60}, 1, {92, 40, 111, 60}}, Row{{8, 40, 11, 60}, 0, {}},
          Row{{9, 40, 12, 60}, 1, {1, 40, 20, 60}}, Row{{248, 40, 251, 60}, 1, {240, 40, 259, 60}},
          Row{{249, 40, 252, 60}, 0, {}}, Row{{100, 40, 130, 50}, 1, {100, 40, 130, 50}}}) {
        SCOPED_TRACE(r.in.x1);
        Rects out;
        ASSERT_EQ(eye.Judge(noTests, {r.in}, &out), r.kept);
        if (r.kept == 1) {
            const CIBRect c = out.ElementAt(0);
            EXPECT_EQ(c.x1, r.out.x1);
            EXPECT_EQ(c.x2, r.out.x2);
            EXPECT_EQ(c.y1, r.out.y1);
            EXPECT_EQ(c.y2, r.out.y2);
        }
    }
}

// Searches the first count entries for the exact rectangle, so callers do not depend on the order
// in which a deletion leaves the survivors.
bool Holds(Rects& list, int count, const CIBRect& r) {
    for (int i = 0; i < count; ++i) {
        const CIBRect& c = list.ElementAt(i);
        if (c.x1 == r.x1 && c.y1 == r.y1 && c.x2 == r.x2 && c.y2 == r.y2) return true;
    }
    return false;
}

// The small rectangles stand both before and after the large one in the list, so the outcome must
// not depend on which of a pair comes first. The twins are 12 pixels apart and each 11 x 11;
// neither is smaller, so both stay. Two of the six go, which leaves 4.
TEST(CIBRedEyeJudgement, ASmallerCandidateNearALargerOneIsDeleted) {
    const CIBRect big{100, 100, 120, 120};      // 21 x 21 counted inclusively, centre (110, 110)
    const CIBRect within3{121, 100, 126, 105};  // 6 x 6 at 15.7 < 3 x 6
    const CIBRect within5{125, 100, 130, 105};  // at 19.3: factor 1.11, still far smaller
    const CIBRect far{200, 100, 205, 105};      // beyond 5 x 6
    const CIBRect twinA{50, 50, 60, 60};        // equal areas side by side
    const CIBRect twinB{62, 50, 72, 60};
    Rects list;
    for (const CIBRect& r : {within3, big, twinA, within5, far, twinB}) {
        list.InsertAt(list.GetCount(), r);
    }
    int count = 6;
    A::RedEyePrv_DeleteNearestRedEye(&list, count);
    EXPECT_EQ(count, 4);
    for (const CIBRect& r : {big, far, twinA, twinB}) EXPECT_TRUE(Holds(list, count, r));
}

// Detection of the eyes painted at the given centres, in both modes.
struct Found {
    int job2;
    int autoFix;
};

Found Detect(const std::vector<int>& eyeX) {
    CIBImagesRAW8_0 image;
    image.Create(kW, kH);
    PaintSkin(image);
    for (int x : eyeX) PaintEye(image, x, kEyeY, kPupil);
    CIBFaceArray faces;
    Found found{};
    for (bool autoFix : {false, true}) {
        CIBRedEyeParam p;
        Rects rects;
        // Starting at -1 makes a count that was never written show up as a wrong result instead of
        // passing for zero.
        int count = -1;
        A::CIBRedEyeAutoDetect(&image, &rects, count, &faces, &p, autoFix);
        EXPECT_EQ(rects.GetCount(), count);
        (autoFix ? found.autoFix : found.job2) = count;
    }
    return found;
}

// The short side of a candidate is 13 pixels. Eyes 100 apart are about 7.7 short sides away from
// each other, while 40 apart is only about 3.1, below the minimum of 3.5. Without auto fix no
// partner is needed, so that mode reports the lone eye and the close pair in full.
TEST(CIBRedEyeJudgement, InTheAutoFixModeOnlyPairsOfEyesStay) {
    struct Row {
        const char* what;
        std::vector<int> eyes;
        Found expected;
    };
    const std::vector<Row> rows = {
        {"a lone eye", {80}, {1, 0}},
        {"a pair 100 pixels apart (7 short sides)", {80, 180}, {2, 2}},
        {"a pair 40 pixels apart (under 3.5 short sides)", {80, 120}, {2, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Found f = Detect(r.eyes);
        EXPECT_EQ(f.job2, r.expected.job2);
        EXPECT_EQ(f.autoFix, r.expected.autoFix);
    }
}

// The two rectangles have equal size and lie 100 pixels apart, so area and distance suit a pair
// and only the features decide.
TEST(CIBRedEyeJudgement, PairsNeedSimilarFeatures) {
    CIBRedEyeParam p;
    A::CIBMakeRedEyeParam(&p, true);
    Rects list;
    list.InsertAt(0, CIBRect{74, 74, 87, 87});
    list.InsertAt(1, CIBRect{174, 74, 187, 87});
    tagFEATUREVALUE features[2] = {};
    for (int diff : {204, 205}) {
        SCOPED_TRACE(diff);
        features[1] = tagFEATUREVALUE{};
        features[1].value[0] = static_cast<int16_t>(diff / 2);
        // The difference is split over two entries with opposite signs: 204 becomes 102 and -102,
        // 205 becomes 102 and -103. Added with their signs they would nearly cancel, so the
        // expected results hold only for a sum of absolute differences. The limit itself is
        // already too much: 204 keeps both eyes, 205 drops both.
        features[1].value[23] = static_cast<int16_t>(-(diff - diff / 2));
        int count = 2;
        A::RedEyePrv_EvaluatePair(&list, count, features, &p);
        EXPECT_EQ(count, diff < 205 ? 2 : 0);
    }
}

TEST(CIBRedEyeJudgement, ARingFourWithFiftyNinePercentNonRedHuesPassesAndSixtyOneFails) {
    // Only the non-red share test runs. Ring 4 of the 20 x 20 candidate at (100, 60) is its box
    // of 100 x 100 less the candidate.
    CIBRedEyeParam p;
    p.useOuterNonRedShare = true;
    p.outerRedHueWidth = 40;
    p.outerNonRedPercent = 30;
    const CIBRect c{100, 60, 120, 80};
    for (int percent : {59, 61}) {
        SCOPED_TRACE(percent);
        Eye eye;
        // This covers the painted eye as well, so the whole scene starts in one red hue and the
        // blue pixels added below are the only other colour.
        Fill(eye.image, {0, 0, kW, kH}, {200, 120, 100});  // hue 15: red
        const int ring = 100 * 100 - 20 * 20;
        // The ring has 10000 - 400 = 9600 pixels, so 59 percent is 5664 blue ones and 61 percent
        // is 5856. The two cases bracket 60 percent, twice the value set in outerNonRedPercent.
        int blue = ring * percent / 100;
        for (int y = 20; y < 120 && blue > 0; ++y) {
            for (int x = 60; x < 160 && blue > 0; ++x) {
                // Candidate pixels are skipped without being counted, so the full number of blue
                // pixels lands in the ring.
                if (x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2) continue;
                SetPixel(eye.image, x, y, {60, 80, 200});
                --blue;
            }
        }
        EXPECT_EQ(eye.Judge(p, {c}), percent == 59 ? 1 : 0);
    }
}

}  // namespace

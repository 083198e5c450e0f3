// Tests of CIBManualCorrection.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "Function/CIBManualCorrection.h"
#include "IBPhotoCheck.h"
#include "IBTestUtil.h"
#include "IBToneTestUtil.h"

namespace {

// The gain level of a value worked by hand: white scaled to k.
double K(double ratio, int base) {
    // White is 255 * 256 = 65280. A ratio of 0.5 on base 0 gives 1 - 0.5^0.8 = 0.4257, so k is
    // about 27786; the base lifts the lowest level k can reach.
    return ((1.0 - std::pow(ratio, 0.8)) * (255 - base) + base) * 256.0;
}

TEST(CIBManualCorrection, ZeroValuesLeaveAPhotoBitForBit) {
    CIBImageRAW8_8 photo, out;
    ASSERT_TRUE(ib_photo_check::Load("coffee.png", photo));
    // Both the table path and the power-curve path must be an identity at zero, also with the
    // automatic-fix base levels switched on.
    for (int mode : {0, 1}) {
        for (bool autoFix : {false, true}) {
            // Without dropping the previous result, a call that wrote nothing would still match
            // from the second pass on.
            out.Delete();
            CIBManualCorrection().ManualCMYDAdjust(&photo, &out, 0, 0, 0, 0, mode, autoFix);
            EXPECT_EQ(IBSamples(out), IBSamples(photo)) << mode << autoFix;
        }
    }
}

// The ratio at the end of the range is 299/300 and not 1, which keeps k at about 174 instead of 0.
// White therefore maps to 174 and 30000 to 80, while green and blue keep identity tables.
TEST(CIBManualCorrection, CyanPlus300ScalesRedAlmostToBlack) {
    CIBManualCorrection m;
    m.MakeTbl2(300, 0, 0, 0, false);
    const double k = (1.0 - std::pow(299.0 / 300.0, 0.8)) * 255 * 256;
    EXPECT_NEAR(CIBManualCorrectionTbl::GainLevel(300, false), k, 1e-9);
    EXPECT_GT(m.TableR()[65280], 0);
    for (int i : {0, 1000, 30000, 65280}) {
        EXPECT_EQ(m.TableR()[i], static_cast<int>(i * k / 65280)) << i;
        EXPECT_EQ(m.TableG()[i], i);
        EXPECT_EQ(m.TableB()[i], i);
    }
}

// A negative value divides by k where a positive one multiplies, so a k of 0 could not be used
// here. With k near 174, entry 175 would come to about 65600 and is clipped to 65280, while entry
// 173 gives 64853 and stays below white.
TEST(CIBManualCorrection, CyanMinus300ClipsRedToWhiteAboveK) {
    CIBManualCorrection m;
    m.MakeTbl2(-300, 0, 0, 0, false);
    const double k = K(299.0 / 300.0, 0);
    const int from = static_cast<int>(k);
    EXPECT_EQ(m.TableR()[from + 1], 65280);
    EXPECT_EQ(m.TableR()[65280], 65280);
    EXPECT_EQ(m.TableR()[from - 1], static_cast<int>((from - 1) * 65280.0 / k));
    EXPECT_LT(m.TableR()[from - 1], 65280);
    EXPECT_EQ(m.TableG()[from + 1], from + 1);
}

// Density is applied to the colour result after that has been cut to an integer and clipped, so
// the order shows in the last digit. For red, 20000 becomes 11695 through cyan 100 and then 6076
// through density 120. Green at 65280 is clipped to white first, and blue, with yellow 0, gets the
// density alone.
TEST(CIBManualCorrection, DensityComposesAfterTheColours) {
    CIBManualCorrection m;
    m.MakeTbl2(100, -50, 0, 120, false);
    const double kc = K(100 / 300.0, 0), km = K(50 / 300.0, 0), kd = K(120 / 300.0, 0);
    for (int i : {500, 20000, 65280}) {
        const int r = std::min(static_cast<int>(i * kc / 65280), 65280);
        const int g = std::min(static_cast<int>(i * 65280.0 / km), 65280);
        EXPECT_EQ(m.TableR()[i], static_cast<int>(r * kd / 65280)) << i;
        EXPECT_EQ(m.TableG()[i], static_cast<int>(g * kd / 65280)) << i;
        EXPECT_EQ(m.TableB()[i], static_cast<int>(i * kd / 65280)) << i;
    }
}

// One object is used twice on purpose: if the second call composed its curves onto the tables left
// by the first, the two pictures would differ.
TEST(CIBManualCorrection, TablesAreMadeAnewOnEveryCall) {
    CIBImageRAW8_8 src, once, twice;
    IBFillRandom(src, 16, 8, 31);
    CIBManualCorrection m;
    m.ManualCMYDAdjust(&src, &once, 120, -40, 60, 30, 0, false);
    m.ManualCMYDAdjust(&src, &twice, 120, -40, 60, 30, 0, false);
    EXPECT_EQ(IBSamples(twice), IBSamples(once));
}

// With the automatic fix on, positive values start from level 5 and negative ones from level 20;
// without it the base is 0. At magenta 300 this puts k at about 1451, above 5 * 256 = 1280, where
// base 0 would leave only 174.
TEST(CIBManualCorrection, AutoFixBaseLevels) {
    EXPECT_NEAR(CIBManualCorrectionTbl::GainLevel(150, true), K(0.5, 5), 1e-9);
    EXPECT_NEAR(CIBManualCorrectionTbl::GainLevel(-150, true), K(0.5, 20), 1e-9);
    EXPECT_NEAR(CIBManualCorrectionTbl::GainLevel(300, true), K(299.0 / 300.0, 5), 1e-9);
    EXPECT_NEAR(CIBManualCorrectionTbl::GainLevel(150, false), K(0.5, 0), 1e-9);
    CIBManualCorrection m;
    m.MakeTbl2(0, 300, 0, 0, true);
    // White stays above 5 levels.
    EXPECT_GT(m.TableG()[65280], 5 * 256);
}

TEST(CIBManualCorrection, PowerCurvesOfMode1) {
    CIBImageRAW8_8 src, dst;
    IBFillUniform(src, 3, 1, 0, 0, 0);
    // These are a quarter, a half and all of white, so exponent 3 gives 1020, 8160 and 65280. This
    // mode rounds to the nearest integer, whereas the tables of mode 0 cut the fraction off.
    const uint16_t v[3] = {16320, 32640, 65280};
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) src.RowPtr(0)[3 * x + c] = v[x];
    }
    // Cyan +150: exponent 3; magenta -150: 1/3; yellow 0 with density -300: 1/5; cyan +300 with
    // density -300 cancel (5 then 0.2).
    CIBManualCorrection().ManualCMYDAdjust(&src, &dst, 150, -150, 0, 0, 1, false);
    for (int x = 0; x < 3; ++x) {
        const double in = v[x] / 65280.0;
        EXPECT_EQ(dst.RowPtr(0)[3 * x], static_cast<int>(std::pow(in, 3.0) * 65280 + 0.5));
        EXPECT_EQ(dst.RowPtr(0)[3 * x + 1],
                  static_cast<int>(std::pow(in, 1.0 / 3.0) * 65280 + 0.5));
        EXPECT_EQ(dst.RowPtr(0)[3 * x + 2], v[x]);
    }
    CIBManualCorrection().ManualCMYDAdjust(&src, &dst, 300, 0, 0, -300, 1, false);
    // A tolerance of 1 leaves no room for an integer step between the two powers: 16320 to the
    // fifth power is 63.75, and rounding that to 64 before taking the root would end about 13 too
    // high.
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(dst.RowPtr(0)[3 * x], v[x], 1) << x;
}

TEST(CIBManualCorrection, RefusedValuesAndModes) {
    CIBImageRAW8_8 src, dst;
    IBFillRandom(src, 8, 8, 21);
    // Each row breaks one rule only: a value one step outside -300 to 300, or a mode other than 0
    // and 1. All of them have to end in the same code 3, as does a null destination.
    for (auto [c, m, y, d, mode] : {std::tuple{301, 0, 0, 0, 0},
                                    {0, -301, 0, 0, 1},
                                    {0, 0, 301, 0, 0},
                                    {0, 0, 0, -301, 0},
                                    {0, 0, 0, 0, 2},
                                    {0, 0, 0, 0, -1}}) {
        ExpectIBThrow(
            [&] { CIBManualCorrection().ManualCMYDAdjust(&src, &dst, c, m, y, d, mode, false); },
            3);
    }
    ExpectIBThrow(
        [&] { CIBManualCorrection().ManualCMYDAdjust(&src, nullptr, 0, 0, 0, 0, 0, false); }, 3);
}

TEST(CIBManualCorrection, OlderVariantTables) {
    CIBManualCorrectionTbl t;
    t.MakeSubTbl(-300);
    EXPECT_EQ(t.Sub()[65280], 32000);
    t.MakeSubTbl(300);
    EXPECT_EQ(t.Sub()[51200], 65280);
    t.MakeMainTbl(150, false);
    const double k = K(0.5, 0);
    // Entry 30000 is 0.4596 of white; to the power 1.2 that is 0.3934, and times k = 27786 it
    // gives about 10930.
    EXPECT_EQ(t.Main()[30000], static_cast<int>(std::pow(30000 / 65280.0, 1.2) * k));
    CIBManualCorrection m;
    // Without values the power curve of the main table still bends (exponent 1 / 1.2).
    m.MakeTbl(0, 0, 0, 0, false);
    EXPECT_EQ(m.TableR()[777],
              static_cast<int>(std::pow(777 / 65280.0, 0.8333333333333334) * 65280));
    EXPECT_EQ(m.TableR()[65280], 65280);
    m.MakeTbl(150, 0, 0, 0, false);
    // The main table still holds the curve made for 150 above, so this shows that the remaining
    // zero values add nothing to it at this entry.
    EXPECT_EQ(m.TableR()[30000], t.Main()[30000]);
}

}  // namespace

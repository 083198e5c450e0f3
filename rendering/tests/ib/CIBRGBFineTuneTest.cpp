// Tests of CIBRGBFineTune: per-channel tone curves of the RGB fine tune.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "Function/CIBRGBFineTune.h"
#include "Function/RGBTuneParam.h"
#include "IBTestUtil.h"
#include "IBToneTestUtil.h"

namespace {

// Checks the tone tables of the RGB fine tune, from the limits on the parameters through the
// single curve stages to the lookup on an image. A table has kN doubles indexed by an 8.8 sample,
// where 65280 is 255 x 256. makeRGBToneTBL builds all three tables and makeChannelToneTBL builds
// one; both check the parameters first. The Make...Curve stages rewrite a table in place, so their
// tests start from Identity and compare the result with a formula. adjustRGBFineTune then applies
// finished tables to pixels.
constexpr int kN = CIBRGBFineTune::kTableSize;

struct Tables {
    std::vector<double> r = std::vector<double>(kN), g = std::vector<double>(kN),
                        b = std::vector<double>(kN);
    void Make(RGBTuneParam& p) { CIBRGBFineTune::makeRGBToneTBL(r.data(), g.data(), b.data(), &p); }
};

// Four sets of levels are filled: indexes 0 to 2 for the channels and a further one at 3, which is
// checked as well. Brightness, contrast and balance stay 0 through the value initialisation.
RGBTuneParam Neutral() {
    RGBTuneParam p{};
    for (int i = 0; i < 4; ++i) {
        p.white[i] = 255;
        p.middle[i] = 128;
        p.black[i] = 0;
    }
    return p;
}

std::vector<double> Identity() {
    std::vector<double> t(kN);
    for (int i = 0; i < kN; ++i) t[i] = i;
    return t;
}

// The middle level 128 is 32768 in 8.8, while half the range is 32640, so the neutral gamma is
// slightly above 1. Both ends map to themselves, since 0 and 1 are unchanged by a power.
TEST(CIBRGBFineTune, NeutralValuesDarkenTheMiddleSlightly) {
    Tables t;
    RGBTuneParam p = Neutral();
    t.Make(p);
    // Each of the two level stages maps 128.0 to 127.5: (x / 65280)^gamma x 65280 with
    // gamma = ln 0.5 / ln(32768 / 65280).
    const double gamma = std::log(0.5) / std::log(32768.0 / 65280.0);
    auto level = [&](double x) { return std::pow(x / 65280.0, gamma) * 65280.0; };
    for (int i : {0, 1000, 32768, 50000, 65280}) {
        EXPECT_NEAR(t.r[i], level(level(i)), 1e-6) << i;
        EXPECT_DOUBLE_EQ(t.g[i], t.r[i]);
        EXPECT_DOUBLE_EQ(t.b[i], t.r[i]);
    }
    EXPECT_NEAR(level(32768), 32640.0, 1e-6);
    EXPECT_EQ(t.r[0], 0.0);
    EXPECT_NEAR(t.r[65280], 65280.0, 1e-9);
}

// One channel's table alone: its own balance on the two level stages, the other channels'
// values left out, the same checks.
TEST(CIBRGBFineTune, OneChannelTableAlone) {
    RGBTuneParam p = Neutral();
    // The stage receives the balance plus 128, here 64, so the factor is (64 + 128) / 256 = 0.75.
    p.balance[1] = -64;  // x (64 + 128) / 256
    // A value for another channel, which must not show in the tables of channels 1 and 0.
    p.balance[2] = 50;
    const double gamma = std::log(0.5) / std::log(32768.0 / 65280.0);
    auto level = [&](double x) { return std::pow(x / 65280.0, gamma) * 65280.0; };
    std::vector<double> t(kN);
    CIBRGBFineTune::makeChannelToneTBL(t.data(), &p, 1);
    for (int i : {0, 1000, 32768, 65280}) EXPECT_NEAR(t[i], 0.75 * level(level(i)), 1e-6) << i;
    CIBRGBFineTune::makeChannelToneTBL(t.data(), &p, 0);
    for (int i : {0, 1000, 32768, 65280}) EXPECT_NEAR(t[i], level(level(i)), 1e-6) << i;

    ExpectIBThrow([&] { CIBRGBFineTune::makeChannelToneTBL(t.data(), &p, 3); }, 3);
    ExpectIBThrow([&] { CIBRGBFineTune::makeChannelToneTBL(nullptr, &p, 0); }, 3);
    ExpectIBThrow([&] { CIBRGBFineTune::makeChannelToneTBL(t.data(), nullptr, 0); }, 3);
    // Channel 0 is asked for, yet the bad white level of channel 2 is refused: the whole record is
    // checked whichever table is built.
    p.white[2] = 256;
    ExpectIBThrow([&] { CIBRGBFineTune::makeChannelToneTBL(t.data(), &p, 0); }, 3);
}

// Each row spoils one neutral value, so the exception can be put down to that value. Levels must
// lie in 0 to 255 with black < mid < white strictly; brightness, contrast and balance go from -127
// to 127.
TEST(CIBRGBFineTune, RangeAndOrderChecks) {
    struct Row {
        const char* what;
        std::function<void(RGBTuneParam&)> change;
    };
    const std::vector<Row> rows = {
        {"black = mid", [](RGBTuneParam& p) { p.black[1] = 128; }},
        {"mid = white", [](RGBTuneParam& p) { p.middle[3] = 255; }},
        {"black above mid", [](RGBTuneParam& p) { p.black[0] = 200; }},
        {"brightness 128", [](RGBTuneParam& p) { p.brightness[2] = 128; }},
        {"brightness -128", [](RGBTuneParam& p) { p.brightness[3] = -128; }},
        {"contrast 128", [](RGBTuneParam& p) { p.contrast[0] = 128; }},
        {"contrast -128", [](RGBTuneParam& p) { p.contrast[1] = -128; }},
        {"white 256", [](RGBTuneParam& p) { p.white[0] = 256; }},
        {"mid -1", [](RGBTuneParam& p) { p.middle[2] = -1; }},
        {"black -1", [](RGBTuneParam& p) { p.black[2] = -1; }},
        {"balance 128", [](RGBTuneParam& p) { p.balance[0] = 128; }},
        {"balance -128", [](RGBTuneParam& p) { p.balance[2] = -128; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RGBTuneParam p = Neutral();
        r.change(p);
        Tables t;
        ExpectIBThrow([&] { t.Make(p); }, 3);
    }
    Tables t;
    RGBTuneParam p = Neutral();
    ExpectIBThrow([&] { CIBRGBFineTune::makeRGBToneTBL(nullptr, t.g.data(), t.b.data(), &p); }, 3);
    ExpectIBThrow(
        [&] { CIBRGBFineTune::makeRGBToneTBL(t.r.data(), t.g.data(), t.b.data(), nullptr); }, 3);
    // The limits themselves pass.
    p.brightness[0] = 127;
    p.contrast[1] = -127;
    p.balance[2] = -127;
    p.black[3] = 0;
    p.middle[3] = 1;
    p.white[3] = 2;
    t.Make(p);
}

// The stages take the setting shifted by 128, so 128 means no change, and values outside the range
// leave the table alone without an exception.
TEST(CIBRGBFineTune, CurveStagesIgnore128AndValuesOutside0To256) {
    using Stage = void (*)(double*, int);
    for (Stage stage : {&CIBRGBFineTune::MakeContrastCurve, &CIBRGBFineTune::MakeBrightnessCurve,
                        &CIBRGBFineTune::MakeBalanceCurve}) {
        for (int v : {128, -1, 257}) {
            std::vector<double> t = Identity();
            stage(t.data(), v);
            EXPECT_EQ(t, Identity()) << v;
        }
        // Shows that each stage does act on an ordinary value; otherwise a stage that did nothing
        // would pass the loop above.
        std::vector<double> t = Identity();
        stage(t.data(), 100);
        EXPECT_NE(t, Identity());
    }
}

TEST(CIBRGBFineTune, LevelsWithoutAMiddleHaveNoGamma) {
    // black = mid or mid = white leaves no exponent that maps the middle to one half: a domain
    // error (recoverable), not a division by zero.
    for (auto [b, m, w] : {std::tuple{100 * 256, 100 * 256, 200 * 256},
                           {0, 255 * 256, 255 * 256},
                           {200 * 256, 100 * 256, 50 * 256}}) {
        std::vector<double> t = Identity();
        // The levels are in 8.8, unlike those in RGBTuneParam. The table must still be the
        // identity afterwards, so the check has to come before the first write.
        ExpectIBThrow([&] { CIBRGBFineTune::MakeBlackMidWhiteCurve(t.data(), b, m, w); }, 15);
        EXPECT_EQ(t, Identity());
    }
}

TEST(CIBRGBFineTune, CurveStageFormulas) {
    std::vector<double> t = Identity();
    CIBRGBFineTune::MakeContrastCurve(t.data(), 1);  // contrast -127: nearly flat
    for (int i = 0; i < kN; i += 97) EXPECT_NEAR(t[i], 32640.0, 256.0) << i;
    // About 32385.5, which lies 254.5 below the middle and explains the tolerance of 256 above.
    EXPECT_NEAR(t[0], (127.0 * 65281) / 256, 1e-9);

    t = Identity();
    CIBRGBFineTune::MakeContrastCurve(t.data(), 192);
    // About 1527 for an input of 10000. The upper half mirrors the lower one, so 55280, which is
    // 65280 - 10000, must give 65280 - f.
    const double f = 10000.0 * 65281 * 64 * 64 / (65281.0 * 192 * 192 - 1024.0 * 10000 * 64);
    EXPECT_NEAR(t[10000], f, 1e-6);
    EXPECT_NEAR(t[55280], 65280.0 - f, 1e-6);
    EXPECT_LT(t[10000], 10000.0);

    t = Identity();
    CIBRGBFineTune::MakeBrightnessCurve(t.data(), 64);
    // The curve has two parts: a bent one at the low end, about 2952 for 10000, and a straight one
    // higher up, 23679.75 for 40000. A value of 64 is below the neutral 128 and darkens both.
    EXPECT_NEAR(t[10000], 64.0 * 64 * 65281 * 10000 / (10000.0 * (256 * 64 - 32768) + 1069563904.0),
                1e-6);
    EXPECT_NEAR(t[40000], (256.0 * 40000 + 64 * 65281 - 8355968) / 256, 1e-6);

    t = Identity();
    // Above 128 the factor is 256 / (384 - 228) = 256 / 156, the reciprocal of the one for 28
    // below. 65000 would pass the top and is held at 65280.
    CIBRGBFineTune::MakeBalanceCurve(t.data(), 228);
    EXPECT_NEAR(t[10000], 10000.0 * 256 / 156, 1e-9);
    EXPECT_EQ(t[65000], 65280.0);
    t = Identity();
    CIBRGBFineTune::MakeBalanceCurve(t.data(), 28);
    EXPECT_NEAR(t[10000], 10000.0 * 156 / 256, 1e-9);
}

// Output n is at d[3 * x + c]. Results are cut, not rounded: r[2] = 1.75 gives 1 and 1234.9 gives
// 1234. In blue, b[2] = -1 becomes 0 and b[65280] = 65277 passes.
TEST(CIBRGBFineTune, ApplicationLooksUpAndLimits) {
    std::vector<double> r(kN), g(kN), b(kN);
    for (int i = 0; i < kN; ++i) {
        r[i] = i * 0.5 + 0.75;
        g[i] = 70000.0;   // limited to 65280
        b[i] = -3.0 + i;  // negatives become 0
    }
    // Set apart from the formula so that a lookup at the last entry can be recognised for the
    // samples 65280 and 65535.
    r[65280] = 1234.9;
    CIBImageRAW8_8 src, dst;
    IBFillUniform(src, 4, 1, 0, 0, 0);
    const uint16_t samples[4] = {0, 2, 65280, 65535};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 3; ++c) src.RowPtr(0)[3 * x + c] = samples[x];
    }
    CIBRGBFineTune::adjustRGBFineTune(&src, &dst, r.data(), g.data(), b.data());
    const uint16_t* d = dst.RowPtr(0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[3], 1);
    EXPECT_EQ(d[6], 1234);
    EXPECT_EQ(d[9], 1234);  // above 65280: looked up at 65280
    EXPECT_EQ(d[1], 65280);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[5], 0);
    EXPECT_EQ(d[11], 65277);
    // A null table passes the image through.
    CIBImageRAW8_8 copy;
    // One missing table is enough to leave all three channels unchanged, and it is not an error; a
    // missing source image is.
    CIBRGBFineTune::adjustRGBFineTune(&src, &copy, r.data(), nullptr, b.data());
    EXPECT_EQ(IBSamples(copy), IBSamples(src));
    ExpectIBThrow(
        [&] { CIBRGBFineTune::adjustRGBFineTune(nullptr, &dst, r.data(), g.data(), b.data()); }, 3);
}

}  // namespace

// Tests of the automatic fix's parameter making against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

// Building blocks of the automatic fix's parameter making, against hand-worked values.
namespace {

// Checks the steps that lead from an image analysis to a lookup table one at a time, against
// values worked by hand. Each step leaves its result in a shared record with two blocks, infoA and
// infoB: level pairs, tone and shadow tables, a saturation gain, a skin shift with its weights.
// The table maker then turns one block into a CIB3DRGB. Tests write a step's inputs straight into
// the record or the analysis, so no earlier step has to run. The record is initialised first,
// which gives straight tables and neutral gains.
std::unique_ptr<tagRVVPRVINFO> NewInfo() {
    auto info = std::make_unique<tagRVVPRVINFO>();
    CIB_IniRvvPrvInfo(info.get());
    return info;
}

// An analysis whose whole-image Y maximum is `white` (every part's bright level too, so the
// measured maximum agrees), shadow point and minimum `black`, and no chroma.
void Levels(CIBParamPrv& prv, int white, int black) {
    // Clears the whole analysis, so faces and chroma have to be set after this call or they are
    // lost.
    std::memset(&prv.analysisInfo, 0, sizeof(prv.analysisInfo));
    std::memset(&prv.outputInfo, 0, sizeof(prv.outputInfo));
    // The clearing above also wiped this pointer, so it must be set again afterwards, together
    // with the valid mark.
    prv.outputInfo.analysisInfo = &prv.analysisInfo;
    prv.outputInfo.valid = 1;
    _ANALYSIS_CHANNEL& y = prv.analysisInfo.whole.channel[_ANALYSIS_BLOCK::kY];
    y.max = static_cast<int16_t>(white);
    y.min = static_cast<int16_t>(black);
    prv.analysisInfo.whole.darkLevel = black;
    for (auto& row : prv.analysisInfo.part) {
        for (auto& p : row) p.brightLevel = white;
    }
    // Flash and exposure influence the level and saturation steps. They start at 0 here, and cases
    // that need them set them later.
    prv.exifFlashFired = 0;
    prv.exifExposureTime = 0;
}

// Only Cb is set. Cr stays at the 0 left by Levels, so the chroma of each part comes from this one
// value.
void PartChroma(CIBParamPrv& prv, int cb) {
    for (auto& row : prv.analysisInfo.part) {
        for (auto& p : row) p.channel[_ANALYSIS_BLOCK::kCb].mean = static_cast<int16_t>(cb);
    }
}

TEST(CIBAutoFixParam, InitialState) {
    auto info = NewInfo();
    EXPECT_EQ(info->atcCurve[255], 255 * 256);
    EXPECT_EQ(info->infoA.toneLut[1000], 1000);
    // Indexes run to 65535, but values stop at 65280, which is level 255 in 256ths.
    EXPECT_EQ(info->infoB.shadowLut[65535], 65280);
    EXPECT_EQ(info->infoA.saturationGain, 1.0);
    EXPECT_EQ(info->infoA.camWhiteZ, 108.89);
    // Entry 4 lies on the diagonal of a 3 x 3 matrix and entry 1 beside it, so the two sample an
    // identity matrix.
    EXPECT_EQ(info->infoA.balanceMatrix[4], 1.0);
    EXPECT_EQ(info->infoA.balanceMatrix[1], 0.0);
}

// White 200, black 40 with no chroma: white weight 1 (a = 200), h = 250, hh = 50; black
// k = 40, o = -35, r = 0.75 l.
TEST(CIBAutoFixParam, LevelCorrectionByScene) {
    struct Case {
        const char* what;
        int scene, faceSize, flash, blackOut, whiteOut;
    };
    // White moves by 50 times the strength l: 0.5 gives 225. Black moves down by 35 * 0.75 l * l,
    // cut to a whole number: l = 0.5 gives 6.56, cut to 6, so 40 becomes 34, and l = 1 gives 26.25
    // and so 14. At strength 0 both levels stay where they were measured.
    const Case cases[] = {
        {"scene 0: strength 0.5", 0, 0, 0, 34, 225},
        {"scene 1: strength 0", 1, 0, 0, 40, 200},
        {"scene 2: strength 0.2", 2, 0, 0, 39, 210},
        {"scene 3: strength 1", 3, 0, 0, 14, 250},
        {"scene 7: strength 0", 7, 0, 0, 40, 200},
        {"scene 3, large face", 3, 60, 0, 40, 200},
        {"scene 3, face 20 %", 3, 20, 0, 29, 233},
        {"scene 0, small face: strength 1", 0, 3, 0, 14, 250},
        {"scene 3, face 20 % and flash", 3, 20, 1, 40, 200},
        {"scene 6 keeps 1 with a large face and flash", 6, 60, 1, 14, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Levels(prv, 200, 40);
        prv.sceneId = c.scene;
        prv.exifFlashFired = c.flash;
        // A face size of 20 brings scene 3 down to a strength of about 2/3: white becomes 200 + 33
        // = 233 and black 40 - 11 = 29. Flash on top of that takes it to 0, while scene 6 keeps
        // its full strength.
        if (c.faceSize > 0) {
            prv.analysisInfo.faceCount = 1;
            prv.analysisInfo.faceSize = c.faceSize;
        }
        auto info = NewInfo();
        CIB_IntelligentLevelCorrection(&prv, info.get());
        // The input levels stay as measured whatever the strength; just the output levels move.
        EXPECT_EQ(info->blackIn, 40);
        EXPECT_EQ(info->whiteIn, 200);
        EXPECT_EQ(info->blackOut, c.blackOut);
        EXPECT_EQ(info->whiteOut, c.whiteOut);
    }
}

TEST(CIBAutoFixParam, CrossingLevelsAreNotComputable) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    // Black equal to white leaves a span of 0, so there is no stretch to compute and the step
    // throws instead of returning levels.
    Levels(prv, 200, 200);
    prv.sceneId = 3;
    auto info = NewInfo();
    ExpectIBThrow([&] { CIB_IntelligentLevelCorrection(&prv, info.get()); }, 16);
}

TEST(CIBAutoFixParam, JoinStretchesTheCurveInput) {
    auto info = NewInfo();
    info->whiteIn = 200;
    info->whiteOut = 250;
    CIB_AtcIlcIntegrate(info.get());
    // The gain is 250 / 200 = 1.25. Entry 52224 is the last one below the cap's reach, as it gives
    // exactly 65280; 52225 would give 65281 and is held at 65280.
    for (int i : {0, 1, 1000, 200 * 256, 52224, 52225, 65535}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info->infoA.toneLut[i], std::min(static_cast<int>(1.25 * i), 65280));
    }
}

TEST(CIBAutoFixParam, ShadowControl) {
    {  // A: level 40 moves to black 14, white stays
        auto info = NewInfo();
        info->infoA.blackPoint = 14;
        // The table is a line that keeps 255 fixed and sends 40 to 14, with slope 241 / 215, about
        // 1.12. At level 0 it would fall to about -31, hence the clamp to 0.
        ShadowControlLutA(&info->infoA, 40);
        EXPECT_NEAR(info->infoA.shadowLut[40 * 256], 14 * 256, 1);
        EXPECT_EQ(info->infoA.shadowLut[65280], 65280);
        EXPECT_EQ(info->infoA.shadowLut[0], 0);  // clamped below black
    }
    struct Case {
        const char* what;
        bool b;
        int blackPoint, level, tone;
    };
    // In each of these cases the tone value to be moved is already white, 65280. A line through it
    // and the fixed white point would have a span of 0, so the shadow table is left straight.
    const Case unchanged[] = {
        {"A with level 255", false, 14, 255, -1},
        {"A whose level is already white", false, 14, 40, 65280},
        {"B with black point 255", true, 255, 0, -1},
        {"B whose black is already white", true, 20, 0, 65280},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.what);
        auto info = NewInfo();
        tagRVVMake3DInfo* block = c.b ? &info->infoB : &info->infoA;
        block->blackPoint = c.blackPoint;
        // A tone of -1 keeps the straight curve from the initial state.
        if (c.tone >= 0) std::fill(std::begin(block->toneLut), std::end(block->toneLut), c.tone);
        if (c.b) {
            ShadowControlLutB(block);
        } else {
            ShadowControlLutA(block, c.level);
        }
        for (int i = 0; i < 65536; ++i) {
            ASSERT_EQ(block->shadowLut[i], std::min(i, 65280)) << i;
        }
    }
    {  // B: j = black point level, its tone value moves to the black point
        auto info = NewInfo();
        info->infoB.blackPoint = 20;
        for (int i = 0; i < 65536; ++i) info->infoB.toneLut[i] = std::min(i + 2560, 65280);
        ShadowControlLutB(&info->infoB);
        // s = (65280 - 5120) / (65280 - 7680)
        const double s = 60160.0 / 57600.0;
        // Black point 20 is entry 5120, whose tone value is 5120 + 2560 = 7680. The line sends
        // 7680 to 5120 and keeps 65280, so its slope is 47 / 45 and entry 30000 becomes 65280 -
        // 35280 * 47 / 45 = 28432.
        EXPECT_EQ(info->infoB.shadowLut[30000],
                  static_cast<int>(30000 * s + (1 - s) * 65280 + 0.5));
    }
}

TEST(CIBAutoFixParam, SaturationGainTable) {
    struct Case {
        const char* what;
        int scene, chromaMean, partCb, faces, flash, exposure;
        double gain;
    };
    // The parts' chroma S limits the gain to 80 / S, but never to less than 1. S = 70 gives 1.143,
    // below the 1.3 of scene 2, so the limit wins; S = 100 would give 0.8 and ends at 1.0.
    const Case cases[] = {
        {"neutral scene 0", 0, 0, 0, 0, 0, 0, 1.1},
        {"scene 0, e 20..29", 0, 15, 0, 0, 0, 0, 1.05},
        {"scene 0, e 30", 0, 19, 0, 0, 0, 0, 1.0},
        {"scene 0, S 100 caps", 0, 0, 100, 0, 0, 0, 1.0},
        {"scene 2, e 0", 2, 0, 0, 0, 0, 0, 1.3},
        {"scene 2, e 0, faces", 2, 0, 0, 1, 0, 0, 1.1},
        {"scene 2, e 64", 2, 40, 0, 0, 0, 0, 1.1},
        {"scene 4 with flash", 4, 0, 0, 0, 1, 0, 1.1},
        {"scene 3 with flash, short exposure", 3, 0, 0, 0, 1, 0, 1.3},
        {"scene 5 with flash, long exposure", 5, 0, 0, 0, 1, 1, 1.1},
        {"scene 2, S 70 caps at 80/70", 2, 0, 70, 0, 0, 0, 80.0 / 70.0},
        {"scene 8", 8, 0, 0, 0, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Levels(prv, 200, 40);
        prv.sceneId = c.scene;
        prv.analysisInfo.whole.channel[_ANALYSIS_BLOCK::kChroma].mean =
            static_cast<int16_t>(c.chromaMean);
        PartChroma(prv, c.partCb);
        prv.analysisInfo.faceCount = c.faces;
        prv.exifFlashFired = c.flash;
        prv.exifExposureTime = c.exposure;
        auto info = NewInfo();
        CIB_CalcSaturationAmount(&prv, &info->infoA);
        EXPECT_NEAR(info->infoA.saturationGain, c.gain, 1e-12);
    }
}

TEST(CIBAutoFixParam, FaceColourPull) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> faces;
        int strength;
        double shiftCb, shiftCr;
    };
    // The pull aims at (-17, 22), so this is the distance from a neutral face, about 27.8. Vectors
    // longer than 20 are shortened to 20, here to about (-12.2, 15.8). From (0, 15) the vector is
    // (-17, 7), 18.4 long, and is kept.
    const double l = std::sqrt(17.0 * 17.0 + 22.0 * 22.0);
    const Case cases[] = {
        {"inside the skin quadrangle", {{-15, 20}}, 100, 0, 0},
        {"too saturated", {{20, 20}}, 100, 0, 0},
        {"strength 0", {{0, 0}}, 0, 0, 0},
        {"neutral: scaled to length 20", {{0, 0}}, 100, -17 * 20 / l, 22 * 20 / l},
        {"short vector kept", {{0, 15}}, 100, -17, 7},
        {"nearest of two", {{20, 20}, {0, 15}}, 100, -17, 7},
        {"both components negative",
         {{5, 25}},
         100,
         -22 * 20 / std::sqrt(22.0 * 22 + 9),
         -3 * 20 / std::sqrt(22.0 * 22 + 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Levels(prv, 200, 40);
        prv.analysisInfo.faceCount = static_cast<int>(c.faces.size());
        // Works as a percentage: 100 gives full weights, 50 halves them, and 0 means no pull at
        // all.
        prv.lseReliability = c.strength;
        auto info = NewInfo();
        for (size_t i = 0; i < c.faces.size(); ++i) {
            info->infoA.faceY[i] = 100;
            info->infoA.faceCb[i] = c.faces[i].first;
            info->infoA.faceCr[i] = c.faces[i].second;
        }
        info->infoA.skinWeight[10] = 5;  // cleared when no pull is made
        CIB_CalcFaceColorOptAmount(&prv, &info->infoA);
        EXPECT_NEAR(info->infoA.skinShiftCb, c.shiftCb, 1e-9);
        EXPECT_NEAR(info->infoA.skinShiftCr, c.shiftCr, 1e-9);
        if (c.shiftCb == 0 && c.shiftCr == 0) {
            EXPECT_EQ(info->infoA.skinWeight[10], 0.0);
        }
    }
    {  // weights: rising to the face's luminance, falling to 255, times the strength
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Levels(prv, 200, 40);
        prv.analysisInfo.faceCount = 1;
        prv.lseReliability = 50;
        auto info = NewInfo();
        info->infoA.faceY[0] = 100;
        CIB_CalcFaceColorOptAmount(&prv, &info->infoA);
        // With the face at 100 and strength 0.5, level 50 is halfway up the rise: 0.5 * 50 / 100 =
        // 0.25. Level 178 is on the way down: 0.5 * (255 - 178) / 155.
        EXPECT_DOUBLE_EQ(info->infoA.skinWeight[50], 0.25);
        EXPECT_DOUBLE_EQ(info->infoA.skinWeight[100], 0.5);
        EXPECT_DOUBLE_EQ(info->infoA.skinWeight[255], 0.0);
        EXPECT_DOUBLE_EQ(info->infoA.skinWeight[178], 0.5 * 77 / 155);
    }
}

// Returns the largest error of any channel at any node, in 256ths of a level. Nodes are 16 levels
// apart, and the last one, 16 * 16 = 256, is held at 255.
int MaxNodeDistanceFromStraight(const CIB3DRGB& lut) {
    int worst = 0;
    for (int r = 0; r < 17; ++r) {
        for (int g = 0; g < 17; ++g) {
            for (int b = 0; b < 17; ++b) {
                const unsigned short* v = lut.GetTable() + CIB3DRGB::NodeStart(r, g, b);
                const int want[3] = {std::min(r * 16, 255) * 256, std::min(g * 16, 255) * 256,
                                     std::min(b * 16, 255) * 256};
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(v[c] - want[c]));
            }
        }
    }
    return worst;
}

TEST(CIBAutoFixParam, InitialBlockBuildsANearlyStraightTable) {
    for (int word : {0, 1}) {
        SCOPED_TRACE(word);
        auto info = NewInfo();
        CIB3DRGB lut;
        lut.SetColorSpace(word);
        CIB_Make3DLUTcommon(&lut, &info->infoA);
        EXPECT_TRUE(lut.IsFilled());
        // Only colour space 0 is held to the straight table, within 128 units or half a level;
        // space 1 just has to produce a filled table.
        if (word == 0) {
            EXPECT_LE(MaxNodeDistanceFromStraight(lut), 128);
        }
    }
    auto info = NewInfo();
    CIB3DRGB lut;
    lut.SetColorSpace(2);
    ExpectIBThrow([&] { CIB_Make3DLUTcommon(&lut, &info->infoA); }, 11);
    // A refused colour space must not leave the table marked as made.
    EXPECT_FALSE(lut.IsFilled());
}

TEST(CIBAutoFixParam, BothNegativePullIsNotApplied) {
    auto info = NewInfo();
    CIB3DRGB plain;
    plain.SetColorSpace(0);
    CIB_Make3DLUTcommon(&plain, &info->infoA);
    info->infoA.skinShiftCb = -12;
    info->infoA.skinShiftCr = -2;
    // Full weight at every level makes sure that unchanged nodes come from the signs of the shift
    // and not from a weight of 0.
    std::fill(std::begin(info->infoA.skinWeight), std::end(info->infoA.skinWeight), 1.0);
    CIB3DRGB pulled;
    pulled.SetColorSpace(0);
    CIB_Make3DLUTcommon(&pulled, &info->infoA);
    EXPECT_EQ(std::memcmp(plain.GetTable(), pulled.GetTable(),
                          sizeof(unsigned short) * CIB3DRGB::kNodeValues),
              0);
    info->infoA.skinShiftCr = 2;  // one component above 0.001: applied
    CIB3DRGB applied;
    applied.SetColorSpace(0);
    CIB_Make3DLUTcommon(&applied, &info->infoA);
    EXPECT_NE(std::memcmp(plain.GetTable(), applied.GetTable(),
                          sizeof(unsigned short) * CIB3DRGB::kNodeValues),
              0);
}

}  // namespace

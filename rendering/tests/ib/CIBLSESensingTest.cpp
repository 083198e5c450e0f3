// Tests of the light-source estimation's sensing: face and block colours and the estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "IBHandleFixture.h"

namespace {

struct Run {
    int count, y, cb, cr;
};

struct Images {
    CIBImageYCC24 ycc;
    CIBImagesRAW8_0 rgb;
};

int Clamp255(double v) {
    return std::clamp(static_cast<int>(v), 0, 255);
}

// A one-row Y,Cb,Cr image of the runs, and its R,G,B form (BT.601, truncated).
void MakeImages(Images& im, std::initializer_list<Run> runs) {
    int n = 0;
    for (const Run& r : runs) n += r.count;
    im.ycc.Create(n, 1);
    im.rgb.Create(n, 1);
    uint8_t* p = im.ycc.RowPtr(0);
    uint8_t* q = im.rgb.RowPtr(0);
    for (const Run& r : runs) {
        for (int i = 0; i < r.count; ++i, p += 3, q += 3) {
            p[0] = static_cast<uint8_t>(r.y);
            p[1] = static_cast<uint8_t>(r.cb + 128);
            p[2] = static_cast<uint8_t>(r.cr + 128);
            q[0] = static_cast<uint8_t>(Clamp255(r.y + 1.401978 * r.cr));
            q[1] = static_cast<uint8_t>(Clamp255(r.y - 0.34412 * r.cb - 0.71411 * r.cr));
            q[2] = static_cast<uint8_t>(Clamp255(r.y + 1.771973 * r.cb));
        }
    }
}

void SetParts(CIBParamPrv& prv, int y, int cb, int cr) {
    for (LSEColorRecord& c : prv.blockColors) c = {{y, cb, cr}};
}

// Restores the library's tables whatever a test did.
struct TablesGuard {
    ~TablesGuard() { CIB_LSEReplaceTables(nullptr); }
};

TEST(CIBLSESensing, FacePathTakesTheBrightLevelsAndTheStrength) {
    struct Case {
        int faceCb, faceCr, strength;
    };
    // Highlight (250, 5, -5): d = sqrt(20^2 + 15^2) = 25 -> 100; d = sqrt(13) -> 24.
    const Case cases[] = {{-10, 15, 100}, {2, -3, 24}};
    for (const Case& c : cases) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Images im;
        MakeImages(im, {{10, 250, 5, -5}, {90, 100, 0, 0}});
        prv.lseFaceSamples.Add({{120, c.faceCb, c.faceCr}});
        CIB_LSESensing(&im.rgb, &im.ycc, &prv);
        EXPECT_EQ(prv.colorTemperature, 20000);
        EXPECT_EQ(prv.lseReliability, c.strength);
        EXPECT_EQ(prv.lseColors[0].value[0], 250);
        EXPECT_EQ(prv.lseColors[0].value[1], 5);
        EXPECT_EQ(prv.lseColors[0].value[2], -5);
        EXPECT_EQ(prv.lseColors[1].value[0], static_cast<int>(250 + 1.401978 * -5));
    }
}

TEST(CIBLSESensing, FacePathWithoutAQualifyingLevelIsNoEstimate) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    Images im;
    MakeImages(im, {{10, 250, -20, 30}, {90, 100, 0, 0}});
    prv.lseFaceSamples.Add({{120, -10, 15}});
    prv.lseReliability = 55;
    CIB_LSESensing(&im.rgb, &im.ycc, &prv);
    EXPECT_EQ(prv.colorTemperature, 10000);
    EXPECT_EQ(prv.lseReliability, 0);
}

TEST(CIBLSESensing, WhiteLocusKeepsOrNeutralisesTheHighlight) {
    struct Case {
        int partCb, partCr, expectedCb, expectedCr;
    };
    // The parts' highlight is truncate(mean + 0.5), so parts at Cr -19 give -18. On the 7000 K
    // point the chroma stays (L = 0); at (7, 1) L = 7.07 + 7.28 - 7.81 = 6.54 scales it by
    // 0.846; at (30, 30) L is far above 15 and it becomes neutral.
    const Case cases[] = {{13, -19, 13, -18}, {7, 1, 5, 0}, {30, 30, 0, 0}};
    for (const Case& c : cases) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Images im;
        MakeImages(im, {{4, 240, c.partCb, c.partCr}});
        SetParts(prv, 240, c.partCb, c.partCr);
        CIB_LSESensing(&im.rgb, &im.ycc, &prv);
        EXPECT_EQ(prv.lseColors[0].value[0], 240);
        EXPECT_EQ(prv.lseColors[0].value[1], c.expectedCb) << c.partCb << "," << c.partCr;
        EXPECT_EQ(prv.lseColors[0].value[2], c.expectedCr) << c.partCb << "," << c.partCr;
        EXPECT_EQ(prv.colorTemperature, 30000);  // nothing skin-like near the highlight
    }
}

TEST(CIBLSESensing, BlackSkinColour) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    Images im;
    // Highlight (17, -22), near the white locus and kept; the skin window (17 towards -Cb,
    // 22 towards +Cr) holds black neutral pixels.
    MakeImages(im, {{20, 240, 17, -22}, {20, 0, 0, 0}});
    SetParts(prv, 240, 17, -23);
    CIB_LSESensing(&im.rgb, &im.ycc, &prv);
    EXPECT_EQ(prv.colorTemperature, 40000);
}

// A photo whose highlight lies on a white point and whose skin sits at the usual chroma
// offset from it: (highlight Cb, Cr) and the skin's Y.
void SkinScene(Images& im, CIBParamPrv& prv, int cbh, int crh, int skinY) {
    MakeImages(im, {{30, 240, cbh, crh}, {60, skinY, cbh - 17, crh + 22}, {10, 90, 0, 0}});
    SetParts(prv, 240, cbh, crh);
}

TEST(CIBLSESensing, VotesAtOneIlluminantGiveItsTemperature) {
    struct Case {
        int cbh, crh, skinY, only, expected;
    };
    // A highlight at 3000 K puts the skin far from the axis (candidates 3000..5000 K); one at
    // 7000 K puts it near the axis (candidates 6000..8000 K).
    const Case cases[] = {{-32, 26, 120, 0, 3000}, {13, -18, 100, 5, 8000}};
    for (const Case& c : cases) {
        TablesGuard guard;
        LSETables t = CIB_LSETables();
        for (int k = 0; k < 6; ++k) {
            t.skinLimit[k] = k == c.only ? 1000 : -1;  // every colour votes for one illuminant
            t.greyLimit[k] = k == c.only ? 1000 : -1;
        }
        CIB_LSEReplaceTables(&t);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Images im;
        SkinScene(im, prv, c.cbh, c.crh, c.skinY);
        CIB_LSESensing(&im.rgb, &im.ycc, &prv);
        EXPECT_EQ(prv.colorTemperature, c.expected);
        EXPECT_EQ(prv.lseColors[2].value[1], c.cbh - 17);
        EXPECT_EQ(prv.lseColors[2].value[2], c.crh + 22);
    }
}

TEST(CIBLSESensing, NoAcceptedCombination) {
    TablesGuard guard;
    LSETables t = CIB_LSETables();
    for (int k = 0; k < 6; ++k) t.skinLimit[k] = -1;  // no skin colour votes anywhere
    CIB_LSEReplaceTables(&t);
    for (int faces : {0, 1}) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        prv.analysisInfo.faceCount = faces;
        Images im;
        SkinScene(im, prv, -32, 26, 120);
        CIB_LSESensing(&im.rgb, &im.ycc, &prv);
        // Skin centre (-49, 48): rho 68.59, L1 40, L2 7; with faces q = 14 / 47.
        const double q = 14.0 / 47.0;
        EXPECT_EQ(prv.colorTemperature,
                  faces == 0 ? 5500 : static_cast<int>((1 - q) * 3000 + q * 4250 + 0.5));
    }
}

TEST(CIBLSESensing, HighlightOfTheParts) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    SetParts(prv, 100, 40, 40);
    prv.blockColors[0] = {{200, 10, -6}};
    prv.blockColors[1] = {{175, -10, 6}};  // weight (175 - 150) / 50 = 0.5
    int y = 0, cb = 0, cr = 0;
    CIB_LSECalcHLP(y, cb, cr, &prv);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(cb, static_cast<int>((10 - 5) / 1.5 + 0.5));
    EXPECT_EQ(cr, static_cast<int>((-6 + 3) / 1.5 + 0.5));
}

TEST(CIBLSETargetSkin, InsideAndOutsideTheRegion) {
    struct Case {
        double cb, cr, expectedCb, expectedCr;
    };
    const Case cases[] = {
        {-15, 20, -15, 20},          // inside: itself
        {0, 0, -8.5, 11.0},          // the walk enters the region at h = 10
        {2000, -2000, 2000, -2000},  // the walk never enters it
    };
    for (const Case& c : cases) {
        double cb = 0, cr = 0;
        CIB_LSECalcTargetSkinColor(c.cb, c.cr, cb, cr);
        EXPECT_DOUBLE_EQ(cb, c.expectedCb) << c.cb << "," << c.cr;
        EXPECT_DOUBLE_EQ(cr, c.expectedCr) << c.cb << "," << c.cr;
    }
}

struct YccD {
    double y, cb, cr;
};

YccD FromRgb(double r, double g, double b) {
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.1687 * r - 0.3312 * g + 0.5 * b,
            0.5 * r - 0.4187 * g - 0.0813 * b};
}

TEST(CIBLSECastCancel, MatrixMapsTheSkinOntoItsTarget) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    prv.colorTemperature = 5000;
    prv.indoorReliability = 80;
    prv.lseColors[3] = {{152, 125, 98}};  // skin about (130, -18, 16)
    CIB_LSEMakeParamCancel(&prv);
    const YccD s = FromRgb(152, 125, 98);
    const YccD r = FromRgb(122.021844, 85.326046, 52.764364);  // the 5000 K reference
    double theta = std::fabs(std::atan2(s.cr, s.cb) - std::atan2(r.cr, r.cb)) * 180.0 / M_PI;
    ASSERT_LT(theta, 20.0);
    const double k = (1.0 - theta / 20.0) * 0.8;
    const double t[3] = {s.y, (1 - k) * s.cb + k * r.cb, (1 - k) * s.cr + k * r.cr};
    const double* M = prv.cam02Param;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(M[3 * i] * s.y + M[3 * i + 1] * s.cb + M[3 * i + 2] * s.cr, t[i], 1e-9);
    }
    EXPECT_EQ(prv.cam02Table[static_cast<int>(s.y)], 1.0);
    EXPECT_DOUBLE_EQ(prv.cam02Table[200], (255.0 - 200) / (255.0 - s.y));
    EXPECT_EQ(prv.cam02Table[255], 0.0);
    // The cast cancel of the skin itself lands on the target (weight 1 below the skin's Y).
    double y = 0, cb = 0, cr = 0;
    ApplyCanselingforFace(s.y, s.cb, s.cr, y, cb, cr, &prv);
    EXPECT_NEAR(cb, t[1], 1e-9);
    EXPECT_NEAR(cr, t[2], 1e-9);
}

TEST(CIBLSECastCancel, SkinPointingAwayOrWhiteGivesTheIdentity) {
    const int skins[][3] = {
        {110, 130, 100},  // Cb below the reference's: strength 0
        {255, 255, 255},  // white skin: no chroma, level weights end at 0 without 0 / 0
    };
    for (const auto& rgb : skins) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        prv.colorTemperature = 5000;
        prv.indoorReliability = 100;
        prv.lseColors[3] = {{rgb[0], rgb[1], rgb[2]}};
        CIB_LSEMakeParamCancel(&prv);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(prv.cam02Param[i], i % 4 == 0 ? 1.0 : 0.0) << i;
        EXPECT_EQ(prv.cam02Table[255], 0.0);
        for (double w : prv.cam02Table) EXPECT_TRUE(std::isfinite(w));
    }
}

TEST(CIBLSEAdaptation, StatusesMakeNothingAndAnEstimateGivesAFiniteWhite) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    prv.colorTemperature = 20000;
    prv.lseResults[0] = 7.0;
    CIB_LSEMakeParam(&prv);
    EXPECT_EQ(prv.lseResults[0], 7.0);

    prv.colorTemperature = 3500;
    prv.indoorReliability = 100;
    prv.lseColors[0] = {{250, -25, 20}};  // a warm highlight
    prv.lseColors[3] = {{200, 120, 70}};  // a warm skin
    CIB_LSEMakeParam(&prv);
    EXPECT_GT(prv.lseResults[0], 0.0);
    EXPECT_LE(prv.lseResults[0], 1.0);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(std::isfinite(prv.lseResults[i]));
    EXPECT_GT(prv.lseResults[2], 0.0);
}

}  // namespace

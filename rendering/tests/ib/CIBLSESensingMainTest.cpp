// Tests of the light-source estimation's sensing through the sensing stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "Function/Sensing/IBSensingMain.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

namespace {

// An 8 x 8 image of one colour in both forms.
void Flat(CIBImageYCC24& ycc, CIBImagesRAW8_0& rgb, int y) {
    ycc.Create(8, 8);
    rgb.Create(8, 8);
    for (int row = 0; row < 8; ++row) {
        uint8_t* p = ycc.RowPtr(row);
        uint8_t* q = rgb.RowPtr(row);
        for (int x = 0; x < 8; ++x) {
            p[3 * x] = static_cast<uint8_t>(y);
            p[3 * x + 1] = 128;
            p[3 * x + 2] = 128;
            q[3 * x] = q[3 * x + 1] = q[3 * x + 2] = static_cast<uint8_t>(y);
        }
    }
}

// A block whose Exif record counts (use-Exif on, version 2.30) with the given white balance
// and exposure mode, an under-exposure scene with weight 50 and a highlight point of 245.
void Prepare(CIBParamPrv& prv, int whiteBalance, int exposureMode) {
    prv.boundColorSpace = 0;
    prv.classifiedExifOption = 1;
    prv.classifiedSceneSetting = -1;
    prv.exifRecord.version = 230;
    prv.exifRecord.whiteBalance = whiteBalance;
    prv.exifRecord.exposureMode = exposureMode;
    prv.outputInfo.sceneId = 6;
    prv.outputInfo.confidence = 80;
    prv.outputInfo.weight = 50;
    prv.analysisInfo.whole.brightLevel = 245;
    prv.colorTemperature = 4321;
}

TEST(CIBLSESensingMain, ManualWhiteBalanceSkipsTheEstimate) {
    for (int wb : {0, 1}) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Prepare(prv, wb, 0);
        CIBImageYCC24 ycc;
        CIBImagesRAW8_0 rgb;
        Flat(ycc, rgb, 120);
        IB_SensingMain_Sensing(&rgb, &ycc, &prv);
        EXPECT_EQ(prv.exifWhiteBalance, wb);
        if (wb == 1) {
            EXPECT_EQ(prv.colorTemperature, 4321);
        } else {
            EXPECT_NE(prv.colorTemperature, 4321);
        }
        EXPECT_EQ(prv.drcWeight, 50);  // scene 6, no faces, no chroma: the weight stays
    }
}

TEST(CIBLSESensingMain, ManualExposureGivesNoDynamicRangeWeight) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    Prepare(prv, 0, 1);
    prv.drcWeight = 77;
    CIBImageYCC24 ycc;
    CIBImagesRAW8_0 rgb;
    Flat(ycc, rgb, 120);
    IB_SensingMain_Sensing(&rgb, &ycc, &prv);
    EXPECT_EQ(prv.exifExposureMode, 1);
    EXPECT_EQ(prv.drcWeight, 0);
}

TEST(CIBLSESensingMain, RecoverableFailureResetsTheResults) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    Prepare(prv, 0, 0);
    // White points that are not numbers make the estimate meet a NaN: the recoverable 15.
    struct Restore {
        ~Restore() { CIB_LSEReplaceTables(nullptr); }
    } restore;
    LSETables t = CIB_LSETables();
    for (double& cb : t.whiteCb) cb = std::nan("");
    CIB_LSEReplaceTables(&t);
    CIBImageYCC24 ycc;
    CIBImagesRAW8_0 rgb;
    Flat(ycc, rgb, 120);
    IB_SensingMain_Sensing(&rgb, &ycc, &prv);
    EXPECT_EQ(prv.exifRecord.version, -1);
    EXPECT_EQ(prv.exifRecord.whiteBalance, -1);
    EXPECT_EQ(prv.drcWeight, 0);
    EXPECT_EQ(prv.colorTemperature, 10000);
}

TEST(CIBLSESensingMain, NullArgumentsAreInvalid) {
    IBTestHandle h;
    CIBImageYCC24 ycc;
    CIBImagesRAW8_0 rgb;
    ExpectIBThrow([&] { IB_SensingMain_Sensing(nullptr, &ycc, h.prv()); }, 3);
    ExpectIBThrow([&] { IB_SensingMain_Sensing(&rgb, nullptr, h.prv()); }, 3);
    ExpectIBThrow([&] { IB_SensingMain_Sensing(&rgb, &ycc, nullptr); }, 3);
}

// Two lines through (0, 0), (60, 130) and (255, 255): the dark face lands on 130, a level of
// 200 on 255 - 55 * 125 / 195. A highlight point of 0 leaves the stretch out instead of
// dividing by it.
TEST(CIBLSEToneCorrection, DarkFaceReaches130) {
    for (int highlight : {245, 0}) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        prv.boundColorSpace = 0;
        prv.analysisInfo.whole.brightLevel = highlight;
        prv.analysisInfo.faceCount = 1;
        prv.analysisInfo.face[0].yMean = 60;
        prv.outputInfo.faceCount = 1;
        prv.outputInfo.face[0] = {60, 0, 0, {0, 0, 0}};
        prv.analysisInfo.part[1][2].brightLevel = 200;
        CIBImageYCC24 src;
        CIBImagesRAW8_0 rgb;
        Flat(src, rgb, 60);
        src.RowPtr(7)[21] = 200;
        CIBImageYCC24 dst;
        CIB_LSEToneCorrection(&src, &dst, &prv);
        ASSERT_EQ(prv.lseFaceSamples.GetCount(), 1);
        EXPECT_EQ(prv.lseFaceSamples[0].value[0], 130) << highlight;
        EXPECT_EQ(prv.lseFaceSamples[0].value[1], 0);
        EXPECT_EQ(prv.lseFaceSamples[0].value[2], 0);
        EXPECT_EQ(dst.RowPtr(0)[0], 130) << highlight;
        EXPECT_EQ(dst.RowPtr(0)[1], 128);
        EXPECT_EQ(dst.RowPtr(7)[21], 220) << highlight;
        EXPECT_EQ(prv.blockColors[1 * 6 + 2].value[0], 220) << highlight;
    }
}

TEST(CIBLSEToneCorrection, ChromaFollowsTheLuminanceGain) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    prv.boundColorSpace = 2;
    prv.analysisInfo.whole.brightLevel = 245;  // no faces: the knee is at 130, the identity
    CIBImageYCC24 src;
    CIBImagesRAW8_0 rgb;
    Flat(src, rgb, 100);
    src.RowPtr(0)[1] = 128 - 20;
    src.RowPtr(0)[2] = 128 + 25;
    CIBImageYCC24 dst;
    CIB_LSEToneCorrection(&src, &dst, &prv);
    EXPECT_EQ(dst.RowPtr(0)[0], 100);
    EXPECT_EQ(dst.RowPtr(0)[1], 128 - 20);
    EXPECT_EQ(dst.RowPtr(0)[2], 128 + 25);
    prv.boundColorSpace = 1;
    ExpectIBThrow([&] { CIB_LSEToneCorrection(&src, &dst, &prv); }, 11);
}

}  // namespace

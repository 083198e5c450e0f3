// Tests of the scene sensing steps on split-colour Y,Cb,Cr images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Function/Sensing/IBSensingMain.h"
#include "IBHandleFixture.h"
#include "IBPipelineTestUtil.h"
#include "IBTestPhoto.h"
#include "IBTestUtil.h"

namespace {

using B = _ANALYSIS_BLOCK;

struct YPixel {
    int y, cb, cr;
};

// A Y,Cb,Cr image whose left part (x < split) is one colour and the rest another.
void TwoColours(CIBImageYCC24& ycc, int w, int h, int split, YPixel left, YPixel right) {
    ycc.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = ycc.RowPtr(y);
        for (int x = 0; x < w; ++x) {
            const YPixel& p = x < split ? left : right;
            row[3 * x] = static_cast<uint8_t>(p.y);
            row[3 * x + 1] = static_cast<uint8_t>(p.cb + 128);
            row[3 * x + 2] = static_cast<uint8_t>(p.cr + 128);
        }
    }
}

CIBFacePosition Face(int x0, int y0, int x1, int y1) {
    CIBFacePosition f;
    static_cast<CIBQuadrangle&>(f) = IBRectPosition(x0, y0, x1, y1);
    return f;
}

// The pixels of the quadrangle a -> b -> c -> d (right of every directed edge), split by column.
void CountRegion(const CIBPoint (&q)[4], int split, int& left, int& right) {
    left = right = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool inside = true;
            for (int e = 0; e < 4; ++e) {
                inside = inside && IBQuadrangle_IsPointRightSide({x, y}, q[e], q[(e + 1) % 4]);
            }
            if (inside) ++(x < split ? left : right);
        }
    }
}

// The face (6, 2) - (18, 14) of a 32 x 24 face image, measured in a 64 x 48 image (r = 2): the
// bottom edge loses a third at each end, so the region is (12, 4), (36, 4), (28, 28), (20, 28).
TEST(IICSFaceAnalysis, StatisticsOfAFaceRegionOnATwoColourImage) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    prv.faceDetectWidth = 32;
    prv.faceDetectHeight = 24;
    CIBImageYCC24 ycc;
    TwoColours(ycc, 64, 48, 24, {200, -10, 20}, {50, 30, -40});
    CIBFaceArray faces;
    faces.InsertAt(0, Face(6, 2, 18, 14));
    CIB_SensingMain_FaceAnalysis(&ycc, &prv, faces);

    const _ANALYSIS_INFO& info = prv.analysisInfo;
    ASSERT_EQ(info.faceCount, 1);
    const _ANALYSIS_FACE& f = info.face[0];
    EXPECT_EQ(f.weight, 100);
    const int16_t corners[8] = {6, 2, 18, 2, 6, 14, 18, 14};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.corner[i], corners[i]) << i;
    int nl = 0, nr = 0;
    CountRegion({{12, 4}, {36, 4}, {28, 28}, {20, 28}}, 24, nl, nr);
    ASSERT_GT(nl, 0);
    ASSERT_GT(nr, 0);
    // The bottom row is shortened: (12..35) wide at the top, (20..27) at the bottom.
    EXPECT_LT(nl + nr, 24 * 24);
    const int n = nl + nr;
    EXPECT_EQ(f.yMax, 200);
    EXPECT_EQ(f.yMin, 50);
    EXPECT_EQ(f.yMean, (200 * nl + 50 * nr) / n);
    EXPECT_EQ(f.cbMax, 30);
    EXPECT_EQ(f.cbMin, -10);
    EXPECT_EQ(f.cbMean, (-10 * nl + 30 * nr) / n);
    EXPECT_EQ(f.crMax, 20);
    EXPECT_EQ(f.crMin, -40);
    EXPECT_EQ(f.crMean, (20 * nl - 40 * nr) / n);
}

// Eleven faces: ten are recorded and measured; the eleventh, which has no pixel, is never looked
// at (measuring it would fail).
TEST(IICSFaceAnalysis, OnlyTenFacesAreMeasured) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    prv.faceDetectWidth = 64;
    prv.faceDetectHeight = 48;
    CIBImageYCC24 ycc;
    TwoColours(ycc, 64, 48, 32, {180, 0, 0}, {60, 0, 0});
    CIBFaceArray faces;
    for (int i = 0; i < 10; ++i) faces.InsertAt(i, Face(2 + 3 * i, 2, 14 + 3 * i, 14));
    faces.InsertAt(10, Face(1000, 1000, 1010, 1010));
    CIB_SensingMain_FaceAnalysis(&ycc, &prv, faces);
    EXPECT_EQ(prv.analysisInfo.faceCount, 10);
    EXPECT_EQ(prv.analysisInfo.face[9].weight, 100);
    EXPECT_EQ(prv.analysisInfo.face[9].yMax, 180);
    EXPECT_EQ(prv.analysisInfo.face[9].yMin, 60);

    CIBFaceArray outside;
    outside.InsertAt(0, Face(1000, 1000, 1010, 1010));
    ExpectIBThrow([&] { CIB_SensingMain_FaceAnalysis(&ycc, &prv, outside); }, 16);
}

// The analysis images of a photo: the R,G,B image and its Y,Cb,Cr copy.
struct Images {
    Images(int w, int h, bool flat) {
        rgb.SetColorSpace(CIBImageBase::CS_SRGB);
        rgb.Create(w, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = rgb.RowPtr(y);
            for (int x = 0; x < w; ++x) {
                row[3 * x] = static_cast<uint8_t>(flat ? 120 : 40 + 3 * x);
                row[3 * x + 1] = static_cast<uint8_t>(flat ? 120 : 60 + 2 * y);
                row[3 * x + 2] = static_cast<uint8_t>(flat ? 120 : 90);
            }
        }
        rgb.CopyTo(&ycc);
    }
    CIBImagesRAW8_0 rgb;
    CIBImageYCC24 ycc;
};

TEST(IICSSceneAnalysis, RecoverableEndsClearTheValidFlag) {
    struct Case {
        const char* what;
        bool flat;
        int faceDetectWidth;
        CIBFacePosition face;
        int valid;
    };
    const Case cases[] = {
        {"a face in a graded image", false, 64, Face(10, 10, 30, 30), 1},
        {"a flat image", true, 64, Face(10, 10, 30, 30), 0},
        {"a face region with no pixel", false, 64, Face(500, 500, 600, 600), 0},
        {"no face-image size", false, 0, Face(10, 10, 30, 30), 0},
    };
    for (const Case& c : cases) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        prv.faceDetectWidth = c.faceDetectWidth;
        prv.faceDetectHeight = 48;
        Images images(64, 48, c.flat);
        CIBFaceArray faces;
        faces.InsertAt(0, c.face);
        ASSERT_EQ(prv.outputInfo.valid, 1);
        IB_SensingMain_SceneAnalysis(&images.rgb, &images.ycc, &prv, faces);
        EXPECT_EQ(prv.outputInfo.valid, c.valid) << c.what;
        EXPECT_EQ(prv.analysisInfo.width, 64) << c.what;
    }
    // Without faces a missing face-image size does not matter.
    IBTestHandle h;
    Images images(64, 48, false);
    CIBFaceArray none;
    h.prv()->faceDetectWidth = 0;
    IB_SensingMain_SceneAnalysis(&images.rgb, &images.ycc, h.prv(), none);
    EXPECT_EQ(h.prv()->outputInfo.valid, 1);
    EXPECT_LT(h.prv()->analysisInfo.whole.darkLevel, h.prv()->analysisInfo.whole.brightLevel);

    ExpectIBThrow([&] { IB_SensingMain_SceneAnalysis(nullptr, &images.ycc, h.prv(), none); }, 3);
    ExpectIBThrow([&] { IB_SensingMain_SceneAnalysis(&images.rgb, nullptr, h.prv(), none); }, 3);
    ExpectIBThrow([&] { IB_SensingMain_SceneAnalysis(&images.rgb, &images.ycc, nullptr, none); },
                  3);
    ExpectIBThrow([&] { IB_SensingMain_SceneClassification(nullptr); }, 3);
}

// The classification reads the block's own record, whatever address an earlier block left.
TEST(IICSSceneClassification, ReadsTheBlocksOwnRecord) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    _ANALYSIS_INFO stale{};
    stale.greyPercent = 100;
    prv.outputInfo.analysisInfo = &stale;
    prv.analysisInfo.greyPercent = 0;
    IB_SensingMain_SceneClassification(&prv);
    EXPECT_EQ(prv.outputInfo.analysisInfo, &prv.analysisInfo);
    EXPECT_NE(prv.outputInfo.sceneId, 10);
    prv.analysisInfo.greyPercent = 98;
    IB_SensingMain_SceneClassification(&prv);
    EXPECT_EQ(prv.outputInfo.sceneId, 10);
    EXPECT_EQ(prv.outputInfo.valid, 1);
}

// Counts the classifications of the pipeline while the engine's own operations run.
int g_classifications = 0;
int g_analyses = 0;

CIBStageOperations CountingTable() {
    CIBStageOperations t = CIBStageOperations::Default();
    t.sceneAnalysis = [](CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv,
                         CIBFaceArray& faces) {
        ++g_analyses;
        CIBStageOperations::Default().sceneAnalysis(face, ycc, prv, faces);
    };
    t.sceneClassification = [](CIBParamPrv* prv) {
        ++g_classifications;
        CIBStageOperations::Default().sceneClassification(prv);
    };
    return t;
}

// astronaut.png through the pipeline with the automatic fix on and a scripted face on hers.
struct AstronautTest : ::testing::Test {
    AstronautTest() : table(CountingTable()), scope(table) {
        g_classifications = 0;
        g_analyses = 0;
    }

    void Load(bool grey) {
        IBTestPhoto photo;
        ASSERT_TRUE(photo.Load("astronaut.png"));
        source.SetColorSpace(CIBImageBase::CS_SRGB);
        source.Create(photo.width, photo.height);
        for (int y = 0; y < photo.height; ++y) {
            uint8_t* row = source.RowPtr(y);
            const uint8_t* in = &photo.rgb[static_cast<size_t>(y) * photo.width * 3];
            for (int x = 0; x < photo.width; ++x) {
                const uint8_t* p = in + 3 * x;
                const int luma = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
                for (int c = 0; c < 3; ++c) {
                    row[3 * x + c] = grey ? static_cast<uint8_t>(luma) : p[c];
                }
            }
        }
        param.handle = CIB_ParamInit(&param);
        cib.Init();
        cib.SetCIBShortSize(photo.width);
        ASSERT_TRUE(cib.SetImage(param, source)) << cib.GetErrorCode();
        int w = 0, h = 0;
        cib.GetOutputImageSize(w, h);
        output.SetColorSpace(CIBImageBase::CS_SRGB);
        output.Create(w, h);
    }

    void Run(std::vector<int> words) {
        ASSERT_TRUE(param.handle->JobNewEntry(IBEntry(1, 0, std::move(words))));
        ASSERT_TRUE(cib.Exec(param, output)) << cib.GetErrorCode();
    }

    CIBStageOperations table;
    IBScopedOperations scope;
    IBScriptedDetector detector;
    CIBParam param;
    CIBImageRAW8_0 source;
    CIB cib;
    CIBImageRAW8_0 output;
};

TEST_F(AstronautTest, TheFaceIsMeasuredAndASecondRunDoesNotClassifyAgain) {
    // Her face lies at about (180..270, 80..180) of the 512 x 512 photo; the face image is
    // 640 x 640.
    detector.Add(240, 120, 85, 45);
    Load(false);
    Run({0, 0, 0, -1});
    CIBParamPrv& prv = *param.handle;
    ASSERT_EQ(prv.faceDetectWidth, 640);
    ASSERT_EQ(prv.analysisInfo.faceCount, 1);
    const _ANALYSIS_FACE& face = prv.analysisInfo.face[0];
    EXPECT_LT(face.cbMean, 0);
    EXPECT_GT(face.crMean, 0);
    EXPECT_GT(face.yMean, 100);
    EXPECT_EQ(prv.analysisInfo.width, 640);
    EXPECT_EQ(prv.outputInfo.valid, 1);
    EXPECT_EQ(prv.outputInfo.faceCount, 1);
    EXPECT_EQ(prv.outputInfo.face[0].cb, face.cbMean);
    EXPECT_EQ(prv.outputInfo.analysisInfo, &prv.analysisInfo);
    EXPECT_NE(prv.outputInfo.sceneId, 10);
    EXPECT_EQ(prv.analysisInfo.faceSize, static_cast<int>(std::sqrt(2.0 * 85 * 85)) * 100 /
                                             static_cast<int>(std::sqrt(2.0 * 640 * 640)));
    EXPECT_EQ(g_analyses, 1);
    EXPECT_EQ(g_classifications, 1);

    // The same words again, with the job list started anew so that stage 0 runs again: the
    // analysis runs, the classification does not.
    prv.outputInfo.sceneId = 77;
    prv.jobManager.Init();
    Run({0, 0, 0, -1});
    EXPECT_EQ(g_analyses, 2);
    EXPECT_EQ(g_classifications, 1);
    EXPECT_EQ(prv.outputInfo.sceneId, 77);

    // A manual scene is a change.
    prv.jobManager.Init();
    Run({0, 0, 0, 2});
    EXPECT_EQ(g_classifications, 2);
    EXPECT_NE(prv.outputInfo.sceneId, 77);
}

TEST_F(AstronautTest, AGreyCopyIsNotCorrected) {
    Load(true);
    Run({0, 1, 0, -1});
    CIBParamPrv& prv = *param.handle;
    EXPECT_EQ(prv.analysisInfo.greyPercent, 100);
    EXPECT_EQ(prv.outputInfo.sceneId, 10);
    EXPECT_EQ(prv.outputInfo.valid, 1);
    EXPECT_EQ(g_classifications, 1);
}

}  // namespace

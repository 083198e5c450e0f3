/*
 * Runs one altered photo through the engine twice, plain and then with the automatic fix queued,
 * and compares how far the mean luma of the face and of the surroundings rises. A scripted
 * detector supplies the face, so the outcome does not hang on real detection. Each pass builds its
 * own detector, parameters and engine object, and only the output images and a flag outlive the
 * loop. The flag records that the dynamic-range step left a weight, a filled table and a mask, and
 * the lumas are compared only if it is set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CIBExec.h"
#include "CIBJobCalls.h"
#include "IBPhotoCheck.h"
#include "IBPipelineTestUtil.h"

// The dynamic-range correction on a back-lit portrait: the face of astronaut.png darkened to
// 40 % against surroundings lifted towards white. Before/after JPEGs go to artifacts/autofix/.
namespace {

namespace pc = ib_photo_check;

// Her face in the 512 x 512 photo.
bool InFace(int x, int y) {
    return x >= 180 && x < 270 && y >= 80 && y < 180;
}

TEST(CIBAutoFixBackLitPhoto, DarkFaceRisesMoreThanItsSurroundings) {
    CIBImageRAW8_0 source(CIBImageBase::CS_SRGB);
    ASSERT_TRUE(pc::Load8("astronaut.png", source));
    // InFace uses fixed coordinates that hold only for a photo of this width.
    ASSERT_EQ(source.GetWidth(), 512);
    for (int y = 0; y < source.GetHeight(); ++y) {
        uint8_t* row = source.RowPtr(y);
        for (int x = 0; x < source.GetWidth(); ++x) {
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = row[3 * x + c];
                // A face sample of 200 becomes 80, while 100 outside the face becomes 100 + 155 x
                // 0.4 = 162.
                v = InFace(x, y) ? static_cast<uint8_t>(v * 0.4)
                                 : static_cast<uint8_t>(v + (255 - v) * 0.4);
            }
        }
    }
    CIBImageRAW8_0 before(CIBImageBase::CS_SRGB), after(CIBImageBase::CS_SRGB);
    bool drcRan = false;
    for (int pass = 0; pass < 2; ++pass) {
        IBScriptedDetector detector;  // the face image is 640 x 640: 1.25 times the photo
        // Given in face-image pixels: 240 and 120 are 192 and 96 in the photo, inside the darkened
        // rectangle.
        detector.Add(240, 120, 85, 45);
        CIBParam param;
        param.handle = CIB_ParamInit(&param);
        CIB cib;
        cib.Init();
        cib.SetCIBShortSize(480);
        ASSERT_TRUE(cib.SetImage(param, source)) << cib.GetErrorCode();
        int w = 0, h = 0;
        cib.GetOutputImageSize(w, h);
        CIBImageRAW8_0& out = pass == 0 ? before : after;
        out.Create(w, h);
        if (pass == 1) {
            // The fix has to be queued before Exec, which is what applies it.
            ASSERT_TRUE(CIB_AutoImageFixOn(&param, false, true, true, -1));
        }
        ASSERT_TRUE(cib.Exec(param, out)) << cib.GetErrorCode();
        if (pass == 1) {
            CIBParamPrv& prv = *param.handle;
            EXPECT_NE(prv.drcWeight, 0);
            EXPECT_TRUE(prv.lutB.IsFilled());
            EXPECT_GT(prv.drcMask.GetWidth(), 0);
            EXPECT_EQ(prv.drcMaskArg.producedWidth, prv.drcMask.GetWidth());
            drcRan = prv.drcWeight != 0 && prv.lutB.IsFilled() && prv.drcMask.GetWidth() > 0;
        }
    }
    EXPECT_TRUE(
        pc::WriteJpeg(pc::AreaArtifactPath("autofix", "astronaut-backlit", "before"), before));
    EXPECT_TRUE(
        pc::WriteJpeg(pc::AreaArtifactPath("autofix", "astronaut-backlit", "after"), after));
    // Checked after the JPEGs are written, so the pictures are there to look at even when the
    // correction did not run.
    ASSERT_TRUE(drcRan);
    // The output is smaller than the photo, so the photo's coordinates are scaled down to match
    // it.
    const double scale = before.GetWidth() / 512.0;
    // The face's inner part and everything well away from it.
    auto face = [&](int x, int y) {
        return x >= 195 * scale && x < 255 * scale && y >= 95 * scale && y < 165 * scale;
    };
    auto away = [&](int x, int y) {
        // Left, right and below, with 40 to 50 photo pixels kept clear of the face, so that a soft
        // mask edge does not count as surroundings.
        return x < 140 * scale || x >= 310 * scale || y >= 230 * scale;
    };
    const double faceBefore = pc::MeasureSet(before, face).luma;
    const double faceAfter = pc::MeasureSet(after, face).luma;
    const double restBefore = pc::MeasureSet(before, away).luma;
    const double restAfter = pc::MeasureSet(after, away).luma;
    std::printf("back-lit astronaut: face luma %.2f -> %.2f, surroundings %.2f -> %.2f\n",
                faceBefore, faceAfter, restBefore, restAfter);
    RecordProperty("face_luma_before", std::to_string(faceBefore));
    RecordProperty("face_luma_after", std::to_string(faceAfter));
    RecordProperty("rest_luma_before", std::to_string(restBefore));
    RecordProperty("rest_luma_after", std::to_string(restAfter));
    EXPECT_GT(faceAfter - faceBefore, restAfter - restBefore);
    // A minimum rise of 5, so that a barely visible change does not pass.
    EXPECT_GT(faceAfter - faceBefore, 5.0);
}

}  // namespace

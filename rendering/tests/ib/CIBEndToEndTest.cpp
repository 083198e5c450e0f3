// Tests of a photo through the whole engine with pass-through operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CIBEffectCalls.h"
#include "CIBJobCalls.h"
#include "Function/IBPassThrough.h"
#include "IBPipelineTestUtil.h"

// A photo through the whole engine with pass-through operations: every job is queued and
// committed, and the pixels must come out exactly as the resampling made them.
namespace {

using Image = CIBImageRAW8_8;

// The engine's table with every operation that writes an image replaced by a copy of its
// source; argument checks of the engine's own operations stay in force where the run must fail.
CIBStageOperations PassThroughOperations() {
    // Entries that are not assigned below keep the engine's own operation, so a job that reaches
    // one of them still runs real code.
    CIBStageOperations ops = CIBStageOperations::Default();
    // Detection has no destination image, so nothing needs copying here. Setting count to 0
    // reports that no red eyes were found and leaves the rectangle array untouched.
    ops.redEyeAutoDetect = [](CIBImagesRAW8_0*, CIBStageOperations::RectArray*, int& count,
                              const CIBFaceArray*, CIBRedEyeParam*, bool) { count = 0; };
    ops.autoRevivoCorrection = [](Image* s, Image* d, CIBParamPrv*) { IB_PassThrough(s, d); };
    ops.redEyeAutoCorrect = [](Image* s, Image* d, CIBStageOperations::RectArray*, int,
                               CIBRedEyeParam*, int) { IB_PassThrough(s, d); };
    ops.correctBackLight = [](Image* s, Image* d, CIBStageOperations::Curve*) {
        IB_PassThrough(s, d);
    };
    ops.manualRedEye = [](Image* s, Image* d, CIBRect*, int) { IB_PassThrough(s, d); };
    ops.smartSkin = [](Image* s, Image* d, const CIBFaceArray*, int) { IB_PassThrough(s, d); };
    ops.smartSkinFace = [](Image* s, Image* d, const CIBFacePosition*, int) {
        IB_PassThrough(s, d);
    };
    ops.faceSharpnessCorrect = [](Image* s, Image* d, UsmTable*) { IB_PassThrough(s, d); };
    ops.dustEraser = [](Image* s, Image* d, CIBCircle*) { IB_PassThrough(s, d); };
    ops.shadeOff = [](Image* s, Image* d, int, CIBStageOperations::Progress, void*) {
        IB_PassThrough(s, d);
    };
    ops.sharpness = [](Image* s, Image* d, int, CIBStageOperations::Progress, void*) {
        IB_PassThrough(s, d);
    };
    ops.monotone = [](Image* s, Image* d, int) { IB_PassThrough(s, d); };
    ops.miniature = [](Image* s, Image* d, int, int, int) { IB_PassThrough(s, d); };
    // The level check comes before the copy, so level 4 passes through while level 0 throws before
    // the destination is written. The failing run at the end of the test depends on this.
    ops.softFocus = [](Image* s, Image* d, int level) {
        IB_RequireLevel(level, 1, 10);
        IB_PassThrough(s, d);
    };
    // The extra image argument is ignored, as are the one for the pinhole and the point for the
    // fish eye, so neither the object mask nor the chosen centre can change a pixel.
    ops.backgroundBlur = [](Image* s, Image* d, int, CIBImageY8&) { IB_PassThrough(s, d); };
    ops.pinhole = [](Image* s, Image* d, int, Image&) { IB_PassThrough(s, d); };
    ops.fishEye = [](Image* s, Image* d, int, CIBPoint&) { IB_PassThrough(s, d); };
    ops.adjustImage = [](Image* s, Image* d, const CIBStageOperations::Curve&) {
        IB_PassThrough(s, d);
    };
    ops.adjustRGBFineTune = [](Image* s, Image* d, double*, double*, double*) {
        IB_PassThrough(s, d);
    };
    ops.manualCMYD = [](Image* s, Image* d, int, int, int, int, int, bool) {
        IB_PassThrough(s, d);
    };
    ops.removeGroundwork = [](Image* s, Image* d, int) { IB_PassThrough(s, d); };
    return ops;
}

constexpr int kW = 4000;
constexpr int kH = 3000;

TEST(CIBEndToEnd, PassThroughJobsLeaveTheSampledSourceAndTheFullSource) {
    const CIBStageOperations ops = PassThroughOperations();
    // The table is declared before the scope object that refers to it, so it is destroyed after
    // it.
    IBScopedOperations scoped(ops);
    IBPhoto photo(kW, kH, 1000);
    // The short side becomes 1000 and the long side follows: 4000 x 1000 / 3000 = 1333.3, cut to
    // 1333. The expected image below is built with these fixed numbers, so the test stops here if
    // they differ.
    ASSERT_EQ(photo.output.GetWidth(), 1333);
    ASSERT_EQ(photo.output.GetHeight(), 1000);

    CIBImageRAW8_8 sampled;
    sampled.SetColorSpace(CIBImageBase::CS_SRGB);
    // The expected pixels are resampled straight from the source, outside the job queue, then
    // copied into the image type that is compared byte for byte.
    sampled.ResizeNNFrom(&photo.source, 1333, 1000);
    CIBImageRAW8_0 expected(CIBImageBase::CS_SRGB);
    expected.Create(1333, 1000);
    sampled.CopyTo(&expected);
    const std::vector<uint8_t> nearest = IBPhoto::Bytes(expected);

    CIBParam* p = &photo.param;
    std::vector<unsigned char> mask(16 * 16, 255);
    CIB_SetObjectMask(p, mask.data(), 16, 16);
    CIBRect eye{100, 100, 300, 200};
    CIBCircle dust{500, 500, 20};
    // Because each operation is a copy, a job that was refused would not show in the pixels. Each
    // call's answer is therefore asserted, and all the jobs then go through one run.
    ASSERT_TRUE(CIB_AutoImageFixOn(p, true, true, false, -1));
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(p, &eye, 2));
    ASSERT_TRUE(CIB_AutoSmartSkinOn(p, 5));
    ASSERT_TRUE(CIB_AdjustImageContrastOn(p, 40));
    ASSERT_TRUE(CIB_AdjustImageBrightnessOn(p, -20));
    ASSERT_TRUE(CIB_AdjustImageSharpnessOn(p, 3));
    ASSERT_TRUE(CIB_AdjustImageShadeoffOn(p, 4));
    ASSERT_TRUE(CIB_AdjustImageRemoveGraundworkOn(p, 2));
    ASSERT_TRUE(CIB_CorrectionRemoveDustOn(p, &dust));
    ASSERT_TRUE(CIB_AutoFaceSharpnessOn(p, 5));
    ASSERT_TRUE(CIB_AutoBackLightOn(p, 6));
    ASSERT_TRUE(CIB_AdjustImageCMYDOn(p, 20, -20, 10, 0, 1));
    ASSERT_TRUE(CIB_MonoTransOn(p, 1));
    ASSERT_TRUE(CIB_EffectFishEyeOn(p, 2, 2000, 1500));
    ASSERT_TRUE(CIB_EffectMiniatureOn(p, 1, 1500, 0));
    ASSERT_TRUE(CIB_EffectBackgroundBlurOn(p, 3));
    ASSERT_TRUE(CIB_EffectSoftFocusOn(p, 4));
    ASSERT_TRUE(CIB_EffectPinholeOn(p, 5));
    ASSERT_TRUE(photo.Exec()) << photo.cib.GetErrorCode();
    EXPECT_EQ(photo.Pixels(), nearest);

    ASSERT_TRUE(CIB_AdjustImageShadeoffOn(p, 7));
    ASSERT_TRUE(photo.Exec());
    // Stepping back from level 7 and forward again must each give a run that succeeds. The pixels
    // stay the same in both directions because either level is a copy.
    CIB_AdjustImageShadeoffJobBack(p);
    ASSERT_TRUE(photo.Exec());
    EXPECT_EQ(photo.Pixels(), nearest);
    CIB_AdjustImageShadeoffJobForward(p);
    ASSERT_TRUE(photo.Exec());
    EXPECT_EQ(photo.Pixels(), nearest);
    EXPECT_EQ(p->result, 0);

    // A soft focus at level 0 is refused; the run fails and the next one goes through.
    ASSERT_TRUE(CIB_EffectSoftFocusOn(p, 0));
    // Queuing level 0 succeeds; the refusal comes from the level check inside the run, which
    // surfaces as error code 3.
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    // Nothing is called between the two runs, so this one passes only if the refused job no longer
    // takes part.
    ASSERT_TRUE(photo.Exec()) << photo.cib.GetErrorCode();
    EXPECT_EQ(photo.Pixels(), nearest);

    CIB final;
    final.Init();
    CIBImageRAW8_0 full(CIBImageBase::CS_SRGB);
    // The final image has the source's own size, so the result is compared with the source itself
    // and not with the resampled pixels.
    full.Create(kW, kH);
    ASSERT_TRUE(final.ExecFinal(photo.param, photo.source, full)) << final.GetErrorCode();
    // Comparing inside EXPECT_TRUE reports a plain false on a mismatch and does not print the
    // contents of two very large vectors.
    EXPECT_TRUE(IBPhoto::Bytes(full) == IBPhoto::Bytes(photo.source));
}

}  // namespace

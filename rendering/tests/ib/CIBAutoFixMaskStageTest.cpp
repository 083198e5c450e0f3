// Tests of the stage that makes the dynamic-range mask of the automatic fix.
#include <gtest/gtest.h>

#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "Function/AutoRevivo/CIB_AutoRevivo_Correction.h"
#include "IBHandleFixture.h"
#include "IBPipelineTestUtil.h"

// Stage 1 makes the dynamic-range mask only for a picture that takes the correction.
namespace {

// Runs the parameter-making stage on a small job and watches the mask operation through drcWeight.
// The first test swaps in an operation table whose mask entry counts calls, then compares a
// picture without a weight to one with it. The second makes the mask fail and expects the weight
// to be cleared. Both need a job entry before the stage is called.
constexpr int kDrcMaskWord = 0x200;

int g_maskCalls = 0;

// Counts the call and passes it on to the default operation, so the mask contents can be checked
// too.
void CountingMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv) {
    ++g_maskCalls;
    CIBStageOperations::Default().makeMask(luminance, mask, prv);
}

TEST(CIBAutoFixMaskStage, MaskOnlyWithAWeight) {
    CIBStageOperations table = CIBStageOperations::Default();
    table.makeMask = CountingMask;
    IBScopedOperations scoped(table);
    for (int weight : {0, 55}) {
        SCOPED_TRACE(weight);
        // The counter is global and has to restart for each weight.
        g_maskCalls = 0;
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        ASSERT_TRUE(prv.JobNewEntry(IBEntry(1, 0, {0, 0, 0, 0})));
        CIBParamPrvImage images;
        images.luminanceImage.Create(24, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                images.luminanceImage.RowPtr(y)[x] = static_cast<uint8_t>(x * 10);
        CIBImageRAW8_8 work(CIBImageBase::CS_SRGB);
        work.Create(24, 16);
        prv.drcWeight = weight;
        CIB_MakeParamMain(&work, &images, h.get(), kDrcMaskWord);
        EXPECT_EQ(g_maskCalls, weight != 0 ? 1 : 0);
        EXPECT_EQ(prv.drcMask.GetWidth(), weight != 0 ? 24 : 0);
        EXPECT_EQ(prv.drcWeight, weight);
        if (weight != 0) {
            // A horizontal ramp stays a rising mask.
            EXPECT_LT(prv.drcMask.RowPtr(8)[2], prv.drcMask.RowPtr(8)[21]);
        }
    }
}

TEST(CIBAutoFixMaskStage, FailedMaskTurnsTheCorrectionOff) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    ASSERT_TRUE(prv.JobNewEntry(IBEntry(1, 0, {0, 0, 0, 0})));
    CIBParamPrvImage images;
    images.luminanceImage.Create(768, 4096);  // the work area cannot hold it
    images.luminanceImage.Clear();
    CIBImageRAW8_8 work(CIBImageBase::CS_SRGB);
    work.Create(8, 8);
    prv.drcWeight = 80;
    CIB_MakeParamMain(&work, &images, h.get(), kDrcMaskWord);
    // The stage returns normally: a failed mask costs the correction, not the job.
    EXPECT_EQ(prv.drcWeight, 0);
}

}  // namespace

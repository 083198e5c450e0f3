#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "IBPipelineTestUtil.h"

// A photo through the whole engine with the pass-through operations: every job is queued and
// committed, and the pixels must come out exactly as the resampling made them.
namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

TEST(CIBEndToEnd, PassThroughJobsLeaveTheSampledSourceAndTheFullSource) {
    IBPhoto photo(kW, kH, 1000);
    ASSERT_EQ(photo.output.GetWidth(), 1333);
    ASSERT_EQ(photo.output.GetHeight(), 1000);

    CIBImageRAW8_8 sampled;
    sampled.SetColorSpace(CIBImageBase::CS_SRGB);
    sampled.ResizeNNFrom(&photo.source, 1333, 1000);
    CIBImageRAW8_0 expected(CIBImageBase::CS_SRGB);
    expected.Create(1333, 1000);
    sampled.CopyTo(&expected);
    const std::vector<uint8_t> nearest = IBPhoto::Bytes(expected);

    photo.prv().objectMask.Create(16, 16);
    const std::vector<CIBParamJobInfo> jobs = {
        IBEntry(1, 0, {1, 1, 0, -1}),
        IBEntry(3, 2, {}, IBRectPosition(100, 100, 300, 200)),
        IBEntry(4, 5),
        IBEntry(6, 40),
        IBEntry(7, -20),
        IBEntry(8, 3),
        IBEntry(9, 4),
        IBEntry(10, 2),
        IBEntry(11, 20, {}, IBRectPosition(500, 500, 500, 500)),
        IBEntry(12, 5),
        IBEntry(13, 4, {}, IBRectPosition(1000, 1000, 1400, 1400)),
        IBEntry(14, 6),
        IBEntry(17, 0, {20, -20, 10, 0, 1}),
        IBEntry(20, 0),
        IBEntry(22, 2, {2000, 1500}),
        IBEntry(23, 1, {1500, 0}),
        IBEntry(24, 3),
        IBEntry(25, 4),
        IBEntry(26, 5),
    };
    for (const CIBParamJobInfo& e : jobs) photo.Queue(e);
    ASSERT_TRUE(photo.Exec()) << photo.cib.GetErrorCode();
    EXPECT_EQ(photo.Pixels(), nearest);

    photo.Queue(IBEntry(9, 7));
    ASSERT_TRUE(photo.Exec());
    photo.prv().JobBack(9);
    ASSERT_TRUE(photo.Exec());
    EXPECT_EQ(photo.Pixels(), nearest);
    photo.prv().JobForward(9);
    ASSERT_TRUE(photo.Exec());
    EXPECT_EQ(photo.Pixels(), nearest);

    // A soft focus at level 0 is refused; the run fails and the next one goes through.
    photo.Queue(IBEntry(25, 0));
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
    ASSERT_TRUE(photo.Exec()) << photo.cib.GetErrorCode();
    EXPECT_EQ(photo.Pixels(), nearest);

    CIB final;
    final.Init();
    CIBImageRAW8_0 full(CIBImageBase::CS_SRGB);
    full.Create(kW, kH);
    ASSERT_TRUE(final.ExecFinal(photo.param, photo.source, full)) << final.GetErrorCode();
    EXPECT_TRUE(IBPhoto::Bytes(full) == IBPhoto::Bytes(photo.source));
}

}  // namespace

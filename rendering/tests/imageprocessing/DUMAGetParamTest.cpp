// The status getters over the real engine: what a committed job reports.
#include <gtest/gtest.h>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "imageprocessing/DUMAGetParam.h"
#include "imageprocessing/DUMASetParam.h"

namespace ip = pelor::sdk::rendering::imageprocessing;

namespace {

// Setters queue jobs on a CIBParam, Commit makes them current, and the getters then read back
// values together with the undo, redo and enabled flags. Entries must be committed before they are
// read. The engine handle lives in the shared param, so jobs of one test build on each other.
class DUMAGetParamTest : public ::testing::Test {
protected:
    DUMAGetParamTest() { param.handle = CIB_ParamInit(&param); }
    // What a successful run does with the queued entries.
    void Commit() { param.handle->jobManager.reflectNewJobInfo(); }
    CIBParam param;
    bool canUndo = false, canRedo = false, enabled = false;
};

TEST_F(DUMAGetParamTest, CommittedJobsReportTheirValuesAndFlags) {
    int level = -1;
    // A getter succeeds even when its job was never set, so its answer does not tell whether the
    // job is on; the enabled flag does.
    ASSERT_TRUE(ip::getSepiaTransParam(&param, level, canUndo, canRedo, enabled));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(canUndo);

    ASSERT_TRUE(ip::setARTFilterParam(&param, 1001, 4));
    ASSERT_TRUE(ip::setAutoRedeyeRemovalParam(&param, 1001, 3));
    ASSERT_TRUE(ip::setAutoImageFixParam(&param, 1001, true, false, true, 2));
    Commit();
    ip::DUMAFineTune set;
    // An art filter has no getter of its own here: it is read back as the fine-tune set of its
    // preset.
    ASSERT_TRUE(ip::getRGBFineTuneParam(&param, set, canUndo, canRedo, enabled));
    EXPECT_EQ(set, ip::ArtFilterFineTune(4));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(canUndo);
    EXPECT_FALSE(canRedo);
    ASSERT_TRUE(ip::getAutoRedeyeRemovalParam(&param, level, canUndo, canRedo, enabled));
    EXPECT_EQ(level, 3);
    // The starting values are the opposite of the expected ones, so an output the getter left
    // untouched would fail the test.
    bool redEye = false, expWB = true, cr = false;
    int scene = 0;
    ASSERT_TRUE(
        ip::getAutoImageFixParam(&param, redEye, expWB, cr, scene, canUndo, canRedo, enabled));
    EXPECT_TRUE(redEye);
    EXPECT_FALSE(expWB);
    EXPECT_TRUE(cr);
    EXPECT_EQ(scene, 2);

    ASSERT_TRUE(ip::setAutoRedeyeRemovalParam(&param, 1003, 0));
    Commit();
    ASSERT_TRUE(ip::getAutoRedeyeRemovalParam(&param, level, canUndo, canRedo, enabled));
    EXPECT_TRUE(canRedo);
}

}  // namespace

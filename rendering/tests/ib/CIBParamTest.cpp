// Tests of CIBParam: the engine's parameter handle for one photo.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "IBTestUtil.h"

namespace {

using F = CIBProcessFlag;

// A handle with its block, as the print image pipeline sets one up.
struct Handle {
    Handle() { param.handle = CIB_ParamInit(&param); }
    CIBParamPrv& prv() { return *param.handle; }
    CIBParam param;
};

CIBParamJobInfo Entry(int job, int level, int state = 0) {
    CIBParamJobInfo e;
    e.jobId = job;
    e.level = level;
    e.data[0] = 100 + level;
    e.stateFlag = state;
    return e;
}

void Commit(CIBParamPrv& prv, int job, int level, int state = 0) {
    ASSERT_TRUE(prv.JobNewEntry(Entry(job, level, state)));
    prv.jobManager.reflectNewJobInfo();
}

TEST(CIBParam, CallsWithoutABlockStore3AndWriteNoOutput) {
    const std::vector<std::function<void(CIBParam&)>> calls = {
        [](CIBParam& p) { CIB_RemoveAllJob(&p); },
        [](CIBParam& p) { CIB_LockJobList(&p); },
        [](CIBParam& p) { CIB_SetFaceDetectMode(&p, 1); },
        [](CIBParam& p) {
            int w = 7, h = 8;
            CIB_GetFaceDetectImageSize(&p, w, h);
            EXPECT_EQ(w, 7);
            EXPECT_EQ(h, 8);
        },
        [](CIBParam& p) { EXPECT_FALSE(CIB_CheckDeviceType(&p, 1, 0)); },
        [](CIBParam& p) { EXPECT_EQ(CIB_GetDebugObj(&p), nullptr); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        CIBParam p;
        calls[i](p);
        EXPECT_EQ(p.result, 3) << i;
    }
    CIBParam p;
    ExpectIBThrow([&] { p.GetHandle(); }, 3);
    CIB_ParamExit(nullptr);
}

TEST(CIBParam, ResultWordIsSticky) {
    struct Case {
        int type, flag;
        bool answer;
        int result;
    };
    const Case cases[] = {{1, 0, true, 0}, {1, 1, false, 3}, {2, 0, false, 3}};
    for (const Case& c : cases) {
        Handle h;
        EXPECT_EQ(CIB_CheckDeviceType(&h.param, c.type, c.flag), c.answer);
        EXPECT_EQ(h.param.result, c.result);
    }

    // Successful calls after a failure leave its code in place.
    Handle h;
    EXPECT_FALSE(CIB_CheckDeviceType(&h.param, 2, 0));
    EXPECT_TRUE(CIB_CheckDeviceType(&h.param, 1, 0));
    CIB_RemoveAllJob(&h.param);
    EXPECT_EQ(CIB_GetDebugObj(&h.param), &h.prv().debugObject);
    EXPECT_EQ(h.param.result, 3);

    // Failures are reported by code: engine codes 14..17 fold into 11, anything else is 11.
    CIBParam p;
    IB_GuardedCall(&p, [] { throw CIBException(CIBException::IBEX_UNSUPPORTED_COLOR_SPACE); });
    EXPECT_EQ(p.result, 11);
    IB_GuardedCall(&p, [] { throw CIBException(CIBException::IBEX_IMAGE_TOO_SMALL); });
    EXPECT_EQ(p.result, 10);
    IB_GuardedCall(&p, [] { throw 42; });
    EXPECT_EQ(p.result, 11);
}

TEST(CIBParam, InitLetsNothingOutWhenMemoryRunsOut) {
    IBAllocHookGuard guard;
    // Fail the first, second, ... allocation of the construction until one succeeds.
    bool built = false;
    for (long n = 0; n < 64 && !built; ++n) {
        CIBParam p;
        IBAllocTestHook::FailAfter(n);
        CIBParamPrv* prv = nullptr;
        EXPECT_NO_THROW(prv = CIB_ParamInit(&p));
        IBAllocTestHook::Reset();
        if (prv == nullptr) {
            EXPECT_EQ(p.result, 2) << n;
        } else {
            EXPECT_EQ(p.result, 0) << n;
            built = true;
        }
        EXPECT_EQ(p.handle, nullptr);  // the call never stores the block itself
        CIB_ParamExit(prv);
    }
    EXPECT_TRUE(built);
}

TEST(CIBParam, NewBlock) {
    Handle h;
    CIBParamPrv& prv = h.prv();
    EXPECT_EQ(prv.boundColorSpace, 100);
    EXPECT_EQ(prv.classifiedExifOption, -1);
    EXPECT_EQ(prv.outputInfo.valid, 1);
    EXPECT_EQ(prv.exifRecord.version, -1);
    EXPECT_TRUE(prv.usmTable.usable);
    for (int job = 0; job < F::kJobCount; ++job) {
        EXPECT_EQ(prv.JobGetLevel(job), -1);
        EXPECT_EQ(prv.JobGetData(job), nullptr);
        EXPECT_EQ(prv.JobGetPosition(job), nullptr);
        EXPECT_FALSE(prv.JobIsEnable(job));
    }
    int w = -1, hh = -1;
    CIB_GetFaceDetectImageSize(&h.param, w, hh);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(hh, 0);
}

TEST(CIBParam, EntryInEffectAndCurrentEntry) {
    Handle h;
    CIBParamPrv& prv = h.prv();

    // A pending entry wins over the current one; two pending: the later.
    Commit(prv, 9, 1);
    ASSERT_TRUE(prv.JobNewEntry(Entry(9, 2)));
    ASSERT_TRUE(prv.JobNewEntry(Entry(9, 3)));
    EXPECT_EQ(prv.JobGetLevel(9), 3);
    EXPECT_EQ(*prv.JobGetData(9), 103);
    EXPECT_EQ(prv.JobGetLevelStatus(9), 1);
    EXPECT_EQ(*prv.JobGetDataStatus(9), 101);
    prv.jobManager.clearNewJobInfo();

    // Undone past the only entry, or switched off: nothing in effect, no current entry.
    prv.JobBack(9);
    EXPECT_EQ(prv.JobGetLevel(9), -1);
    EXPECT_EQ(prv.JobGetLevelStatus(9), -1);
    prv.JobForward(9);
    prv.JobDisable(9);
    EXPECT_EQ(prv.JobGetLevel(9), -1);
    EXPECT_EQ(prv.JobGetDataStatus(9), nullptr);

    // A fixed current entry is reported by the status accessors only.
    Commit(prv, 13, 4, /*state=*/1);
    EXPECT_EQ(prv.JobGetLevel(13), -1);
    EXPECT_EQ(prv.JobGetData(13), nullptr);
    EXPECT_EQ(prv.JobGetLevelStatus(13), 4);
    EXPECT_FALSE(prv.JobCanBack(13));
    CIBClassArray<CIBParamJobInfo, 256> status;
    prv.JobGetJobInfoStatus(13, status);
    ASSERT_EQ(status.GetCount(), 1);
    EXPECT_EQ(status.ElementAt(0).level, 4);

    // An entry built from a position: its corners, data 0, state 0.
    CIBQuadrangle where;
    where.topLeft = {5, 6};
    where.bottomRight = {50, 60};
    ASSERT_TRUE(prv.JobNewEntry(11, 12, where));
    EXPECT_EQ(prv.JobGetPosition(11)->bottomRight.y, 60);
    EXPECT_EQ(prv.JobGetPosition(11)->topRight.x, -1);
    EXPECT_EQ(prv.JobGetData(11)[22], 0);
}

TEST(CIBParam, ListAccessors) {
    Handle h;
    CIBParamPrv& prv = h.prv();
    for (int level = 1; level <= 3; ++level) {
        CIBQuadrangle q;
        q.topLeft = {level, level};
        ASSERT_TRUE(prv.JobNewEntry(5, level, q));
        prv.jobManager.reflectNewJobInfo();
    }
    prv.JobBack(5);  // current: level 2
    ASSERT_TRUE(prv.JobNewEntry(Entry(5, 7)));
    ASSERT_TRUE(prv.JobNewEntry(Entry(5, 8)));

    CIBArray<int, 256> levels;
    levels.Add(-9);  // what the caller held stays in front
    prv.JobGetLevelList(5, levels);
    std::vector<int> got;
    for (int i = 0; i < levels.GetCount(); ++i) got.push_back(levels[i]);
    EXPECT_EQ(got, (std::vector<int>{-9, 8, 7, 2, 1}));

    CIBClassArray<CIBQuadrangle, 256> positions;
    prv.JobGetPositionList(5, positions);
    ASSERT_EQ(positions.GetCount(), 4);
    EXPECT_EQ(positions.ElementAt(2).topLeft.x, 2);
    EXPECT_EQ(positions.ElementAt(0).topLeft.x, -1);

    // The data pointers are the job manager's own, the first one that of the entry in effect.
    CIBArray<int*, 256> data;
    prv.JobGetDataList(5, data);
    ASSERT_EQ(data.GetCount(), 4);
    EXPECT_EQ(data[0], prv.JobGetData(5));
    EXPECT_EQ(data[2], prv.JobGetDataStatus(5));
}

TEST(CIBParam, ClearingKeepsWhatDoesNotDependOnJobsOrSize) {
    Handle h;
    CIBParamPrv& prv = h.prv();
    CIBFacePosition face;
    face.topLeft = {1, 2};
    prv.faces.InsertAt(0, face);
    prv.faceDetectWidth = 853;
    prv.exifRecord.version = 221;
    prv.positionTransducer.setSrcImageSize(4000, 3000);
    prv.boundColorSpace = 2;
    prv.toneTableG[65280] = 1.5;
    prv.analysisInfo.faceSize = 9;

    // The size changes: without the automatic face sharpness in effect nothing changes.
    prv.usmTable.mask = static_cast<uint8_t*>(IBAlloc(16));
    prv.usmTable.size = 16;
    prv.ChangeSizeClear();
    EXPECT_NE(prv.usmTable.mask, nullptr);
    EXPECT_EQ(prv.jobManager.getNewJobFlg()->getFlg(F::JobFlgMakeParam), 0);

    // With it, its mask goes and is made again at the next run.
    Commit(prv, 12, 5);
    prv.usmTable.usable = false;
    prv.ChangeSizeClear();
    EXPECT_EQ(prv.usmTable.mask, nullptr);
    EXPECT_EQ(prv.usmTable.size, 0);
    EXPECT_TRUE(prv.usmTable.usable);
    EXPECT_EQ(prv.jobManager.getNewJobFlg()->getFlg(F::JobFlgMakeParam), 0x08);
    EXPECT_EQ(prv.faces.GetCount(), 1);

    // Removing all jobs keeps the sensing bits and everything else in the block.
    CIB_RemoveAllJob(&h.param);
    EXPECT_FALSE(prv.JobIsEnable(12));
    EXPECT_EQ(prv.jobManager.getJobFlg()->getFlg(F::JobFlgSensing), 0x1);
    EXPECT_EQ(prv.jobManager.getJobFlg()->getFlg(F::JobFlgCorrect), 0);
    EXPECT_EQ(prv.faces.GetCount(), 1);
    EXPECT_EQ(prv.analysisInfo.faceSize, 9);

    prv.ParamClear();
    EXPECT_EQ(prv.faces.GetCount(), 0);
    EXPECT_EQ(prv.boundColorSpace, 100);
    EXPECT_EQ(prv.toneTableG[65280], 0.0);
    EXPECT_EQ(prv.analysisInfo.faceSize, 0);
    EXPECT_EQ(prv.jobManager.getJobFlg()->getFlg(F::JobFlgSensing), 0);
    EXPECT_EQ(prv.faceDetectWidth, 853);
    EXPECT_EQ(prv.exifRecord.version, 221);
    int w = 0, hh = 0;
    prv.positionTransducer.getSrcImageSize(w, hh);
    EXPECT_EQ(w, 4000);
}

TEST(CIBParam, FullPendingListIsReportedWithoutTouchingTheResultWord) {
    Handle h;
    for (int i = 0; i < CIBJobManager::kPendingSlots; ++i)
        ASSERT_TRUE(h.prv().JobNewEntry(Entry(8, i)));
    EXPECT_FALSE(h.prv().JobNewEntry(Entry(8, 99)));
    EXPECT_EQ(h.prv().JobGetLevel(8), 34);
    EXPECT_EQ(h.param.result, 0);
}

}  // namespace

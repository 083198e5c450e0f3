// Tests of CIBCorrectionParam.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "CIBCorrectionParamProducer.h"
#include "CIBJobCalls.h"
#include "CIBParamPrv.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

namespace {

using F = CIBProcessFlag;

// Populate stores these bits as JobFlgSensing. The round trip expects all of them back in the
// block's flags, but 0x40 clear in the flags of the new jobs.
constexpr int kSensingDone = 0x01 | 0x08 | 0x40;

// ASSERT_TRUE returns only from this helper, so after a failed call the caller still runs on.
void Level(CIBParam* p, bool (*on)(CIBParam*, int), int level) {
    ASSERT_TRUE(on(p, level));
}

// A block with something in every part a record carries: job histories, detections, the tables,
// the analysis results and the Exif values.
void Populate(IBTestHandle& h) {
    CIBParam* p = h.get();
    // Three committed entries for job 4 give a history deep enough to step back through after a
    // restore.
    for (int level : {1, 2, 3}) {
        Level(p, CIB_AutoSmartSkinOn, level);
        h.Commit();
    }
    Level(p, CIB_AutoRedeyeRemovalOn, 5);
    h.Commit();
    Level(p, CIB_AutoRedeyeRemovalOn, 6);
    h.Commit();
    CIB_AutoRedeyeRemovalJobBack(p);  // the redo tail is not kept
    CIBRect rect{10, 20, 110, 70};
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(p, &rect, 2));
    Level(p, CIB_AdjustImageSharpnessOn, 4);
    h.Commit();
    CIB_AdjustImageSharpnessOff(p);  // switched off: not kept
    Level(p, CIB_AdjustImageContrastOn, 7);
    h.Commit();
    Level(p, CIB_AdjustImageContrastOn, 8);  // pending: kept as the job's newest entry

    CIBParamPrv* prv = h.prv();
    h.jobs().setJobFlag(F::JobFlgSensing, kSensingDone);
    // The face arrays run in parallel: index i in each describes face i. The values differ per
    // index, so a mixed-up order shows. Face 1 has x 100, score 901, kind 2 and blur score 51.
    for (int i = 0; i < 2; ++i) {
        CIBFacePosition face;
        face.topLeft = {100 * i, 10};
        face.mouth = {100 * i + 5, 40};
        face.score = 900 + i;
        prv->faces.InsertAt(i, face);
        prv->faceKinds.Add(i + 1);
        prv->faceAttrFirst.Add(10 + i);
        prv->faceBlurScores.Add(50 + i);
    }
    CIBFacePosition aside;
    aside.topLeft = {7, 8};
    prv->setAsideFaces.InsertAt(0, aside);
    prv->setAsideKinds.Add(16);
    prv->aifRedEyeRects.InsertAt(0, CIBRect{1, 2, 3, 4});
    prv->aifRedEyeCount = 1;
    prv->redEyeRects.InsertAt(0, CIBRect{5, 6, 7, 8});
    prv->redEyeRects.InsertAt(1, CIBRect{9, 10, 11, 12});
    prv->redEyeCount = 2;
    prv->sceneId = 4;
    prv->sceneConfidence = 80;
    prv->lutA.SetStraightTable();
    // The two bytes differ so that their order in the record can be checked. SetFilled matters as
    // well: table B is never marked as filled here and comes back unfilled.
    prv->lutA.GetTable()[0] = 0x1234;
    prv->lutA.SetFilled(true);
    prv->drcWeight = 37;
    prv->noiseStrength = 1.5;
    prv->analysisInfo.whole.channel[3].max = -5;
    prv->analysisInfo.whole.channel[3].spare = 123456;
    prv->analysisInfo.whole.darkCr = 99;
    prv->faceLuminance = 30000;
    prv->outputInfo.partScene[35] = 6;
    prv->boundColorSpace = 2;
    prv->exifRecord.version = 221;
    prv->exifRecord.dateTimeOriginal[0] = 1111;
    prv->exifRecord.flash = 1;
    prv->exifRecord.gamma = {22, 10};
}

std::unique_ptr<CIBCorrectionParam400> Record() {
    return std::make_unique<CIBCorrectionParam400>();
}

// What a block holds as a record: equal bytes mean an equal correction state.
std::vector<uint8_t> Snapshot(IBTestHandle& h) {
    // Only state that a record carries is compared. A redo tail, for example, is not written, so
    // losing one would not change the snapshot.
    auto record = Record();
    IBAllocHookGuard guard;
    CIB_GetCorrectionParam(h.get(), record.get(), false);
    return IB_CorrectionParamToBytes(*record);
}

// A record that reports a given version.
template <class R>
class VersionedRecord : public R {
public:
    // Only the reported version changes. The data members are those of R, so a restore sees an
    // ordinary record of that layout with a chosen version number.
    VersionedRecord(int major, int minor, int revision) : v{major, minor, revision} {}
    void GetVersion(int& major, int& minor, int& revision) const override {
        major = v[0];
        minor = v[1];
        revision = v[2];
    }
    int v[3];
};

// Gives each test a populated source, a record already written from it, and a target with
// different state. Tests restore the record into the target and then check either that the
// source's state arrived or that the target's own survived.
class CorrectionRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        Populate(source);
        CIB_GetCorrectionParam(source.get(), record.get(), false);
        ASSERT_EQ(source.param.result, 0);
        // The target has a state of its own that a refused restore must leave alone.
        Level(target.get(), CIB_AdjustImageShadeoffOn, 2);
        // Commits an entry for job 9, which the record does not contain, so a successful restore
        // has to remove it.
        target.Commit();
        // Differs from the source's 1111, which shows whether a restore wrongly takes the capture
        // date from the record.
        target.prv()->exifRecord.dateTimeOriginal[0] = 2222;
        target.prv()->exifRecord.dateTimeOriginal[1] = 3333;
    }

    IBTestHandle source;
    IBTestHandle target;
    std::unique_ptr<CIBCorrectionParam400> record = Record();
};

TEST(CorrectionRecordFreshTest, FreshBlockWritesNoDetectionsJobsOrTables) {
    IBTestHandle h;
    auto record = Record();
    CIB_GetCorrectionParam(h.get(), record.get(), false);
    const CIBCorrectionParamFields100& f = record->param100;
    // A detection count of -1 means there is no list to restore, while the job count and table
    // lengths use 0. A restore has to accept both forms, as a fresh block's record is valid input.
    EXPECT_EQ(f.faceCount, -1);
    EXPECT_EQ(f.aifRedEyeCount, -1);
    EXPECT_EQ(f.redEyeCount, -1);
    EXPECT_EQ(f.jobCount, 0);
    EXPECT_EQ(f.tableLengthA, 0);
    EXPECT_EQ(f.tableLengthB, 0);
    // Reads the Exif part as 38 consecutive 32-bit words, so the count has to follow any change to
    // that structure.
    const auto* exif = reinterpret_cast<const int32_t*>(&f.exif);
    for (int i = 0; i < 38; ++i) EXPECT_EQ(exif[i], -1);
    // 100 is also the value a block gets when it is restored from a layout-100 record.
    EXPECT_EQ(record->param400.boundColorSpace, 100);
    EXPECT_EQ(h.param.result, 0);
}

TEST_F(CorrectionRecordTest, WritesEntriesInEffectAndTablesMostSignificantByteFirst) {
    const CIBCorrectionParamFields100& f = record->param100;
    // Job 2 keeps its current entry only, job 8 (off) nothing; the pending contrast entry is in.
    ASSERT_EQ(f.jobCount, 1 + 1 + 3 + 2);
    // Entries are sorted by job id, with the newest first inside a job. Index 0 is job 2, index 1
    // is job 3, indexes 2 to 4 are job 4 with levels 3, 2, 1, and indexes 5 and 6 are job 6 with
    // levels 8 and 7.
    EXPECT_EQ(f.jobs[0].jobId, 2);
    EXPECT_EQ(f.jobs[0].level, 5);
    EXPECT_EQ(f.jobs[1].jobId, 3);
    EXPECT_EQ(f.jobs[2].jobId, 4);
    EXPECT_EQ(f.jobs[2].level, 3);
    EXPECT_EQ(f.jobs[4].level, 1);
    EXPECT_EQ(f.jobs[5].jobId, 6);
    EXPECT_EQ(f.jobs[5].level, 8);
    EXPECT_EQ(f.jobs[6].level, 7);
    // An entry with 23 data words is accepted on restore; 24 is refused.
    EXPECT_EQ(f.jobs[0].dataCount, 23);
    // This length is accepted on restore, while 29479 is refused as too long.
    EXPECT_EQ(f.tableLengthA, 29478);
    const auto* bytes = reinterpret_cast<const uint8_t*>(f.tableA);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(f.drcFlag, 1);
    EXPECT_EQ(record->param200.drcWeight, 37);
    EXPECT_EQ(record->param200.statistics[0][1], -5);  // analysis group 3 is stored first
    EXPECT_EQ(record->param200.statistics[0][3], 123456);
}

TEST_F(CorrectionRecordTest, RoundTripKeepsStatusesHistoriesAndResults) {
    // A cached unsharp mask is given up with the rest of the old state (and freed, or the leak
    // check of the sanitizer build reports it).
    target.prv()->usmTable.mask = static_cast<uint8_t*>(IBAlloc(64));
    target.prv()->usmTable.capacity = 64;
    CIB_SetCorrectionParam(target.get(), record.get());
    ASSERT_EQ(target.param.result, 0);
    CIBParam* p = target.get();
    CIBParamPrv* prv = target.prv();

    int level = 0;
    stFuncCurrentInfo info{};
    CIB_AutoSmartSkinStatus(p, level, info);
    EXPECT_EQ(level, 3);
    EXPECT_TRUE(info.enabled);
    EXPECT_TRUE(info.canBack);
    // The record lists the newest entry first, so the restore must rebuild the history in the
    // opposite sense for steps back to reach 2 and then 1.
    for (int expected : {2, 1}) {
        CIB_AutoSmartSkinJobBack(p);
        target.Commit();
        CIB_AutoSmartSkinStatus(p, level, info);
        EXPECT_EQ(level, expected);
    }
    // Level 6 had been undone in the source and was not written, so one entry remains and there is
    // nothing to redo.
    CIB_AutoRedeyeRemovalStatus(p, level, info);
    EXPECT_EQ(level, 5);
    EXPECT_FALSE(info.canForward);
    EXPECT_EQ(target.jobs().getHistory(2).count(), 1);
    // The pending contrast entry came back committed; jobs of the target's own are gone.
    CIB_AdjustImageContrastStatus(p, level, info);
    EXPECT_EQ(level, 8);
    EXPECT_TRUE(info.enabled);
    // Stepping back reaches 7, which shows that the once pending 8 was restored as an entry of its
    // own and did not replace the committed one.
    CIB_AdjustImageContrastJobBack(p);
    target.Commit();
    CIB_AdjustImageContrastStatus(p, level, info);
    EXPECT_EQ(level, 7);
    EXPECT_FALSE(target.jobs().isJobOn(9));
    EXPECT_FALSE(target.jobs().isJobOn(8));
    EXPECT_EQ(target.jobs().getNewJobCount(), 0);

    EXPECT_EQ(target.jobs().getJobFlg()->getFlg(F::JobFlgSensing), kSensingDone);
    EXPECT_EQ(target.jobs().getNewJobFlg()->getFlg(F::JobFlgSensing) & 0x44, 0);
    // An assertion rather than an expectation, because the lines below read element 1.
    ASSERT_EQ(prv->faces.GetCount(), 2);
    EXPECT_EQ(prv->faces.ElementAt(1).topLeft.x, 100);
    EXPECT_EQ(prv->faces.ElementAt(1).mouth.y, 40);
    EXPECT_EQ(prv->faces.ElementAt(1).score, 901);
    ASSERT_EQ(prv->faceKinds.GetCount(), 2);
    EXPECT_EQ(prv->faceKinds[1], 2);
    EXPECT_EQ(prv->faceBlurScores[1], 51);
    EXPECT_EQ(prv->setAsideFaces.ElementAt(0).topLeft.y, 8);
    EXPECT_EQ(prv->setAsideKinds[0], 16);
    EXPECT_EQ(prv->redEyeCount, 2);
    EXPECT_EQ(prv->redEyeRects.ElementAt(1).y2, 12);
    EXPECT_EQ(prv->aifRedEyeCount, 1);
    EXPECT_EQ(prv->sceneConfidence, 80);
    EXPECT_TRUE(prv->lutA.IsFilled());
    EXPECT_FALSE(prv->lutB.IsFilled());
    EXPECT_EQ(prv->lutA.GetTable()[0], 0x1234);
    // Comparing the last value as well as the first catches a table that was only partly copied.
    EXPECT_EQ(prv->lutA.GetTable()[CIB3DRGB::kNodeValues - 1],
              source.prv()->lutA.GetTable()[CIB3DRGB::kNodeValues - 1]);
    EXPECT_EQ(prv->drcWeight, 37);
    EXPECT_EQ(prv->noiseStrength, 1.5);
    EXPECT_EQ(prv->analysisInfo.whole.channel[3].max, -5);
    EXPECT_EQ(prv->analysisInfo.whole.darkCr, 99);
    EXPECT_EQ(prv->outputInfo.partScene[35], 6);
    EXPECT_EQ(prv->boundColorSpace, 2);
    EXPECT_EQ(prv->usmTable.mask, nullptr);
    // The capture date and time are the target's; every other Exif value is the record's.
    EXPECT_EQ(prv->exifRecord.dateTimeOriginal[0], 2222);
    EXPECT_EQ(prv->exifRecord.dateTimeOriginal[1], 3333);
    EXPECT_EQ(prv->exifRecord.version, 221);
    EXPECT_EQ(prv->exifRecord.gamma.numerator, 22);
}

TEST_F(CorrectionRecordTest, FixedEntriesReportStatusButCannotBeUndoneOrRewritten) {
    // The last argument, true, writes the entries as fixed: after a restore they still show in the
    // status but can't be stepped back.
    CIB_GetCorrectionParam(source.get(), record.get(), true);
    CIB_SetCorrectionParam(target.get(), record.get());
    ASSERT_EQ(target.param.result, 0);
    int level = 0;
    stFuncCurrentInfo info{};
    CIB_AutoSmartSkinStatus(target.get(), level, info);
    EXPECT_EQ(level, 3);
    EXPECT_TRUE(info.enabled);
    EXPECT_FALSE(info.canBack);
    EXPECT_EQ(target.jobs().getJobList(4), nullptr);  // the pipeline finds nothing to apply

    // Fixed entries are not written again, so a record taken from this block has no jobs at all.
    auto again = Record();
    CIB_GetCorrectionParam(target.get(), again.get(), false);
    EXPECT_EQ(again->param100.jobCount, 0);
}

// Calls the producers directly, which shows the version rule of each layout. Layout 400 takes
// 4.0.0 and the older 3.9.9 but refuses 4.0.1, and layout 100 takes 1.9.0 but refuses 2.0.0. The
// refusal code is 7 for those two layouts and 3 for layout 200.
TEST_F(CorrectionRecordTest, VersionTestOfEachLayout) {
    struct Case {
        const char* name;
        std::function<void(CIBParamPrv*)> restore;
        int code;
    };
    CIBCorrectionParamProducer400 p400;
    CIBCorrectionParamProducer200 p200;
    CIBCorrectionParamProducer100 p100;
    auto as400 = [&](int a, int b, int c) {
        // The version numbers are captured by value because they are parameters of the outer
        // lambda and are gone when the case runs. The producer and the record outlive the cases,
        // so references do for them.
        return [&, a, b, c](CIBParamPrv* prv) {
            VersionedRecord<CIBCorrectionParam400> r(a, b, c);
            // Assigns through the base class, so the fields are copied while the version given to
            // the constructor stays.
            static_cast<CIBCorrectionParam400&>(r) = *record;
            p400.setCorrectionParam(prv, &r);
        };
    };
    const Case cases[] = {
        {"4.0.1", as400(4, 0, 1), 7},
        {"5.0.0", as400(5, 0, 0), 7},
        {"4.0.0", as400(4, 0, 0), 0},
        {"3.9.9", as400(3, 9, 9), 0},
        {"layout 200 at 3.0.0",
         [&](CIBParamPrv* prv) {
             VersionedRecord<CIBCorrectionParam200> r(3, 0, 0);
             p200.setCorrectionParam(prv, &r);
         },
         3},
        {"layout 100 at 2.0.0",
         [&](CIBParamPrv* prv) {
             VersionedRecord<CIBCorrectionParam100> r(2, 0, 0);
             p100.setCorrectionParam(prv, &r);
         },
         7},
        {"layout 100 at 1.9.0",
         [&](CIBParamPrv* prv) {
             VersionedRecord<CIBCorrectionParam100> r(1, 9, 0);
             // This case must succeed, so it needs real data; the level 3 checked below comes from
             // here.
             r.param100 = record->param100;
             p100.setCorrectionParam(prv, &r);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new block for each case keeps an accepted restore from affecting the next one.
        IBTestHandle h;
        Level(h.get(), CIB_AdjustImageShadeoffOn, 2);
        h.Commit();
        const std::vector<uint8_t> before = Snapshot(h);
        if (c.code == 0) {
            c.restore(h.prv());
            EXPECT_EQ(h.jobs().getJobStatus(4)->level, 3);
        } else {
            // A producer throws its code, whereas CIB_SetCorrectionParam catches the failure and
            // leaves the code in `result`.
            ExpectIBThrow([&] { c.restore(h.prv()); }, c.code);
            EXPECT_EQ(Snapshot(h), before);
        }
    }
}

// Each case spoils one value of an otherwise valid record. The bad entries include the first and
// the last of the seven jobs, so the whole list has to be checked before the block changes.
TEST_F(CorrectionRecordTest, MalformedRecordsAreRefusedWith3AndChangeNothing) {
    struct Case {
        const char* name;
        void (*corrupt)(CIBCorrectionParam400&);
    };
    const Case cases[] = {
        {"301 faces", [](CIBCorrectionParam400& r) { r.param100.faceCount = 301; }},
        {"257 auto-fix red eyes",
         [](CIBCorrectionParam400& r) { r.param100.aifRedEyeCount = 257; }},
        {"257 red eyes", [](CIBCorrectionParam400& r) { r.param100.redEyeCount = 257; }},
        {"1001 job entries", [](CIBCorrectionParam400& r) { r.param100.jobCount = 1001; }},
        {"negative job count", [](CIBCorrectionParam400& r) { r.param100.jobCount = -2; }},
        {"24 data words", [](CIBCorrectionParam400& r) { r.param100.jobs[3].dataCount = 24; }},
        {"job id 0", [](CIBCorrectionParam400& r) { r.param100.jobs[6].jobId = 0; }},
        {"job id 28", [](CIBCorrectionParam400& r) { r.param100.jobs[0].jobId = 28; }},
        {"table A too long", [](CIBCorrectionParam400& r) { r.param100.tableLengthA = 29479; }},
        {"table B too long", [](CIBCorrectionParam400& r) { r.param100.tableLengthB = 1 << 30; }},
        {"301 second faces", [](CIBCorrectionParam400& r) { r.param300.secondFaceCount = 301; }},
    };
    const std::vector<uint8_t> before = Snapshot(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = Record();
        *bad = *record;
        c.corrupt(*bad);
        // Cleared each time, so that the 3 left by the previous case can't pass for this one's
        // result.
        target.param.result = 0;
        CIB_SetCorrectionParam(target.get(), bad.get());
        EXPECT_EQ(target.param.result, 3);
        EXPECT_EQ(Snapshot(target), before);
    }
    target.param.result = 0;
    // A null record is reported like a malformed one and is not dereferenced.
    CIB_SetCorrectionParam(target.get(), nullptr);
    EXPECT_EQ(target.param.result, 3);

    // Stored bytes of any length but a layout's are refused.
    const std::vector<uint8_t> bytes = IB_CorrectionParamToBytes(*record);
    // The length has to match a layout exactly: empty, very short and one byte too few are refused
    // here, and one byte too many below.
    for (int64_t size : {int64_t{0}, int64_t{11}, static_cast<int64_t>(bytes.size()) - 1}) {
        ExpectIBThrow([&] { IB_SetCorrectionParamFromBytes(target.prv(), bytes.data(), size); }, 3);
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    ExpectIBThrow(
        [&] {
            IB_SetCorrectionParamFromBytes(target.prv(), longer.data(),
                                           static_cast<int64_t>(longer.size()));
        },
        3);
    EXPECT_EQ(Snapshot(target), before);
}

TEST_F(CorrectionRecordTest, StoredBytesRestoreLikeTheRecord) {
    const std::vector<uint8_t> bytes = IB_CorrectionParamToBytes(*record);
    // The capture date and time are not restored; give the target the source's.
    std::memcpy(target.prv()->exifRecord.dateTimeOriginal,
                source.prv()->exifRecord.dateTimeOriginal,
                sizeof(source.prv()->exifRecord.dateTimeOriginal));
    IB_SetCorrectionParamFromBytes(target.prv(), bytes.data(), static_cast<int64_t>(bytes.size()));
    // The snapshots match although contrast level 8 is pending in the source and committed in the
    // target, because a record writes both alike.
    EXPECT_EQ(Snapshot(target), Snapshot(source));

    // A layout-100 record's bytes restore its part and clear the rest.
    CIBCorrectionParam100 small;
    // Only the first part is filled. The target still holds face kinds and colour space 2 from the
    // restore above, so the 0 and 100 below prove that parts absent from the record are reset.
    small.param100 = record->param100;
    const std::vector<uint8_t> smallBytes = IB_CorrectionParamToBytes(small);
    IB_SetCorrectionParamFromBytes(target.prv(), smallBytes.data(),
                                   static_cast<int64_t>(smallBytes.size()));
    EXPECT_EQ(target.jobs().getJobStatus(4)->level, 3);
    EXPECT_EQ(target.prv()->faceKinds.GetCount(), 0);
    EXPECT_EQ(target.prv()->boundColorSpace, 100);
}

TEST_F(CorrectionRecordTest, RunningOutOfMemoryLeavesTheBlockAsItWas) {
    const std::vector<uint8_t> before = Snapshot(target);
    bool restored = false;
    // Lets n allocations succeed before one fails and raises n until the restore gets through, so
    // each allocation on the way fails once. The limit of 2000 keeps a restore that never succeeds
    // from looping forever.
    for (long n = 0; n < 2000 && !restored; ++n) {
        target.param.result = 0;
        {
            // The inner braces end the guard before the result is examined, so the forced failure
            // applies to the restore and not to the snapshot.
            IBAllocHookGuard guard;
            IBAllocTestHook::FailAfter(n);
            CIB_SetCorrectionParam(target.get(), record.get());
        }
        restored = target.param.result == 0;
        if (!restored) {
            // Running out of memory must be reported as 2, and the snapshot must still match. The
            // restore therefore can't give up old state until everything it needs has been
            // allocated.
            ASSERT_EQ(target.param.result, 2) << n;
            ASSERT_EQ(Snapshot(target), before) << n;
        }
    }
    EXPECT_TRUE(restored);
    EXPECT_EQ(target.jobs().getJobStatus(4)->level, 3);
}

}  // namespace

namespace {

// Restored red eyes are paired with their detector's preset; a record without them leaves the
// parameter sets as they were.
TEST_F(CorrectionRecordTest, RestoredRedEyesLoadTheirPresets) {
    // Values put in by hand, so that loading the presets visibly replaces them.
    target.prv()->aifRedEyeParam.lumaStrength = 5.0;
    target.prv()->redEyeParam.chromaStrength = 7.0;
    CIB_SetCorrectionParam(target.get(), record.get());
    ASSERT_EQ(target.param.result, 0);
    CIBRedEyeParam preset;
    // One object serves for both comparisons: it holds the auto-fix preset first and is then
    // reloaded with the other detector's.
    preset.IBSubRedEyeGetDefaultParamsforAIF();
    EXPECT_EQ(target.prv()->aifRedEyeParam.lumaStrength, preset.lumaStrength);
    preset.IBSubRedEyeGetDefaultParams();
    EXPECT_EQ(target.prv()->redEyeParam.chromaStrength, preset.chromaStrength);

    // A fresh block's record has red-eye counts of -1, so its restore succeeds without loading a
    // preset and the 7.0 set below stays.
    IBTestHandle fresh;
    auto none = Record();
    CIB_GetCorrectionParam(fresh.get(), none.get(), false);
    IBTestHandle other;
    other.prv()->redEyeParam.chromaStrength = 7.0;
    CIB_SetCorrectionParam(other.get(), none.get());
    ASSERT_EQ(other.param.result, 0);
    EXPECT_EQ(other.prv()->redEyeParam.chromaStrength, 7.0);
}

}  // namespace

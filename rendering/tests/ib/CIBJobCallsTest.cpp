// Tests of CIBJobCalls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CIBJobCalls.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

// Found by the test macros through the record's own (global) namespace.
bool operator==(const stFuncCurrentInfo& a, const stFuncCurrentInfo& b) {
    // An aggregate gets no == of its own, so each EXPECT_EQ on an info record rests on this
    // comparison. A new flag in the record must be added here, or a difference in it would pass
    // unnoticed.
    return a.enabled == b.enabled && a.canBack == b.canBack && a.canForward == b.canForward;
}

void PrintTo(const stFuncCurrentInfo& i, std::ostream* os) {
    *os << "{enabled " << i.enabled << ", canBack " << i.canBack << ", canForward " << i.canForward
        << "}";
}

namespace {

// What a Status call answered: its values in argument order and the three flags.
struct Seen {
    // Compared as a whole vector, so its length must match `defaults` and `expected` too. Empty
    // for job 11, whose Status has no values besides the flags.
    std::vector<int> values;
    // Left all false for jobs 16 and 27, whose Status has no flags; the tests skip it there.
    stFuncCurrentInfo info;
};

// One job as a caller sees it. `queue` is the On with values, fed from one number v; `expected`
// is what Status answers once that entry is committed. Jobs 16 and 27 (`onState`) have no undo
// or redo and their Status answers only whether they are on.
struct JobCase {
    // One-based, and equal to the index in Jobs() plus one. Lookups such as Jobs()[other - 1]
    // depend on that.
    int id;
    // Becomes the last part of the test name, so it must be unique in the table and use only
    // characters that GoogleTest accepts in a name.
    std::string name;
    bool onState;
    std::function<bool(CIBParam*, int)> queue;
    // The On without values, which switches a job back on from its history. Null for jobs 16 and
    // 27, like `back` and `forward`, so check before calling any of the three on an arbitrary job.
    void (*on)(CIBParam*);
    void (*off)(CIBParam*);
    void (*back)(CIBParam*);
    void (*forward)(CIBParam*);
    std::function<Seen(CIBParam*)> status;
    // What Status answers while no entry is in effect: never committed, switched off, or undone
    // past the oldest entry.
    std::vector<int> defaults;
    std::function<std::vector<int>(int)> expected;
};

// Has to stay in the same namespace as JobCase, where argument-dependent lookup finds it. It makes
// a failing parameter show as "job 6 AdjustImageContrast".
void PrintTo(const JobCase& job, std::ostream* os) {
    *os << "job " << job.id << " " << job.name;
}

// Status out-parameters start at a value no call writes, so that an untouched one shows.
constexpr int kUntouched = -12345;
constexpr stFuncCurrentInfo kUntouchedInfo{true, false, true};

// For jobs whose Status gives back just the number queued: 3 becomes {3}.
std::vector<int> Level(int v) {
    return {v};
}

// Table row for a job with a single number. The On name is overloaded: the lambda picks the form
// with a value, while the bare name converts to void (*)(CIBParam*) and so picks the form without.
// `undo` is the suffix of the undo call, passed in because job 21's is spelled JobBakc; with id 6
// and JobBack the row gets CIB_AdjustImageContrastJobBack.
#define LEVEL_JOB(id, word, undo, dflt)                                                            \
    JobCase {                                                                                      \
        id, #word, false, [](CIBParam* p, int v) { return CIB_##word##On(p, v); }, CIB_##word##On, \
            CIB_##word##Off, CIB_##word##undo, CIB_##word##JobForward,                             \
            [](CIBParam* p) {                                                                      \
                Seen s{{kUntouched}, kUntouchedInfo};                                              \
                CIB_##word##Status(p, s.values[0], s.info);                                        \
                return s;                                                                          \
            },                                                                                     \
            {dflt}, Level                                                                          \
    }

// Table row for a job that takes a face position and a level. The position stays default-built
// because Status gives back only the level; JobEntryTest checks how corners are stored. The
// default is fixed at -1 for the three jobs built with it.
#define FACE_JOB(id, word)                                                                \
    JobCase {                                                                             \
        id, #word, false,                                                                 \
            [](CIBParam* p, int v) {                                                      \
                CIBFacePosition face;                                                     \
                return CIB_##word##On(p, &face, v);                                       \
            },                                                                            \
            CIB_##word##On, CIB_##word##Off, CIB_##word##JobBack, CIB_##word##JobForward, \
            [](CIBParam* p) {                                                             \
                Seen s{{kUntouched}, kUntouchedInfo};                                     \
                CIB_##word##Status(p, s.values[0], s.info);                               \
                return s;                                                                 \
            },                                                                            \
            {-1}, Level                                                                   \
    }

// Table row for a job that is merely on or off. The queued number is ignored, and the bool from
// Status becomes 0 or 1 so that the shared vector comparisons work: {0} before the commit, {1}
// after it.
#define ONSTATE_JOB(id, word)                                                         \
    JobCase {                                                                         \
        id, #word, true, [](CIBParam* p, int) { return CIB_##word##On(p); }, nullptr, \
            CIB_##word##Off, nullptr, nullptr,                                        \
            [](CIBParam* p) {                                                         \
                return Seen{{CIB_##word##Status(p) ? 1 : 0}, {}};                     \
            },                                                                        \
            {0}, [](int) { return std::vector<int>{1}; }                              \
    }

// Gives 23 consecutive numbers, so v = 3 yields 3 to 25. As no two are equal, a swapped group or a
// shifted word shows up in the comparison.
std::vector<int> FineTuneValues(int v) {
    std::vector<int> words(23);
    for (int i = 0; i < 23; ++i) words[i] = v + i;
    return words;
}

Seen FineTuneStatus(CIBParam* p) {
    std::vector<int> words(23, kUntouched);
    Seen s{{}, kUntouchedInfo};
    int* w = words.data();
    // The six groups start at words 0, 4, 8, 12, 16 and 20: five groups of four and a last one of
    // three, 23 words together. The queue lambda of job 19 and NullPointersGiveCode3 use the same
    // offsets.
    CIB_RGBFineTuneStatus(p, w, w + 4, w + 8, w + 12, w + 16, w + 20, s.info);
    s.values = words;
    return s;
}

// Built on first use, so the suite instantiations below can call it during static initialisation.
// Keep the rows in ascending id order without gaps, since callers index it by id - 1.
const std::vector<JobCase>& Jobs() {
    static const std::vector<JobCase> jobs = {
        {1,
         "AutoImageFix",
         false,
         [](CIBParam* p, int v) { return CIB_AutoImageFixOn(p, true, false, v % 2 == 0, v); },
         CIB_AutoImageFixOn,
         CIB_AutoImageFixOff,
         CIB_AutoImageFixJobBack,
         CIB_AutoImageFixJobForward,
         [](CIBParam* p) {
             bool a = true, b = true, c = false;
             Seen s{{kUntouched}, kUntouchedInfo};
             CIB_AutoImageFixStatus(p, a, b, c, s.values[0], s.info);
             // Done after the call, because inserting moves the scene number from index 0 to index
             // 3. The result then follows the argument order: three flags, then the scene.
             s.values.insert(s.values.begin(), {a, b, c});
             return s;
         },
         {0, 0, 1, -1},
         [](int v) {
             // The third flag follows the parity of v: 3 gives {1, 0, 0, 3} and 2 gives {1, 0, 1,
             // 2}.
             return std::vector<int>{1, 0, v % 2 == 0, v};
         }},
        LEVEL_JOB(2, AutoRedeyeRemoval, JobBack, -1),
        {3,
         "ManualRedeyeRemoval",
         false,
         [](CIBParam* p, int v) {
             // The rectangle is the same for every v, as Status answers the level alone.
             CIBRect rect{1, 2, 3, 4};
             return CIB_ManualRedeyeRemovalOn(p, &rect, v);
         },
         CIB_ManualRedeyeRemovalOn,
         CIB_ManualRedeyeRemovalOff,
         CIB_ManualRedeyeRemovalJobBack,
         CIB_ManualRedeyeRemovalJobForward,
         [](CIBParam* p) {
             Seen s{{kUntouched}, kUntouchedInfo};
             CIB_ManualRedeyeRemovalStatus(p, s.values[0], s.info);
             return s;
         },
         {-1},
         Level},
        LEVEL_JOB(4, AutoSmartSkin, JobBack, -1),
        FACE_JOB(5, ManualSmartSkin),
        LEVEL_JOB(6, AdjustImageContrast, JobBack, 0),
        LEVEL_JOB(7, AdjustImageBrightness, JobBack, 0),
        LEVEL_JOB(8, AdjustImageSharpness, JobBack, 0),
        LEVEL_JOB(9, AdjustImageShadeoff, JobBack, 0),
        LEVEL_JOB(10, AdjustImageRemoveGraundwork, JobBack, 0),
        {11,
         "CorrectionRemoveDust",
         false,
         [](CIBParam* p, int v) {
             // v goes into the third member, which ends up as the level of the queued entry.
             // Status doesn't answer it, so for this job the shared tests can tell states apart by
             // the flags alone.
             CIBCircle circle{10, 20, v};
             return CIB_CorrectionRemoveDustOn(p, &circle);
         },
         CIB_CorrectionRemoveDustOn,
         CIB_CorrectionRemoveDustOff,
         CIB_CorrectionRemoveDustJobBack,
         CIB_CorrectionRemoveDustJobForward,
         [](CIBParam* p) {
             Seen s{{}, kUntouchedInfo};
             CIB_CorrectionRemoveDustStatus(p, s.info);
             return s;
         },
         {},
         [](int) { return std::vector<int>{}; }},
        LEVEL_JOB(12, AutoFaceSharpness, JobBack, -1),
        FACE_JOB(13, ManualFaceSharpness),
        LEVEL_JOB(14, AutoBackLight, JobBack, -1),
        FACE_JOB(15, ManualBackLight),
        ONSTATE_JOB(16, FaceDetect),
        {17,
         "AdjustImageCMYD",
         false,
         [](CIBParam* p, int v) { return CIB_AdjustImageCMYDOn(p, v, v + 1, v + 2, v + 3, 1); },
         CIB_AdjustImageCMYDOn,
         CIB_AdjustImageCMYDOff,
         CIB_AdjustImageCMYDJobBack,
         CIB_AdjustImageCMYDJobForward,
         [](CIBParam* p) {
             // The parentheses matter: they make five elements of kUntouched, where braces would
             // make a vector of the two numbers 5 and kUntouched.
             Seen s{std::vector<int>(5, kUntouched), kUntouchedInfo};
             int* v = s.values.data();
             CIB_AdjustImageCMYDStatus(p, v[0], v[1], v[2], v[3], v[4], s.info);
             return s;
         },
         {0, 0, 0, 0, 0},
         [](int v) {
             return std::vector<int>{v, v + 1, v + 2, v + 3, 1};
         }},
        LEVEL_JOB(18, DCNoiseReduction, JobBack, -1),
        {19,
         "RGBFineTune",
         false,
         [](CIBParam* p, int v) {
             // This vector is gone when the lambda returns. The values expected from Status after
             // the commit must therefore have been taken over during the On call.
             std::vector<int> w = FineTuneValues(v);
             return CIB_RGBFineTuneOn(p, &w[0], &w[4], &w[8], &w[12], &w[16], &w[20]);
         },
         CIB_RGBFineTuneOn,
         CIB_RGBFineTuneOff,
         CIB_RGBFineTuneJobBack,
         CIB_RGBFineTuneJobForward,
         FineTuneStatus,
         {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0, 0},
         FineTuneValues},
        LEVEL_JOB(20, MonoTrans, JobBack, 0),
        LEVEL_JOB(21, SepiaTrans, JobBakc, 0),
        {22,
         "EffectFishEye",
         false,
         [](CIBParam* p, int v) { return CIB_EffectFishEyeOn(p, v, 100, 50); },
         CIB_EffectFishEyeOn,
         CIB_EffectFishEyeOff,
         CIB_EffectFishEyeJobBack,
         CIB_EffectFishEyeJobForward,
         [](CIBParam* p) {
             Seen s{std::vector<int>(3, kUntouched), kUntouchedInfo};
             CIB_EffectFishEyeStatus(p, s.values[0], s.values[1], s.values[2], s.info);
             return s;
         },
         {0, -1, -1},
         [](int v) {
             // Only the first value varies; 100 and 50 differ from each other and from the
             // defaults, so a mix-up of the arguments is visible. For v = 3 the answer is {3, 100,
             // 50}.
             return std::vector<int>{v, 100, 50};
         }},
        {23,
         "EffectMiniature",
         false,
         [](CIBParam* p, int v) { return CIB_EffectMiniatureOn(p, v, 240, 7); },
         CIB_EffectMiniatureOn,
         CIB_EffectMiniatureOff,
         CIB_EffectMiniatureJobBack,
         CIB_EffectMiniatureJobForward,
         [](CIBParam* p) {
             Seen s{std::vector<int>(3, kUntouched), kUntouchedInfo};
             CIB_EffectMiniatureStatus(p, s.values[0], s.values[1], s.values[2], s.info);
             return s;
         },
         {0, -1, 1},
         [](int v) {
             return std::vector<int>{v, 240, 7};
         }},
        LEVEL_JOB(24, EffectBackgroundBlur, JobBack, 0),
        LEVEL_JOB(25, EffectSoftFocus, JobBack, 0),
        LEVEL_JOB(26, EffectPinhole, JobBack, 0),
        ONSTATE_JOB(27, SensingForLayout),
    };
    return jobs;
}

using Handle = IBTestHandle;

// GoogleTest builds a new fixture for each test and parameter, so every case starts with its own
// handle, empty history and result code 0.
class JobCallsTest : public ::testing::TestWithParam<JobCase> {
protected:
    const JobCase& job() const { return GetParam(); }
    Seen status() { return job().status(h.get()); }
    Handle h;
};

const stFuncCurrentInfo kOff{false, false, false};
// The state right after a commit: the entry can be undone, and there is nothing to redo.
const stFuncCurrentInfo kInEffect{true, true, false};

// Follows one job through queue, commit, queue, commit with the values 3 and 5, reading Status
// after every step. The answer may change at a commit and at no other point.
TEST_P(JobCallsTest, StatusShowsOnlyCommittedState) {
    // A job never committed answers its defaults, also while an entry is queued.
    EXPECT_EQ(status().values, job().defaults);
    // A fatal check, since a refused entry would make the later comparisons meaningless.
    ASSERT_TRUE(job().queue(h.get(), 3));
    EXPECT_EQ(h.jobs().getNewJobCount(), 1);
    Seen s = status();
    EXPECT_EQ(s.values, job().defaults);
    if (!job().onState) {
        EXPECT_EQ(s.info, kOff);
    }

    h.Commit();
    s = status();
    EXPECT_EQ(s.values, job().expected(3));
    if (!job().onState) {
        EXPECT_EQ(s.info, kInEffect);
    }

    // A second value queued on top of a committed one is not visible before its run either.
    if (!job().onState) {
        // Jobs 16 and 27 are left out here because their On adds no entry while they are on;
        // OnStateJobTest covers that.
        ASSERT_TRUE(job().queue(h.get(), 5));
        EXPECT_EQ(status().values, job().expected(3));
        h.Commit();
        s = status();
        EXPECT_EQ(s.values, job().expected(5));
        EXPECT_EQ(s.info, kInEffect);
    }
    EXPECT_EQ(h.param.result, 0);
}

using JobHistoryCallsTest = JobCallsTest;

// Commits 2 and 4, then walks the history: undo gives 2, a second undo the defaults, and two redos
// give 2 and 4 again. Jobs 16 and 27 must stay out of this suite, as it calls `back`, `forward`
// and `on` without a null check.
TEST_P(JobHistoryCallsTest, UndoRedoOffAndOnAgain) {
    ASSERT_TRUE(job().queue(h.get(), 2));
    h.Commit();
    ASSERT_TRUE(job().queue(h.get(), 4));
    h.Commit();

    job().back(h.get());
    Seen s = status();
    EXPECT_EQ(s.values, job().expected(2));
    // Entry 2 is current, with 4 still ahead of it to redo. The extra parentheses keep the macro
    // from splitting the braced list at its commas.
    EXPECT_EQ(s.info, (stFuncCurrentInfo{true, true, true}));

    // Past the oldest entry the job stays on but reports its defaults.
    job().back(h.get());
    s = status();
    EXPECT_EQ(s.values, job().defaults);
    EXPECT_EQ(s.info, (stFuncCurrentInfo{true, false, true}));

    job().forward(h.get());
    EXPECT_EQ(status().values, job().expected(2));
    job().forward(h.get());
    s = status();
    EXPECT_EQ(s.values, job().expected(4));
    EXPECT_EQ(s.info, kInEffect);

    // Off after one undo drops the redo tail; On again returns to the entry current then.
    job().back(h.get());
    job().off(h.get());
    s = status();
    EXPECT_EQ(s.values, job().defaults);
    EXPECT_EQ(s.info, kOff);
    job().on(h.get());
    s = status();
    EXPECT_EQ(s.values, job().expected(2));
    // Entry 2 is current once more, but 4 was dropped by the Off, so redo is no longer offered.
    EXPECT_EQ(s.info, (stFuncCurrentInfo{true, true, false}));
    // Undo, redo, Off and the On without values act on the history directly and leave nothing
    // waiting for a run.
    EXPECT_EQ(h.jobs().getNewJobCount(), 0);
    EXPECT_EQ(h.param.result, 0);
}

TEST_P(JobCallsTest, EveryCallWithoutBlockStoresCode3AndWritesNothing) {
    // A parameter record that was never given the block a Handle sets up; each call has to notice
    // this before it touches any job data.
    CIBParam bare;
    EXPECT_FALSE(job().queue(&bare, 1));
    EXPECT_EQ(bare.result, 3);
    // The code is sticky, so it is cleared before the next call; otherwise the 3 left by the
    // queueing call would satisfy the check below.
    bare.result = 0;
    Seen s = job().status(&bare);
    EXPECT_EQ(bare.result, 3);
    if (job().onState) {
        EXPECT_EQ(s.values, std::vector<int>{0});
    } else {
        // The automatic fix's flags start opposite to its defaults (true, true, false).
        std::vector<int> untouched(s.values.size(), kUntouched);
        if (job().id == 1) untouched = {1, 1, 0, kUntouched};
        EXPECT_EQ(s.values, untouched);
        EXPECT_EQ(s.info, kUntouchedInfo);
    }
    for (void (*call)(CIBParam*) : {job().on, job().off, job().back, job().forward}) {
        // `on`, `back` and `forward` are null for jobs 16 and 27, which leaves just their Off to
        // try.
        if (call == nullptr) continue;
        bare.result = 0;
        call(&bare);
        EXPECT_EQ(bare.result, 3);
    }
}

TEST_P(JobCallsTest, FullPendingListAnswersFalseWithoutResultCode) {
    // Fill the 35 slots with another job's entries.
    const int other = job().id == 2 ? 4 : 2;
    for (int i = 0; i < CIBJobManager::kPendingSlots; ++i) {
        ASSERT_TRUE(Jobs()[other - 1].queue(h.get(), i));
    }
    EXPECT_FALSE(job().queue(h.get(), 1));
    // A full list is reported by the return value alone; a caller who looks only at the result
    // code won't notice the refusal.
    EXPECT_EQ(h.param.result, 0);
    EXPECT_EQ(h.jobs().getNewJobCount(), CIBJobManager::kPendingSlots);
    EXPECT_EQ(h.prv()->JobGetData(job().id), nullptr);

    // After the run the slots are free again.
    h.Commit();
    // The refused job was never committed and is still off, so this also queues a real entry for
    // jobs 16 and 27.
    EXPECT_TRUE(job().queue(h.get(), 1));
}

std::vector<JobCase> JobsWithHistoryCalls() {
    std::vector<JobCase> jobs;
    for (const JobCase& job : Jobs()) {
        // Leaves 25 of the 27 rows, those whose undo and redo pointers are set.
        if (!job.onState) jobs.push_back(job);
    }
    return jobs;
}

std::string JobName(const ::testing::TestParamInfo<JobCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(AllJobs, JobCallsTest, ::testing::ValuesIn(Jobs()), JobName);
// JobHistoryCallsTest is an alias of the same fixture. The second suite name is what allows a
// shorter parameter list than the one for JobCallsTest.
INSTANTIATE_TEST_SUITE_P(AllButFaceDetectAndSensing, JobHistoryCallsTest,
                         ::testing::ValuesIn(JobsWithHistoryCalls()), JobName);

TEST(JobCallsTableTest, CoversJobs1To27) {
    // Fatal, so a table of the wrong size stops here before its ids are compared.
    ASSERT_EQ(Jobs().size(), 27u);
    for (size_t i = 0; i < Jobs().size(); ++i) EXPECT_EQ(Jobs()[i].id, static_cast<int>(i) + 1);
}

// What the On calls put into the queued entry.
class JobEntryTest : public ::testing::Test {
protected:
    // Call it only where an entry for the job must exist: the check is non-fatal, because ASSERT
    // can't be used in a function that returns a value, and the pointer is dereferenced after it.
    const CIBParamJobInfo& Pending(int id) {
        const CIBParamJobInfo* entry = h.jobs().getJobList(id);
        EXPECT_NE(entry, nullptr);
        return *entry;
    }
    static void ExpectCorner(const CIBPoint& p, int x, int y) {
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
    }
    Handle h;
};

// Queues a rectangle, a face and a circle and reads the pending entries without a commit. Corners
// that the caller's shape doesn't supply must read (-1, -1).
TEST_F(JobEntryTest, PositionsAreStoredAsTheirCorners) {
    CIBRect rect{11, 12, 31, 32};
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &rect, 2));
    const CIBParamJobInfo& red = Pending(3);
    EXPECT_EQ(red.level, 2);
    ExpectCorner(red.position.topLeft, 11, 12);
    ExpectCorner(red.position.bottomRight, 31, 32);
    // A rectangle fills two opposite corners only; the other two aren't derived from them.
    ExpectCorner(red.position.topRight, -1, -1);
    ExpectCorner(red.position.bottomLeft, -1, -1);

    CIBFacePosition face;
    face.topLeft = {1, 2};
    face.topRight = {3, 4};
    face.bottomLeft = {5, 6};
    face.bottomRight = {7, 8};
    // The eye and the score are set to nonzero values on purpose: the loop over `data` below
    // proves that neither leaks into the entry's words.
    face.firstEye = {9, 9};
    face.score = 77;
    ASSERT_TRUE(CIB_ManualFaceSharpnessOn(h.get(), &face, 6));
    const CIBParamJobInfo& sharp = Pending(13);
    EXPECT_EQ(sharp.level, 6);
    ExpectCorner(sharp.position.topLeft, 1, 2);
    ExpectCorner(sharp.position.topRight, 3, 4);
    ExpectCorner(sharp.position.bottomLeft, 5, 6);
    ExpectCorner(sharp.position.bottomRight, 7, 8);
    for (int w : sharp.data) EXPECT_EQ(w, 0);

    CIBCircle dust{120, 80, 15};
    ASSERT_TRUE(CIB_CorrectionRemoveDustOn(h.get(), &dust));
    const CIBParamJobInfo& circle = Pending(11);
    // The circle's third member is stored as the level and its first two as the top left corner,
    // so {120, 80, 15} becomes level 15 at (120, 80).
    EXPECT_EQ(circle.level, 15);
    ExpectCorner(circle.position.topLeft, 120, 80);
    ExpectCorner(circle.position.topRight, -1, -1);
    ExpectCorner(circle.position.bottomLeft, -1, -1);
    ExpectCorner(circle.position.bottomRight, -1, -1);
}

TEST_F(JobEntryTest, AutoFixFormsAndValuesStoredUnchecked) {
    ASSERT_TRUE(CIB_AutoImageFixOn(h.get(), false, true));
    // The form with two flags fills in the rest itself: 1 for the third flag and -1 for the scene,
    // the same as the job's defaults. All four sit in `data`, and `level` stays 0.
    const CIBParamJobInfo& two = Pending(1);
    EXPECT_EQ(two.data[0], 0);
    EXPECT_EQ(two.data[1], 1);
    EXPECT_EQ(two.data[2], 1);
    EXPECT_EQ(two.data[3], -1);
    EXPECT_EQ(two.level, 0);
    h.Commit();
    // Each variable starts at a value other than the expected one, so a Status that wrote nothing
    // would fail the checks.
    bool redEye = true, exposure = false, cr = false;
    int scene = 0;
    stFuncCurrentInfo info{};
    CIB_AutoImageFixStatus(h.get(), redEye, exposure, cr, scene, info);
    EXPECT_FALSE(redEye);
    EXPECT_TRUE(exposure);
    EXPECT_TRUE(cr);
    EXPECT_EQ(scene, -1);

    // No range test: an out-of-range level is queued as given; the pipeline judges it.
    ASSERT_TRUE(CIB_EffectSoftFocusOn(h.get(), 0));
    ASSERT_TRUE(CIB_AdjustImageContrastOn(h.get(), 5000));
    EXPECT_EQ(Pending(25).level, 0);
    EXPECT_EQ(Pending(6).level, 5000);
    EXPECT_EQ(h.param.result, 0);
}

// The history holds an entry with scene 4 and both leading flags set. After the Off, Status must
// answer 0, 0, 1 and -1 instead of reading that entry.
TEST_F(JobEntryTest, AutoFixOffAnswersDefaultsEvenWithHistory) {
    ASSERT_TRUE(CIB_AutoImageFixOn(h.get(), true, true, false, 4));
    h.Commit();
    CIB_AutoImageFixOff(h.get());
    bool redEye = true, exposure = true, cr = false;
    int scene = 0;
    stFuncCurrentInfo info{true, true, true};
    CIB_AutoImageFixStatus(h.get(), redEye, exposure, cr, scene, info);
    EXPECT_FALSE(redEye);
    EXPECT_FALSE(exposure);
    EXPECT_TRUE(cr);
    EXPECT_EQ(scene, -1);
    EXPECT_EQ(info, kOff);
}

// Null pointer arguments: code 3, nothing queued or written, and the code stays through later
// successful calls.
TEST_F(JobEntryTest, NullPointersGiveCode3) {
    const std::vector<std::pair<const char*, std::function<bool(CIBParam*)>>> calls = {
        {"rect", [](CIBParam* p) { return CIB_ManualRedeyeRemovalOn(p, nullptr, 1); }},
        {"skin", [](CIBParam* p) { return CIB_ManualSmartSkinOn(p, nullptr, 1); }},
        {"sharp", [](CIBParam* p) { return CIB_ManualFaceSharpnessOn(p, nullptr, 1); }},
        {"light", [](CIBParam* p) { return CIB_ManualBackLightOn(p, nullptr, 1); }},
        {"dust", [](CIBParam* p) { return CIB_CorrectionRemoveDustOn(p, nullptr); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Cleared in each round, so that the 3 checked below comes from this call and not from the
        // one before.
        h.param.result = 0;
        EXPECT_FALSE(call(h.get()));
        EXPECT_EQ(h.param.result, 3);
        EXPECT_EQ(h.jobs().getNewJobCount(), 0);
    }

    int w[23] = {};
    for (int missing = 0; missing < 6; ++missing) {
        SCOPED_TRACE(missing);
        // Rebuilt in each round, so exactly one group is null at a time and the other five point
        // into `w`.
        int* groups[6] = {&w[0], &w[4], &w[8], &w[12], &w[16], &w[20]};
        groups[missing] = nullptr;
        h.param.result = 0;
        EXPECT_FALSE(CIB_RGBFineTuneOn(h.get(), groups[0], groups[1], groups[2], groups[3],
                                       groups[4], groups[5]));
        EXPECT_EQ(h.param.result, 3);
        EXPECT_EQ(h.jobs().getNewJobCount(), 0);

        // The status tests its arrays before anything else and writes none of them.
        std::vector<int> out(23, kUntouched);
        int* o[6] = {&out[0], &out[4], &out[8], &out[12], &out[16], &out[20]};
        o[missing] = nullptr;
        stFuncCurrentInfo info = kUntouchedInfo;
        h.param.result = 0;
        CIB_RGBFineTuneStatus(h.get(), o[0], o[1], o[2], o[3], o[4], o[5], info);
        EXPECT_EQ(h.param.result, 3);
        EXPECT_EQ(out, std::vector<int>(23, kUntouched));
        EXPECT_EQ(info, kUntouchedInfo);
    }

    // The word is sticky: a successful call afterwards leaves it.
    EXPECT_TRUE(CIB_AutoRedeyeRemovalOn(h.get(), 2));
    // The 3 was left by the last Status call of the loop. To learn whether a single call
    // succeeded, a caller has to clear the code first or use the return value.
    EXPECT_EQ(h.param.result, 3);
}

// The job manager reports failed memory by throwing code 2. The call has to turn that into a false
// return and the same code in the parameter record.
TEST_F(JobEntryTest, OutOfMemoryWhileQueueingIsCode2AndQueuesNothing) {
    {
        IBAllocHookGuard guard;
        // With 0, the very next allocation fails. The inner braces end the guard's life before the
        // checks run.
        IBAllocTestHook::FailAfter(0);
        EXPECT_FALSE(CIB_AutoRedeyeRemovalOn(h.get(), 2));
    }
    EXPECT_EQ(h.param.result, 2);
    EXPECT_EQ(h.jobs().getNewJobCount(), 0);
    EXPECT_EQ(h.prv()->JobGetData(2), nullptr);
}

// Jobs 16 and 27 are asked for once: On queues only while the job is off.
class OnStateJobTest : public ::testing::TestWithParam<int> {
protected:
    // The parameter is a job id, not a row index, hence the - 1.
    const JobCase& job() const { return Jobs()[GetParam() - 1]; }
    Handle h;
};

// Two calls while off add two entries; once the job is on, the call still answers true but adds
// none. After an Off it queues again.
TEST_P(OnStateJobTest, QueuesOnlyWhileOff) {
    EXPECT_TRUE(job().queue(h.get(), 0));
    EXPECT_TRUE(job().queue(h.get(), 0));
    EXPECT_EQ(h.jobs().getNewJobCount(), 2);  // still off until the run
    h.Commit();
    EXPECT_EQ(job().status(h.get()).values, std::vector<int>{1});
    EXPECT_TRUE(job().queue(h.get(), 0));
    EXPECT_EQ(h.jobs().getNewJobCount(), 0);

    job().off(h.get());
    EXPECT_EQ(job().status(h.get()).values, std::vector<int>{0});
    EXPECT_TRUE(job().queue(h.get(), 0));
    h.Commit();
    EXPECT_EQ(job().status(h.get()).values, std::vector<int>{1});
    // The first commit left two entries, and Off kept them. Committing while the job is off starts
    // the history over, so only the newest entry remains.
    EXPECT_EQ(h.jobs().getHistory(job().id).count(), 1);
    const CIBParamJobInfo* entry = h.jobs().getJobStatus(job().id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->level, 0);
    EXPECT_EQ(entry->position.topLeft.x, -1);
}

// These must be exactly the ids built with ONSTATE_JOB; for other jobs a repeated On with values
// does queue another entry.
INSTANTIATE_TEST_SUITE_P(FaceDetectAndSensingForLayout, OnStateJobTest, ::testing::Values(16, 27));

// Contrast and brightness build one lookup table: switching one off or undoing its last entry
// while the other still applies must make the next run rebuild it.
class SharedTableTest : public ::testing::Test {
protected:
    // Looks at the flags for the next run, not the committed ones, and at the bit belonging to job
    // `id`. Contrast is job 6 and brightness job 7.
    bool MakeParamRaised(int id) {
        return h.jobs().getNewJobFlg()->isSetUpFlg(id, CIBProcessFlag::JobFlgMakeParam);
    }
    Handle h;
};

// Covers three cases: contrast off with brightness never used raises nothing, contrast off with
// brightness on raises job 6's bit, and brightness off with contrast on raises job 7's.
TEST_F(SharedTableTest, OffRaisesTheTableBitOnlyWhilePartnerIsOn) {
    ASSERT_TRUE(CIB_AdjustImageContrastOn(h.get(), 10));
    h.Commit();
    CIB_AdjustImageContrastOff(h.get());
    EXPECT_FALSE(MakeParamRaised(6));

    ASSERT_TRUE(CIB_AdjustImageContrastOn(h.get(), 10));
    ASSERT_TRUE(CIB_AdjustImageBrightnessOn(h.get(), 20));
    h.Commit();
    CIB_AdjustImageContrastOff(h.get());
    EXPECT_TRUE(MakeParamRaised(6));
    // The bit is raised under the job that was switched off, not under its partner.
    EXPECT_FALSE(MakeParamRaised(7));

    // Wipes the bit raised above and returns contrast to on, so that brightness now has a partner
    // in effect when it is switched off.
    h.jobs().clearNewJobInfo();
    CIB_AdjustImageContrastOn(h.get());
    CIB_AdjustImageBrightnessOff(h.get());
    EXPECT_TRUE(MakeParamRaised(7));
}

TEST_F(SharedTableTest, UndoOfLastEntryRaisesTheTableBitWhilePartnerApplies) {
    ASSERT_TRUE(CIB_AdjustImageBrightnessOn(h.get(), 20));
    h.Commit();
    ASSERT_TRUE(CIB_AdjustImageContrastOn(h.get(), 10));  // pending only
    // Queueing contrast raises flags too. Clearing them, while the entry stays pending, makes sure
    // that the bit seen below comes from the undo.
    h.jobs().getNewJobFlg()->clearFlg();
    CIB_AdjustImageBrightnessJobBack(h.get());
    // A partner that is merely queued counts as applying, because the next run will use it.
    EXPECT_TRUE(MakeParamRaised(7));

    // Without the partner in effect, nothing is raised.
    Handle alone;
    ASSERT_TRUE(CIB_AdjustImageContrastOn(alone.get(), 10));
    alone.Commit();
    CIB_AdjustImageContrastJobBack(alone.get());
    // Reads the flags of `alone` directly, since MakeParamRaised looks at the fixture's own
    // handle.
    EXPECT_FALSE(alone.jobs().getNewJobFlg()->isSetUpFlg(6, CIBProcessFlag::JobFlgMakeParam));
}

}  // namespace

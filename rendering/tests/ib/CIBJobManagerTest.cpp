// Tests of CIBJobManager.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "CIBJobManager.h"
#include "IBTestUtil.h"

namespace {

using F = CIBProcessFlag;
using Words = std::array<uint32_t, 5>;

Words WordsOf(const CIBProcessFlag& f) {
    Words w{};
    for (int s = 0; s < F::kStageCount; ++s)
        w[s] = static_cast<uint32_t>(f.getFlg(static_cast<F::JobFlag_t>(s)));
    return w;
}

void SetWords(CIBProcessFlag& f, const Words& w) {
    for (int s = 0; s < F::kStageCount; ++s)
        f.setFlg(static_cast<F::JobFlag_t>(s), static_cast<int>(w[s]));
}

CIBParamJobInfo Entry(int job, int level, int state = 0) {
    CIBParamJobInfo e;
    e.jobId = job;
    e.level = level;
    e.data[0] = level * 10;
    e.stateFlag = state;
    return e;
}

void Commit(CIBJobManager& m, int job, int level, int state = 0) {
    ASSERT_TRUE(m.setNewJobList(Entry(job, level, state)));
    m.reflectNewJobInfo();
}

// Levels of a history, newest first.
std::vector<int> HistoryLevels(const CIBJobManager& m, int job) {
    std::vector<int> levels;
    for (auto* e = m.getHistory(job).head(); e != nullptr; e = e->older())
        levels.push_back(e->data().level);
    return levels;
}

int CurrentLevel(CIBJobManager& m, int job) {
    const CIBParamJobInfo* e = m.getJobStatus(job);
    return e != nullptr ? e->level : -1;
}

std::vector<int> Levels(CIBJobManager::JobList& list) {
    std::vector<int> levels;
    for (int i = 0; i < list.GetCount(); ++i) levels.push_back(list.ElementAt(i).level);
    return levels;
}

// Job 14 raises bits in the sensing, parameter and correction words, so that both kinds of
// flag change show: raising its row, and lowering it in the correction words only.
constexpr int kJob = 14;
constexpr Words kRow = {0x11, 0x20, 0x2, 0, 0};
constexpr uint32_t kAll = 0xffffffffu;
// Committed words before the event: raising the row shows in the first two words, lowering it
// in the three correction words.
constexpr Words kCommittedBase = {0, 0, kAll, kAll, kAll};

enum class State { A, B1, B2, C, D };
enum class Event { Commit, Undo, Redo, Off, On };
enum class NewFx { None, Raise };
enum class CommittedFx { None, Raise, LowerCorrection };

// Builds the job's state: A never used; B1 one entry in effect; B2 two entries, the newer in
// effect; C undone past its only entry; D switched off with one entry.
void Build(CIBJobManager& m, State s) {
    switch (s) {
        case State::A:
            break;
        case State::B1:
            Commit(m, kJob, 1);
            break;
        case State::B2:
            Commit(m, kJob, 1);
            Commit(m, kJob, 2);
            break;
        case State::C:
            Commit(m, kJob, 1);
            m.currentJobBack(kJob);
            break;
        case State::D:
            Commit(m, kJob, 1);
            m.JobOff(kJob);
            break;
    }
}

struct Transition {
    State from;
    Event event;
    bool on;
    bool canBack;
    bool canForward;
    int current;  // level of the current entry, -1 for none
    std::vector<int> history;
    NewFx newFx;
    CommittedFx committedFx;
};

TEST(CIBJobManager, HistoryStateMachine) {
    using S = State;
    using E = Event;
    using N = NewFx;
    using C = CommittedFx;
    const Transition table[] = {
        // commit of an entry of level 9
        {S::A, E::Commit, true, true, false, 9, {9}, N::None, C::Raise},
        {S::B2, E::Commit, true, true, false, 9, {9, 2, 1}, N::None, C::Raise},
        {S::C, E::Commit, true, true, false, 9, {9}, N::None, C::Raise},
        {S::D, E::Commit, true, true, false, 9, {9}, N::None, C::Raise},
        // undo
        {S::A, E::Undo, false, false, false, -1, {}, N::None, C::None},
        {S::B2, E::Undo, true, true, true, 1, {2, 1}, N::Raise, C::None},
        {S::B1, E::Undo, true, false, true, -1, {1}, N::None, C::LowerCorrection},
        {S::C, E::Undo, true, false, true, -1, {1}, N::None, C::None},
        {S::D, E::Undo, false, false, false, -1, {1}, N::None, C::None},
        // redo
        {S::A, E::Redo, false, false, false, -1, {}, N::None, C::None},
        {S::B2, E::Redo, true, true, false, 2, {2, 1}, N::None, C::None},
        {S::C, E::Redo, true, true, false, 1, {1}, N::Raise, C::Raise},
        {S::D, E::Redo, false, false, false, -1, {1}, N::None, C::None},
        // off
        {S::A, E::Off, false, false, false, -1, {}, N::None, C::None},
        {S::B2, E::Off, false, false, false, -1, {2, 1}, N::None, C::LowerCorrection},
        {S::C, E::Off, false, false, false, -1, {}, N::None, C::LowerCorrection},
        {S::D, E::Off, false, false, false, -1, {1}, N::None, C::None},
        // on
        {S::A, E::On, false, false, false, -1, {}, N::None, C::None},
        {S::B2, E::On, true, true, false, 2, {2, 1}, N::None, C::None},
        {S::C, E::On, true, false, true, -1, {1}, N::None, C::None},
        {S::D, E::On, true, true, false, 1, {1}, N::Raise, C::Raise},
    };
    for (const Transition& t : table) {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(t.from) << " event "
                                        << static_cast<int>(t.event));
        CIBJobManager m;
        Build(m, t.from);
        if (t.event == Event::Commit) {
            ASSERT_TRUE(m.setNewJobList(Entry(kJob, 9)));
        }
        m.getNewJobFlg()->clearFlg();
        SetWords(*m.getJobFlg(), kCommittedBase);

        switch (t.event) {
            case Event::Commit:
                m.reflectNewJobInfo();
                break;
            case Event::Undo:
                m.currentJobBack(kJob);
                break;
            case Event::Redo:
                m.currentJobForward(kJob);
                break;
            case Event::Off:
                m.JobOff(kJob);
                break;
            case Event::On:
                m.JobOn(kJob);
                break;
        }

        EXPECT_EQ(m.isJobOn(kJob), t.on);
        EXPECT_EQ(m.canBack(kJob), t.canBack);
        EXPECT_EQ(m.canForward(kJob), t.canForward);
        EXPECT_EQ(CurrentLevel(m, kJob), t.current);
        EXPECT_EQ(HistoryLevels(m, kJob), t.history);
        EXPECT_EQ(WordsOf(*m.getNewJobFlg()), t.newFx == NewFx::Raise ? kRow : Words{});
        Words committed = kCommittedBase;
        if (t.committedFx == CommittedFx::Raise) {
            for (int s = 0; s < 5; ++s) committed[s] |= kRow[s];
        } else if (t.committedFx == CommittedFx::LowerCorrection) {
            for (int s = F::JobFlgCorrect; s < 5; ++s) committed[s] &= ~kRow[s];
        }
        EXPECT_EQ(WordsOf(*m.getJobFlg()), committed);
    }
}

TEST(CIBJobManager, UndoOfTheOnlyEntryAndRedo) {
    CIBJobManager m;
    Commit(m, 2, 3);
    EXPECT_EQ(WordsOf(*m.getJobFlg()), (Words{0x8, 0, 0x8, 0, 0}));
    m.currentJobBack(2);
    EXPECT_FALSE(m.canBack(2));
    EXPECT_TRUE(m.canForward(2));
    EXPECT_TRUE(m.isJobOn(2));
    EXPECT_EQ(m.getJobList(2), nullptr);
    EXPECT_EQ(WordsOf(*m.getJobFlg()), (Words{0x8, 0, 0, 0, 0}));  // the sensing result stays

    m.currentJobForward(2);
    EXPECT_EQ(CurrentLevel(m, 2), 3);
    EXPECT_EQ(WordsOf(*m.getJobFlg()), (Words{0x8, 0, 0x8, 0, 0}));
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), (Words{0x8, 0, 0x8, 0, 0}));

    // After undoing the only entry, a new commit leaves the new entry alone in the history.
    m.currentJobBack(2);
    Commit(m, 2, 5);
    EXPECT_EQ(HistoryLevels(m, 2), (std::vector<int>{5}));
    EXPECT_FALSE(m.canForward(2));
}

TEST(CIBJobManager, SeveralEntriesOfOneJobInOneCommit) {
    CIBJobManager m;
    ASSERT_TRUE(m.setNewJobList(Entry(8, 1)));
    ASSERT_TRUE(m.setNewJobList(Entry(8, 2)));
    m.reflectNewJobInfo();
    EXPECT_EQ(HistoryLevels(m, 8), (std::vector<int>{2, 1}));
    EXPECT_EQ(CurrentLevel(m, 8), 2);
    m.currentJobBack(8);
    EXPECT_EQ(CurrentLevel(m, 8), 1);
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), (Words{0, 0, 0, 0x4, 0}));

    // A commit after an undo drops the undone entry: no redo any more.
    Commit(m, 8, 3);
    EXPECT_EQ(HistoryLevels(m, 8), (std::vector<int>{3, 1}));
    EXPECT_FALSE(m.canForward(8));

    // Off after two undos out of three keeps the oldest only; on makes it current.
    m.currentJobBack(8);
    m.JobOff(8);
    EXPECT_EQ(HistoryLevels(m, 8), (std::vector<int>{1}));
    m.JobOn(8);
    EXPECT_EQ(CurrentLevel(m, 8), 1);
    EXPECT_FALSE(m.canForward(8));
}

TEST(CIBJobManager, FixedEntries) {
    CIBJobManager m;
    Commit(m, 11, 4, /*state=*/1);
    EXPECT_TRUE(m.isJobOn(11));
    EXPECT_FALSE(m.canBack(11));
    EXPECT_EQ(m.getJobList(11), nullptr);
    ASSERT_NE(m.getJobStatus(11), nullptr);
    EXPECT_EQ(m.getJobStatus(11)->level, 4);

    m.currentJobBack(11);  // a fixed entry is never undone
    EXPECT_EQ(CurrentLevel(m, 11), 4);
    m.JobOff(11);  // nor switched off while it is the oldest
    EXPECT_TRUE(m.isJobOn(11));
    EXPECT_EQ(HistoryLevels(m, 11), (std::vector<int>{4}));

    // A normal entry on top of it: undo stops at the fixed one, off still does nothing.
    Commit(m, 11, 6);
    m.currentJobBack(11);
    EXPECT_EQ(CurrentLevel(m, 11), 4);
    EXPECT_FALSE(m.canBack(11));
    m.JobOff(11);
    EXPECT_TRUE(m.isJobOn(11));

    CIBJobManager::JobList listed, status;
    m.currentJobForward(11);
    m.getJobList(11, listed);
    m.getJobStatus(11, status);
    EXPECT_EQ(Levels(listed), (std::vector<int>{6}));
    EXPECT_EQ(Levels(status), (std::vector<int>{6, 4}));
}

TEST(CIBJobManager, PendingSlotsAreLimitedAndTheOverflowIsReported) {
    CIBJobManager m;
    for (int i = 0; i < CIBJobManager::kPendingSlots; ++i)
        ASSERT_TRUE(m.setNewJobList(Entry(8, i))) << i;
    // The 36th is refused, and nothing of it is raised.
    EXPECT_FALSE(m.setNewJobList(Entry(20, 1)));
    EXPECT_EQ(m.getNewJobCount(), 35);
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), (Words{0, 0, 0, 0x4, 0}));
    EXPECT_EQ(m.getJobList(20), nullptr);

    m.reflectNewJobInfo();
    EXPECT_EQ(m.getHistory(8).count(), 35);
    EXPECT_EQ(CurrentLevel(m, 8), 34);
    for (int i = 0; i < CIBJobManager::kPendingSlots; ++i)
        ASSERT_TRUE(m.setNewJobList(Entry(9, i))) << i;
    EXPECT_FALSE(m.setNewJobList(Entry(9, 99)));
    m.clearNewJobInfo();
    EXPECT_TRUE(m.setNewJobList(Entry(9, 1)));
}

TEST(CIBJobManager, PendingEntriesAndLookups) {
    CIBJobManager m;
    Commit(m, 2, 1);
    Commit(m, 2, 2);
    Commit(m, 2, 3);
    m.currentJobBack(2);  // current: level 2
    ASSERT_TRUE(m.setNewJobList(Entry(2, 7)));
    ASSERT_TRUE(m.setNewJobList(Entry(4, 1)));
    ASSERT_TRUE(m.setNewJobList(Entry(2, 8)));

    ASSERT_NE(m.getJobList(2), nullptr);
    EXPECT_EQ(m.getJobList(2)->level, 8);
    EXPECT_EQ(m.getJobList(2)->data[0], 80);
    EXPECT_EQ(m.getJobStatus(2)->level, 2);

    CIBJobManager::JobList list;
    list.InsertAt(0, Entry(0, -5));  // what the caller held stays in front
    m.getJobList(2, list);
    EXPECT_EQ(Levels(list), (std::vector<int>{-5, 8, 7, 2, 1}));

    // Jobs that are off are left out, even with pending entries; job ids ascend.
    CIBJobManager::JobList all;
    m.makeJobInfoArray(all);
    EXPECT_EQ(Levels(all), (std::vector<int>{8, 7, 2, 1}));

    // The newest pending entry counts even while the job is off.
    m.JobOff(2);
    EXPECT_EQ(m.getJobList(2)->level, 8);
    EXPECT_EQ(m.getJobStatus(2), nullptr);
}

TEST(CIBJobManager, RemovingAPendingEntryKeepsTheBitsOthersNeed) {
    struct Case {
        const char* name;
        std::vector<int> queued;  // job ids in queueing order
        int removed;
        Words newWords;
        int pendingLeft;
    };
    const Case cases[] = {
        // Job 1's own bits go; the face-detection bit and the parameter bits it shares with
        // other jobs stay.
        {"shared bits stay", {1}, 1, {0x1, 0x600, 0, 0, 0}, 0},
        {"other entries keep theirs", {4, 1}, 1, {0x1, 0x600, 0x20, 0, 0}, 1},
        {"a second entry of the job keeps its row", {8, 8}, 8, {0, 0, 0, 0x4, 0}, 1},
        {"an exclusive row goes", {8, 20}, 8, {0, 0, 0, 0x80, 0}, 1},
        {"no entry of the job: nothing", {20}, 8, {0, 0, 0, 0x80, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIBJobManager m;
        for (int job : c.queued) ASSERT_TRUE(m.setNewJobList(Entry(job, job)));
        m.deleteJobList(c.removed);
        EXPECT_EQ(WordsOf(*m.getNewJobFlg()), c.newWords);
        EXPECT_EQ(m.getNewJobCount(), c.pendingLeft);
    }

    // The oldest pending entry of the job goes; the others stay in order and commit.
    CIBJobManager m;
    ASSERT_TRUE(m.setNewJobList(Entry(3, 1)));
    ASSERT_TRUE(m.setNewJobList(Entry(5, 1)));
    ASSERT_TRUE(m.setNewJobList(Entry(3, 2)));
    m.deleteJobList(3);
    EXPECT_EQ(m.getJobList(3)->level, 2);
    m.reflectNewJobInfo();
    EXPECT_EQ(HistoryLevels(m, 3), (std::vector<int>{2}));
    EXPECT_EQ(HistoryLevels(m, 5), (std::vector<int>{1}));
}

TEST(CIBJobManager, DropResetAndInit) {
    CIBJobManager m;
    Commit(m, 14, 1);
    ASSERT_TRUE(m.setNewJobList(Entry(27, 1)));
    ASSERT_TRUE(m.setNewJobList(Entry(6, 1)));
    // A drop keeps what sensing and parameter making did as committed bits.
    m.clearNewJobInfo();
    EXPECT_EQ(m.getNewJobCount(), 0);
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), Words{});
    EXPECT_EQ(WordsOf(*m.getJobFlg()), (Words{0x391, 0x120, 0x2, 0, 0}));
    EXPECT_EQ(CurrentLevel(m, 14), 1);

    m.setNewJobList(6);
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), (Words{0, 0x100, 0, 0, 0}));

    ASSERT_TRUE(m.setNewJobList(Entry(8, 1)));
    m.Reset();
    EXPECT_EQ(WordsOf(*m.getJobFlg()), (Words{0x391, 0, 0, 0, 0}));
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), Words{});
    EXPECT_FALSE(m.isJobOn(14));
    EXPECT_TRUE(m.getHistory(14).empty());
    EXPECT_EQ(m.getJobList(8), nullptr);

    m.setJobFlag(F::JobFlgCorrect, 0x10);
    m.Init();
    EXPECT_EQ(WordsOf(*m.getJobFlg()), Words{});
}

TEST(CIBJobManager, OutOfMemoryAndBadIds) {
    IBAllocHookGuard guard;
    CIBJobManager m;
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { m.setNewJobList(Entry(8, 1)); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_EQ(m.getNewJobCount(), 0);
    EXPECT_EQ(WordsOf(*m.getNewJobFlg()), Words{});

    // A commit that runs out of memory keeps the entries before the failing one.
    ASSERT_TRUE(m.setNewJobList(Entry(8, 1)));
    ASSERT_TRUE(m.setNewJobList(Entry(9, 1)));
    IBAllocTestHook::FailAfter(1);
    ExpectIBThrow([&] { m.reflectNewJobInfo(); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_TRUE(m.isJobOn(8));
    EXPECT_FALSE(m.isJobOn(9));
    EXPECT_EQ(m.getNewJobCount(), 2);

    // A reset that cannot make its slots still forgets every job and keeps the sensing word;
    // the slots are made again by the next queueing.
    Commit(m, 16, 1);
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { m.Reset(); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_FALSE(m.isJobOn(16));
    EXPECT_EQ(WordsOf(*m.getJobFlg()), (Words{0x1, 0, 0, 0, 0}));
    EXPECT_EQ(m.getJobList(8), nullptr);
    EXPECT_TRUE(m.setNewJobList(Entry(8, 2)));
    EXPECT_EQ(m.getJobList(8)->level, 2);

    ExpectIBThrow([&] { m.setNewJobList(Entry(28, 1)); }, 3);
    ExpectIBThrow([&] { m.currentJobBack(-1); }, 3);
}

}  // namespace

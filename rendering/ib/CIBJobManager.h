// Which correction jobs the host asked for on one photo, and in which state each job is.
#pragma once

#include <cstdint>

#include "CIBDoublyList.h"
#include "CIBProcessFlag.h"
#include "Image/CIBClassArray.h"
#include "Image/CIBParamJobInfo.h"

class CIBPositionTransducer;
class CIBTransPosition;

// Which correction jobs the host asked for on one photo, and in which state each job is: the
// entries queued since the last run, one undo/redo history per job, an on/off state per job, and
// two sets of stage flags (the jobs that changed since the last run, and the jobs in effect).
//
// Nothing is computed here: the pipeline reads the flags and entries, commits the pending
// entries after a successful run and drops them after a failed one.
class CIBJobManager {
public:
    using JobList = CIBClassArray<CIBParamJobInfo, 256>;
    using History = CIBDoublyList<CIBParamJobInfo>;

    static constexpr int kJobCount = CIBProcessFlag::kJobCount;
    static constexpr int kPendingSlots = 35;

    CIBJobManager();
    CIBJobManager(const CIBJobManager&) = delete;
    CIBJobManager& operator=(const CIBJobManager&) = delete;
    ~CIBJobManager() = default;

    // Forgets every job: no pending entry, every history empty, every job off, no stage bit.
    void Init();
    // As Init, but the committed sensing word stays: what the sensing stage found is still valid.
    void Reset();

    // Queues a copy of the entry and raises its job's row in the new-job flags. Answers false,
    // storing and raising nothing, when all pending slots are taken; the caller reports that.
    bool setNewJobList(const CIBParamJobInfo& entry);
    // Raises the job's parameter-making and sensing bits in the new-job flags, so that the next
    // run rebuilds what depends on them.
    void setNewJobList(int jobId);

    // Commits the pending entries in queueing order: each drops its job's redo tail, becomes the
    // newest and current entry of its history, raises its job's row in the committed flags and
    // switches the job on.
    void reflectNewJobInfo();
    // Drops the pending entries. What sensing and parameter making did in the failed run stays
    // done, so their new-job bits move into the committed flags.
    void clearNewJobInfo();

    void currentJobBack(int jobId);     // undo
    void currentJobForward(int jobId);  // redo
    void JobOff(int jobId);
    void JobOn(int jobId);
    // Drops the job's redo tail (the whole history when it has no current entry).
    void deleteBeforeCurrentJob(int jobId);
    // Removes the oldest pending entry of the job, if any.
    void deleteJobList(int jobId);

    // The entry in effect at the next run: the newest pending entry of the job, else its current
    // entry unless that one is fixed; null without either.
    CIBParamJobInfo* getJobList(int jobId);
    // Appends copies of the job's pending entries (newest first), then of its history entries
    // from the current one to the oldest, the fixed ones left out.
    void getJobList(int jobId, JobList& out);
    // The current history entry, fixed or not; pending entries do not count.
    CIBParamJobInfo* getJobStatus(int jobId);
    // Appends copies of every history entry from the current one to the oldest.
    void getJobStatus(int jobId, JobList& out);
    // getJobList(job, out) for every job that is on, in ascending job id.
    void makeJobInfoArray(JobList& out);
    // Calls fn(CIBParamJobInfo&) on the job's own entries in the order of getJobList(job, out).
    template <class Fn>
    void forEachApplicable(int jobId, Fn&& fn);

    // Moves the positions of the manual red-eye, face-sharpness, backlight, smart-skin and
    // dust-removal entries, pending and committed (redo tail included), into the new frame.
    // Entries left with nothing inside the frame are dropped: a pending one from the queue, a
    // committed one from its history, the current entry then moving to the older one.
    void transJobInfo(CIBTransPosition& trans);
    // Rescales the position of every entry, pending and committed, and the radius of the
    // dust-removal entries, from the transducer's source size to the new size.
    void resizeJobPosition(CIBPositionTransducer& transducer, int width, int height);

    // Exchanges the whole state of two managers; nothing is copied or allocated.
    void Swap(CIBJobManager& other) noexcept;

    bool isJobOn(int jobId) const;
    bool canBack(int jobId) const;
    bool canForward(int jobId) const;

    CIBProcessFlag* getNewJobFlg() { return &m_NewJobFlg; }
    CIBProcessFlag* getJobFlg() { return &m_JobFlg; }
    void setJobFlag(CIBProcessFlag::JobFlag_t stage, int value) { m_JobFlg.setFlg(stage, value); }

    int32_t getNewJobCount() const { return m_NewJobCount; }
    // The job's history, for the walks that rescale and list stored positions.
    History& getHistory(int jobId) { return history(jobId); }
    const History& getHistory(int jobId) const { return history(jobId); }

    // Fixed entries come only from restored correction records; they are never undone or
    // applied again.
    static bool isFixed(const CIBParamJobInfo& entry) { return entry.stateFlag != 0; }

private:
    // Histories, on/off states, pending entries and new-job flags; the committed flags stay.
    void ClearJobs();
    History& history(int jobId);
    const History& history(int jobId) const;
    // Lowers the job's bits in the three correction words of the committed flags; the sensing
    // and parameter results stay valid.
    void lowerCorrectionBits(int jobId);
    void appendCopy(JobList& out, const CIBParamJobInfo& entry);
    // Removes the pending entry in slot i, keeping the others in order.
    void removePending(int i);
    // Maps one entry's position as its job keeps it; false when nothing of it is left inside.
    static bool transEntry(const CIBTransPosition& trans, CIBParamJobInfo& entry);

    JobList m_NewJobList;  // the pending slots, made once per Init and reused
    int32_t m_NewJobCount = 0;
    CIBProcessFlag m_NewJobFlg;
    History m_JobHistory[kJobCount];
    CIBProcessFlag m_JobFlg;
    bool m_JobOn[kJobCount] = {};
};

template <class Fn>
void CIBJobManager::forEachApplicable(int jobId, Fn&& fn) {
    History& h = history(jobId);
    for (int i = m_NewJobCount - 1; i >= 0; --i) {
        CIBParamJobInfo& entry = m_NewJobList.ElementAt(i);
        if (entry.jobId == jobId) fn(entry);
    }
    for (h.setCursor(h.current()); h.cursor() != nullptr; h.setCursor(h.cursor()->older())) {
        if (!isFixed(h.cursor()->data())) fn(h.cursor()->data());
    }
}

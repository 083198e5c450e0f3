// Which correction jobs the host asked for on one photo, and in which state each job is.
#include "CIBJobManager.h"

#include <initializer_list>
#include <utility>

#include "CIBPositionTransducer.h"
#include "CIBTransPosition.h"
#include "Image/CIBException.h"

namespace {

using F = CIBProcessFlag;

constexpr F::JobFlag_t kCorrectionStages[] = {F::JobFlgCorrect, F::JobFlgAdjustLate,
                                              F::JobFlgAdjustFast};

// Job ids come from fixed job calls and from stored records; an id outside the table would
// index past the histories.
void CheckJob(int jobId) {
    if (jobId < 0 || jobId >= CIBJobManager::kJobCount)
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

}  // namespace

CIBJobManager::CIBJobManager() {
    Init();
}

void CIBJobManager::Init() {
    m_JobFlg.clearFlg();
    ClearJobs();
}

void CIBJobManager::Reset() {
    const int sensing = m_JobFlg.getFlg(F::JobFlgSensing);
    m_JobFlg.clearFlg();
    m_JobFlg.setFlg(F::JobFlgSensing, sensing);
    ClearJobs();
}

void CIBJobManager::ClearJobs() {
    for (int j = 0; j < kJobCount; ++j) {
        m_JobHistory[j].RemoveAll();
        m_JobOn[j] = false;
    }
    m_NewJobCount = 0;
    m_NewJobFlg.clearFlg();
    // Last, so that running out of memory here still leaves every job cleared.
    m_NewJobList.Create(kPendingSlots);
}

CIBJobManager::History& CIBJobManager::history(int jobId) {
    CheckJob(jobId);
    return m_JobHistory[jobId];
}

const CIBJobManager::History& CIBJobManager::history(int jobId) const {
    CheckJob(jobId);
    return m_JobHistory[jobId];
}

bool CIBJobManager::setNewJobList(const CIBParamJobInfo& entry) {
    if (m_NewJobCount >= kPendingSlots) return false;
    CheckJob(entry.jobId);
    // An Init that ran out of memory left no slots; make them now.
    if (m_NewJobList.GetCount() < kPendingSlots) m_NewJobList.Create(kPendingSlots);
    // Reusing the slot's element keeps an earlier batch's memory; on out of memory the slot
    // stays empty and the count unchanged.
    m_NewJobList.ElementAt(m_NewJobCount) = entry;
    m_NewJobFlg.setUpFlg(entry.jobId);
    ++m_NewJobCount;
    return true;
}

void CIBJobManager::setNewJobList(int jobId) {
    m_NewJobFlg.setUpFlg(jobId, F::JobFlgMakeParam);
    m_NewJobFlg.setUpFlg(jobId, F::JobFlgSensing);
}

void CIBJobManager::reflectNewJobInfo() {
    for (int i = 0; i < m_NewJobCount; ++i) {
        const CIBParamJobInfo entry = m_NewJobList.ElementAt(i);
        History& h = history(entry.jobId);
        h.deleteDisableJob();
        h.push(entry);
        m_JobFlg.setUpFlg(entry.jobId);
        h.setCurrent(h.head());
        m_JobOn[entry.jobId] = true;
    }
    m_NewJobCount = 0;
    m_NewJobFlg.clearFlg();
}

void CIBJobManager::clearNewJobInfo() {
    for (F::JobFlag_t stage : {F::JobFlgSensing, F::JobFlgMakeParam})
        m_JobFlg.setFlg(stage, m_JobFlg.orFlg(stage, m_NewJobFlg.getFlg(stage)));
    m_NewJobCount = 0;
    m_NewJobFlg.clearFlg();
}

void CIBJobManager::lowerCorrectionBits(int jobId) {
    for (F::JobFlag_t stage : kCorrectionStages) m_JobFlg.setDownFlg(jobId, stage);
}

void CIBJobManager::currentJobBack(int jobId) {
    History& h = history(jobId);
    History::Element* current = h.current();
    if (!m_JobOn[jobId] || current == nullptr || isFixed(current->data())) return;
    History::Element* older = current->older();
    h.setCurrent(older);
    if (older != nullptr) {
        m_NewJobFlg.setUpFlg(jobId);
    } else {
        // Undone past the oldest entry: nothing of the job applies any more, but the job stays
        // on so that a redo can bring the entry back.
        lowerCorrectionBits(jobId);
    }
}

void CIBJobManager::currentJobForward(int jobId) {
    History& h = history(jobId);
    if (!m_JobOn[jobId]) return;
    if (History::Element* current = h.current()) {
        if (current->newer() == nullptr) return;
        h.setCurrent(current->newer());
        m_NewJobFlg.setUpFlg(jobId);
        return;
    }
    if (h.empty()) return;
    h.setCurrent(h.tail());
    m_NewJobFlg.setUpFlg(jobId);
    m_JobFlg.setUpFlg(jobId);
}

void CIBJobManager::JobOff(int jobId) {
    History& h = history(jobId);
    if (!m_JobOn[jobId]) return;
    // A restored, fixed oldest entry cannot be taken back, so the job cannot go off.
    if (h.tail() != nullptr && isFixed(h.tail()->data())) return;
    h.deleteDisableJob();
    h.setCurrent(nullptr);
    lowerCorrectionBits(jobId);
    m_JobOn[jobId] = false;
}

void CIBJobManager::JobOn(int jobId) {
    History& h = history(jobId);
    if (m_JobOn[jobId] || h.empty()) return;
    h.setCurrent(h.head());
    m_JobFlg.setUpFlg(jobId);
    m_NewJobFlg.setUpFlg(jobId);
    m_JobOn[jobId] = true;
}

void CIBJobManager::deleteBeforeCurrentJob(int jobId) {
    history(jobId).deleteDisableJob();
}

void CIBJobManager::removePending(int i) {
    // Keep the pending entries contiguous; the slot past the new count keeps a stale copy that
    // the next queueing overwrites.
    for (; i + 1 < m_NewJobCount; ++i) m_NewJobList.ElementAt(i) = m_NewJobList.ElementAt(i + 1);
    --m_NewJobCount;
}

void CIBJobManager::deleteJobList(int jobId) {
    CheckJob(jobId);
    int found = -1;
    for (int i = 0; i < m_NewJobCount; ++i) {
        if (m_NewJobList.ElementAt(i).jobId == jobId) {
            found = i;
            break;
        }
    }
    if (found < 0) return;
    removePending(found);

    // Lower only the bits that nothing else still asks for: the rows of the remaining pending
    // entries keep theirs, and a bit that another job's row shares may have been raised by that
    // job, so it stays too (an extra stage run is harmless, a skipped one is not).
    for (int s = 0; s < F::kStageCount; ++s) {
        uint32_t keep = 0;
        for (int k = 0; k < kJobCount; ++k)
            if (k != jobId) keep |= F::JobFlgTable[k][s];
        for (int i = 0; i < m_NewJobCount; ++i)
            keep |= F::JobFlgTable[m_NewJobList.ElementAt(i).jobId][s];
        const uint32_t lower = F::JobFlgTable[jobId][s] & ~keep;
        const auto stage = static_cast<F::JobFlag_t>(s);
        m_NewJobFlg.setFlg(stage, static_cast<int>(m_NewJobFlg.getFlg(stage) & ~lower));
    }
}

CIBParamJobInfo* CIBJobManager::getJobList(int jobId) {
    History& h = history(jobId);
    for (int i = m_NewJobCount - 1; i >= 0; --i) {
        CIBParamJobInfo& entry = m_NewJobList.ElementAt(i);
        if (entry.jobId == jobId) return &entry;
    }
    History::Element* current = h.current();
    if (current != nullptr && !isFixed(current->data())) return &current->data();
    return nullptr;
}

void CIBJobManager::appendCopy(JobList& out, const CIBParamJobInfo& entry) {
    out.InsertAt(out.GetCount(), entry);
}

void CIBJobManager::getJobList(int jobId, JobList& out) {
    forEachApplicable(jobId, [&](const CIBParamJobInfo& entry) { appendCopy(out, entry); });
}

CIBParamJobInfo* CIBJobManager::getJobStatus(int jobId) {
    History::Element* current = history(jobId).current();
    return current != nullptr ? &current->data() : nullptr;
}

void CIBJobManager::getJobStatus(int jobId, JobList& out) {
    History& h = history(jobId);
    for (h.setCursor(h.current()); h.cursor() != nullptr; h.setCursor(h.cursor()->older()))
        appendCopy(out, h.cursor()->data());
}

void CIBJobManager::makeJobInfoArray(JobList& out) {
    for (int j = 0; j < kJobCount; ++j)
        if (m_JobOn[j]) getJobList(j, out);
}

bool CIBJobManager::isJobOn(int jobId) const {
    CheckJob(jobId);
    return m_JobOn[jobId];
}

bool CIBJobManager::canBack(int jobId) const {
    const History& h = history(jobId);
    return m_JobOn[jobId] && h.current() != nullptr && !isFixed(h.current()->data());
}

bool CIBJobManager::canForward(int jobId) const {
    const History& h = history(jobId);
    if (!m_JobOn[jobId]) return false;
    if (h.current() != nullptr) return h.current()->newer() != nullptr;
    return !h.empty();
}

namespace {

// The jobs whose entries carry a position, in the order their histories are mapped.
constexpr int kRedEyeManualJob = 3;
constexpr int kDustRemovalJob = 11;
constexpr int kPositionJobs[] = {kRedEyeManualJob, 13, 15, 5, kDustRemovalJob};

bool CarriesPosition(int jobId) {
    for (int j : kPositionJobs)
        if (j == jobId) return true;
    return false;
}

}  // namespace

bool CIBJobManager::transEntry(const CIBTransPosition& trans, CIBParamJobInfo& entry) {
    CIBQuadrangle& q = entry.position;
    if (entry.jobId == kRedEyeManualJob) {
        // The rectangle's corners keep their slots, so after a turn x1 may exceed x2.
        CIBRect rect{q.topLeft.x, q.topLeft.y, q.bottomRight.x, q.bottomRight.y};
        trans.transPosition(rect);
        if (!trans.clipToFrame(rect)) return false;
        q.topLeft = CIBPoint{rect.x1, rect.y1};
        q.bottomRight = CIBPoint{rect.x2, rect.y2};
        return true;
    }
    if (entry.jobId == kDustRemovalJob) {
        // The centre is kept in the top-left corner and the radius as the level.
        CIBCircle circle{q.topLeft.x, q.topLeft.y, entry.level};
        trans.transPosition(circle);
        if (!trans.clipToFrame(circle)) return false;
        q.topLeft = CIBPoint{circle.x, circle.y};
        entry.level = circle.r;
        return true;
    }
    trans.transPosition(q);
    return trans.clipToFrame(q);
}

void CIBJobManager::transJobInfo(CIBTransPosition& trans) {
    for (int i = m_NewJobCount - 1; i >= 0; --i) {
        CIBParamJobInfo& entry = m_NewJobList.ElementAt(i);
        if (CarriesPosition(entry.jobId) && !transEntry(trans, entry)) removePending(i);
    }
    for (int jobId : kPositionJobs) {
        History& h = history(jobId);
        const bool hadCurrent = h.current() != nullptr;
        History::Element* element = h.head();
        while (element != nullptr) {
            History::Element* older = element->older();
            if (!transEntry(trans, element->data())) {
                if (element == h.current()) m_NewJobFlg.setUpFlg(jobId);
                h.erase(element);
            }
            element = older;
        }
        // Nothing of the job is left in effect, as after an undo past its oldest entry.
        if (hadCurrent && h.current() == nullptr) lowerCorrectionBits(jobId);
    }
}

void CIBJobManager::resizeJobPosition(CIBPositionTransducer& transducer, int width, int height) {
    for (int i = 0; i < m_NewJobCount; ++i) {
        CIBParamJobInfo& entry = m_NewJobList.ElementAt(i);
        transducer.resizeQuadrangle(entry.position, width, height);
        if (entry.jobId == kDustRemovalJob) transducer.resizeLevel(entry.level, width);
    }
    for (int jobId = 1; jobId < kJobCount; ++jobId) {
        for (History::Element* e = history(jobId).head(); e != nullptr; e = e->older())
            transducer.resizeQuadrangle(e->data().position, width, height);
    }
    for (History::Element* e = history(kDustRemovalJob).head(); e != nullptr; e = e->older())
        transducer.resizeLevel(e->data().level, width);
}

void CIBJobManager::Swap(CIBJobManager& other) noexcept {
    m_NewJobList.Swap(other.m_NewJobList);
    std::swap(m_NewJobCount, other.m_NewJobCount);
    std::swap(m_NewJobFlg, other.m_NewJobFlg);
    for (int j = 0; j < kJobCount; ++j) {
        m_JobHistory[j].Swap(other.m_JobHistory[j]);
        std::swap(m_JobOn[j], other.m_JobOn[j]);
    }
    std::swap(m_JobFlg, other.m_JobFlg);
}

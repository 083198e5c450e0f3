// Read-back of what the engine holds for one photo.
#include "CIBPositionQuery.h"

#include <algorithm>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Function/Sensing/FaceDetectScoreTh.h"

namespace {

using JobList = CIBClassArray<CIBParamJobInfo, 256>;

// A rectangle needs two opposite corners, so the other two are ignored. Top left (10, 20) and
// bottom right (50, 80) give {10, 20, 50, 80}.
void WriteRecord(const CIBParamJobInfo& entry, CIBRect& rect) {
    const CIBQuadrangle& q = entry.position;
    rect = {q.topLeft.x, q.topLeft.y, q.bottomRight.x, q.bottomRight.y};
}

void WriteRecord(const CIBParamJobInfo& entry, CIBQuadrangle& quad) {
    quad.topLeft = entry.position.topLeft;
    quad.topRight = entry.position.topRight;
    quad.bottomLeft = entry.position.bottomLeft;
    quad.bottomRight = entry.position.bottomRight;
}

// A circle job has its centre in the top-left corner and its radius in the level, so the level is
// already part of the record.
void WriteRecord(const CIBParamJobInfo& entry, CIBCircle& circle) {
    circle = {entry.position.topLeft.x, entry.position.topLeft.y, entry.level};
}

// Collects the entries through the same call as CopyEntries, so a count and a following copy agree
// as long as the job is unchanged in between.
int CountEntries(CIBParam* p, int id) {
    return IB_GuardedCall(p, 0, [&] {
        CIBParamPrv* prv = p->GetHandle();
        JobList entries;
        prv->JobGetJobInfoStatus(id, entries);
        return entries.GetCount();
    });
}

// `levels` is null for a query without a level array.
template <class Record>
void CopyEntries(CIBParam* p, int id, bool hasLevels, int* levels, Record* records, int capacity) {
    IB_GuardedCall(p, [&] {
        CIBParamPrv* prv = p->GetHandle();
        // The order of the tests matters: a capacity below 1 or an empty job returns before the
        // pointers are looked at, so null arrays are an error only when something would be
        // written.
        if (capacity < 1) return;
        JobList entries;
        prv->JobGetJobInfoStatus(id, entries);
        const int n = std::min(capacity, entries.GetCount());
        if (n == 0) return;
        // hasLevels tells a query that has no level array from a caller who passed null for one;
        // only the second is refused.
        if (records == nullptr || (hasLevels && levels == nullptr)) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        // With 3 entries and a capacity of 2, the first two are written; with a capacity of 5,
        // slots 3 and 4 stay as they were.
        for (int i = 0; i < n; ++i) {
            const CIBParamJobInfo& entry = entries.ElementAt(i);
            if (hasLevels) levels[i] = entry.level;
            WriteRecord(entry, records[i]);
        }
    });
}

// The face in slot i; an empty slot reads as a face without position and score 0.
const CIBFacePosition& FaceAt(const CIBFaceArray& faces, int i) {
    // Static, because the function returns a reference that has to outlive the call.
    static const CIBFacePosition blank;
    const CIBFacePosition* face = faces.GetAt(i);
    return face != nullptr ? *face : blank;
}

int CountFaces(const CIBFaceArray& faces, int threshold) {
    int count = 0;
    for (int i = 0; i < faces.GetCount(); ++i) {
        // An empty slot scores 0, so it is counted when the threshold is 0 or lower.
        if (FaceAt(faces, i).score >= threshold) ++count;
    }
    return count;
}

}  // namespace

// Expands one table row into a count and a copy function: X(3, ManualRedeyeRemoval, CIBRect)
// yields CIB_ManualRedeyeRemovalPosNum and CIB_ManualRedeyeRemovalPos for job 3. A row with a new
// record type also needs a WriteRecord overload.
#define IB_POSITION_QUERY_DEFINE(id, word, record)                                  \
    int CIB_##word##PosNum(CIBParam* p) {                                           \
        return CountEntries(p, id);                                                 \
    }                                                                               \
    void CIB_##word##Pos(CIBParam* p, int* levels, record* records, int capacity) { \
        CopyEntries(p, id, true, levels, records, capacity);                        \
    }

CIB_POSITION_QUERY_TABLE(IB_POSITION_QUERY_DEFINE)

namespace {
constexpr int kDustJob = 11;
}

int CIB_CorrectionRemoveDustPosNum(CIBParam* p) {
    return CountEntries(p, kDustJob);
}

void CIB_CorrectionRemoveDustPos(CIBParam* p, CIBCircle* circles, int capacity) {
    CopyEntries(p, kDustJob, false, nullptr, circles, capacity);
}

int CIB_GetFacePosNum(CIBParam* p, int threshold) {
    return IB_GuardedCall(p, 0, [&] { return CountFaces(p->GetHandle()->faces, threshold); });
}

int CIB_GetFacePosNum(CIBParam* p) {
    return CIB_GetFacePosNum(p, FID_FaceDetectScoreTh);
}

void CIB_GetFacePos(CIBParam* p, CIBFacePosition* faces, int capacity, int threshold) {
    IB_GuardedCall(p, [&] {
        const CIBFaceArray& detected = p->GetHandle()->faces;
        // Counting first keeps a null array harmless when no face reaches the threshold.
        if (capacity < 1 || CountFaces(detected, threshold) == 0) return;
        if (faces == nullptr) throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        int written = 0;
        // Faces are taken in list order, not by score. Scores 90, 40, 70 with threshold 50 and
        // capacity 2 give the faces with 90 and 70.
        for (int i = 0; i < detected.GetCount() && written < capacity; ++i) {
            const CIBFacePosition& face = FaceAt(detected, i);
            if (face.score >= threshold) faces[written++] = face;
        }
    });
}

void CIB_GetFacePos(CIBParam* p, CIBFacePosition* faces, int capacity) {
    CIB_GetFacePos(p, faces, capacity, FID_FaceDetectScoreTh);
}

// The job calls of every correction and effect job: set, status, undo, redo and accept.
#include "CIBJobCalls.h"

#include <algorithm>
#include <initializer_list>

#include "CIBParam.h"
#include "CIBParamPrv.h"

namespace {

// The group order is brightness, contrast, white, middle, black, balance. The two fine-tune
// helpers and the argument lists in IB_JOB_DEFINE_FineTune rely on it.
constexpr int kFineTuneGroups = 6;
// Words per array of the fine tune: four for each of the first five, three for the balance.
constexpr int kFineTuneWords[kFineTuneGroups] = {4, 4, 4, 4, 4, 3};

// Call it only inside a guarded body, where the throw ends in the result word as an invalid
// argument.
void RequirePointer(const void* pointer) {
    if (pointer == nullptr) throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

// Data and position stay as the default constructor leaves them, so a caller fills in only what
// its form uses.
CIBParamJobInfo BlankEntry(int id, int level) {
    CIBParamJobInfo entry;
    entry.jobId = id;
    entry.level = level;
    return entry;
}

// Status helpers build this into a local before they write any out-parameter, so a throw in one of
// these queries leaves the caller's values untouched.
stFuncCurrentInfo CurrentInfo(const CIBParamPrv& prv, int id) {
    return {prv.JobIsEnable(id), prv.JobCanBack(id), prv.JobCanForward(id)};
}

// The body of an On with values: `build` makes the entry once the block is known. False when
// the block is missing or building fails (the result word says why), or when the pending list
// is full (the result word is left alone).
template <class Build>
bool Queue(CIBParam* p, Build&& build) {
    return IB_GuardedCall(p, false, [&] {
        CIBParamPrv* prv = p->GetHandle();
        // Built in full before queueing, so a throw from `build` leaves nothing half queued. As
        // the block is fetched first, a missing block is reported ahead of a null argument.
        const CIBParamJobInfo entry = build();
        return prv->JobNewEntry(entry);
    });
}

// The copy has no bound check: `data` must fit into the entry's data words. The forms below pass
// at most five.
bool QueueWithData(CIBParam* p, int id, int level, std::initializer_list<int> data) {
    return Queue(p, [&] {
        CIBParamJobInfo entry = BlankEntry(id, level);
        std::copy(data.begin(), data.end(), entry.data);
        return entry;
    });
}

// Queues no entry: it switches the job on again from what its history holds. The On calls with
// values go through Queue instead.
void Enable(CIBParam* p, int id) {
    IB_GuardedCall(p, [&] { p->GetHandle()->JobEnable(id); });
}

// Contrast and brightness share one lookup table, built from the levels of both. Switching one
// off or undoing its last entry only lowers committed bits, so while the partner still applies
// the table must be rebuilt on the next run.
void Off(CIBParam* p, int id) {
    IB_GuardedCall(p, [&] {
        CIBParamPrv* prv = p->GetHandle();
        prv->JobDisable(id);
        const int partner = IB_JobDesc(id).partner;
        // This overload queues no entry. It raises the make-parameter and sensing bits of the
        // job's row in the pending flags, which makes the next run rebuild the table. A partner of
        // 0 means the job has none.
        if (partner != 0 && prv->JobIsEnable(partner)) prv->jobManager.setNewJobList(id);
    });
}

void Back(CIBParam* p, int id) {
    IB_GuardedCall(p, [&] {
        CIBParamPrv* prv = p->GetHandle();
        prv->JobBack(id);
        const int partner = IB_JobDesc(id).partner;
        // Must be tested after the step back, because it asks what the undo left. Only when this
        // job has no data any more while the partner still has some is the rebuild requested here;
        // when an older entry becomes current, currentJobBack raises the pending flags itself.
        if (partner != 0 && prv->JobGetData(partner) != nullptr && prv->JobGetData(id) == nullptr)
            prv->jobManager.setNewJobList(id);
    });
}

void Forward(CIBParam* p, int id) {
    IB_GuardedCall(p, [&] { p->GetHandle()->JobForward(id); });
}

// The level of the current entry, or the job's default without one.
void StatusLevel(CIBParam* p, int id, int* level, stFuncCurrentInfo& info) {
    IB_GuardedCall(p, [&] {
        CIBParamPrv* prv = p->GetHandle();
        // An undo past the oldest entry leaves the job without a current entry, and so does
        // switching it off; the level then comes from the job table.
        const int value = prv->JobGetDataStatus(id) != nullptr ? prv->JobGetLevelStatus(id)
                                                               : IB_JobDesc(id).defaultLevel;
        const stFuncCurrentInfo current = CurrentInfo(*prv, id);
        // Null comes from the circle form, whose Status has no level parameter. The writes stand
        // after the last query, so a failure leaves both out-parameters as they were.
        if (level != nullptr) *level = value;
        info = current;
    });
}

// The data words of the current entry, or the job's defaults. `needsOn`: the words count only
// while the job is on as well. `required` are out-parameters that must not be null; they are
// tested before anything else.
template <class Write>
void StatusData(CIBParam* p, int id, bool needsOn, std::initializer_list<const void*> required,
                stFuncCurrentInfo& info, Write&& write) {
    IB_GuardedCall(p, [&] {
        // A null out-parameter must fail here, before `write` stores through any of them;
        // otherwise some of the caller's arrays would be filled and others not.
        for (const void* pointer : required) RequirePointer(pointer);
        CIBParamPrv* prv = p->GetHandle();
        const int* data = prv->JobGetDataStatus(id);
        const IBJobDesc& desc = IB_JobDesc(id);
        int level = desc.defaultLevel;
        // Level and data are switched together, so a Status never mixes an entry's level with
        // default words. With needsOn set, a job that is off reports the defaults even if an entry
        // is found; without it, the entry's values are reported regardless.
        if (data != nullptr && (!needsOn || prv->JobIsEnable(id))) {
            level = prv->JobGetLevelStatus(id);
        } else {
            data = desc.defaultData;
        }
        const stFuncCurrentInfo current = CurrentInfo(*prv, id);
        // Runs after the last query that could throw, so the values and `info` are either both
        // updated or both left alone.
        write(level, data);
        info = current;
    });
}

// Jobs that are asked for once: an entry is queued only while the job is off.
bool OnIfOff(CIBParam* p, int id) {
    // A job that is already on answers true without queueing, so here true means that the job is
    // on or its entry was taken, and false means a full list or a failure.
    return IB_GuardedCall(p, false, [&] {
        CIBParamPrv* prv = p->GetHandle();
        if (prv->JobIsEnable(id)) return true;
        return prv->JobNewEntry(BlankEntry(id, 0));
    });
}

// False stands for a job that is off and for a failure alike; the result word tells them apart.
bool OnState(CIBParam* p, int id) {
    return IB_GuardedCall(p, false, [&] { return p->GetHandle()->JobIsEnable(id); });
}

// The corners are stored as given, without ordering them: x1 10, y1 20, x2 110, y2 80 gives
// topLeft {10, 20} and bottomRight {110, 80}. The other two corners are not set. For the manual
// red-eye job, CIBJobManager::transEntry rebuilds the rectangle from these same two slots, so both
// places must agree.
bool QueueRect(CIBParam* p, int id, const CIBRect* rect, int level) {
    return Queue(p, [&] {
        RequirePointer(rect);
        CIBParamJobInfo entry = BlankEntry(id, level);
        entry.position.topLeft = {rect->x1, rect->y1};
        entry.position.bottomRight = {rect->x2, rect->y2};
        return entry;
    });
}

// All four corners are copied, because transEntry maps and clips the full quadrangle for the
// position jobs that are stored neither as a rectangle nor as a circle.
bool QueueFace(CIBParam* p, int id, const CIBFacePosition* face, int level) {
    return Queue(p, [&] {
        RequirePointer(face);
        CIBParamJobInfo entry = BlankEntry(id, level);
        entry.position.topLeft = face->topLeft;
        entry.position.topRight = face->topRight;
        entry.position.bottomLeft = face->bottomLeft;
        entry.position.bottomRight = face->bottomRight;
        return entry;
    });
}

// A circle at x 50, y 60 with r 8 becomes level 8 and topLeft {50, 60}. For the dust removal job,
// transEntry reads the circle back from these slots and resizeJobPosition scales the level with
// the width, so the radius must stay in the level.
bool QueueCircle(CIBParam* p, int id, const CIBCircle* circle) {
    return Queue(p, [&] {
        RequirePointer(circle);
        CIBParamJobInfo entry = BlankEntry(id, circle->r);
        entry.position.topLeft = {circle->x, circle->y};
        return entry;
    });
}

// Reads the words in the order the AutoFix On stores them. Only 1 counts as a set flag, so a -1 or
// any other value reads false, while the scene word is passed on unchanged, -1 included.
void StatusAutoFix(CIBParam* p, int id, bool& redEye, bool& exposure, bool& cr, int& scene,
                   stFuncCurrentInfo& info) {
    StatusData(p, id, true, {}, info, [&](int, const int* data) {
        redEye = data[0] == 1;
        exposure = data[1] == 1;
        cr = data[2] == 1;
        scene = data[3];
    });
}

// The word order mirrors the list in the CMYD On call; change the two together.
void StatusCMYD(CIBParam* p, int id, int& cyan, int& magenta, int& yellow, int& density,
                int& method, stFuncCurrentInfo& info) {
    StatusData(p, id, true, {}, info, [&](int, const int* data) {
        cyan = data[0];
        magenta = data[1];
        yellow = data[2];
        density = data[3];
        method = data[4];
    });
}

// Each array must hold four ints, the balance three. All six pointers are tested before the first
// copy. The running index `w` packs the groups without gaps: brightness takes words 0 to 3,
// contrast 4 to 7, white 8 to 11, middle 12 to 15, black 16 to 19 and balance 20 to 22, so
// entry.data needs room for 23 words.
bool QueueFineTune(CIBParam* p, int id, const int* const (&groups)[kFineTuneGroups]) {
    return Queue(p, [&] {
        for (const int* group : groups) RequirePointer(group);
        CIBParamJobInfo entry = BlankEntry(id, 0);
        int w = 0;
        for (int g = 0; g < kFineTuneGroups; ++g) {
            for (int i = 0; i < kFineTuneWords[g]; ++i) entry.data[w++] = groups[g][i];
        }
        return entry;
    });
}

// Unpacks with the same walk as QueueFineTune, so both must use kFineTuneWords. The caller's
// arrays need room for four ints each and three for the balance; their sizes cannot be checked
// here, only null is.
void StatusFineTune(CIBParam* p, int id, int* const (&groups)[kFineTuneGroups],
                    stFuncCurrentInfo& info) {
    StatusData(p, id, true, {groups[0], groups[1], groups[2], groups[3], groups[4], groups[5]},
               info, [&](int, const int* data) {
                   int w = 0;
                   for (int g = 0; g < kFineTuneGroups; ++g) {
                       for (int i = 0; i < kFineTuneWords[g]; ++i) groups[g][i] = data[w++];
                   }
               });
}

// Passes needsOn as false, unlike the other StatusData callers, so the current entry's level and
// points are reported whether or not the job is on.
void StatusEffectPoint(CIBParam* p, int id, int& level, int& first, int& second,
                       stFuncCurrentInfo& info) {
    StatusData(p, id, false, {}, info, [&](int value, const int* data) {
        level = value;
        first = data[0];
        second = data[1];
    });
}

}  // namespace

// The exported calls, one set per row of the job table.

#define IB_JOB_DEFINE_COMMON(id, word, undo)   \
    void CIB_##word##On(CIBParam* p) {         \
        Enable(p, id);                         \
    }                                          \
    void CIB_##word##Off(CIBParam* p) {        \
        Off(p, id);                            \
    }                                          \
    void CIB_##word##undo(CIBParam* p) {       \
        Back(p, id);                           \
    }                                          \
    void CIB_##word##JobForward(CIBParam* p) { \
        Forward(p, id);                        \
    }

// The common part already defines an On that takes only the handle; this one is its overload with
// a level and queues a new entry. The empty list leaves the data words at their defaults.
#define IB_JOB_DEFINE_Level(id, word, undo)                                     \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                        \
    bool CIB_##word##On(CIBParam* p, int level) {                               \
        return QueueWithData(p, id, level, {});                                 \
    }                                                                           \
    void CIB_##word##Status(CIBParam* p, int& level, stFuncCurrentInfo& info) { \
        StatusLevel(p, id, &level, info);                                       \
    }

// The two-flag overload fills in the rest: redEye true and exposure false store 1, 0, 1, -1, which
// Status reports after the next run as true, false, true and scene -1.
#define IB_JOB_DEFINE_AutoFix(id, word, undo)                                                  \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                                       \
    bool CIB_##word##On(CIBParam* p, bool redEye, bool exposure, bool cr, int scene) {         \
        return QueueWithData(p, id, 0, {redEye ? 1 : 0, exposure ? 1 : 0, cr ? 1 : 0, scene}); \
    }                                                                                          \
    bool CIB_##word##On(CIBParam* p, bool redEye, bool exposure) {                             \
        return QueueWithData(p, id, 0, {redEye ? 1 : 0, exposure ? 1 : 0, 1, -1});             \
    }                                                                                          \
    void CIB_##word##Status(CIBParam* p, bool& redEye, bool& exposure, bool& cr, int& scene,   \
                            stFuncCurrentInfo& info) {                                         \
        StatusAutoFix(p, id, redEye, exposure, cr, scene, info);                               \
    }

// Status hands back the level only; the queued rectangle is not reported.
#define IB_JOB_DEFINE_Rect(id, word, undo)                                      \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                        \
    bool CIB_##word##On(CIBParam* p, CIBRect* rect, int level) {                \
        return QueueRect(p, id, rect, level);                                   \
    }                                                                           \
    void CIB_##word##Status(CIBParam* p, int& level, stFuncCurrentInfo& info) { \
        StatusLevel(p, id, &level, info);                                       \
    }

// As with the rectangle form, Status reports the level but not the stored corners.
#define IB_JOB_DEFINE_Face(id, word, undo)                                      \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                        \
    bool CIB_##word##On(CIBParam* p, CIBFacePosition* face, int level) {        \
        return QueueFace(p, id, face, level);                                   \
    }                                                                           \
    void CIB_##word##Status(CIBParam* p, int& level, stFuncCurrentInfo& info) { \
        StatusLevel(p, id, &level, info);                                       \
    }

// The level slot holds the radius, which this Status does not report, hence the null.
#define IB_JOB_DEFINE_Circle(id, word, undo)                        \
    IB_JOB_DEFINE_COMMON(id, word, undo)                            \
    bool CIB_##word##On(CIBParam* p, CIBCircle* circle) {           \
        return QueueCircle(p, id, circle);                          \
    }                                                               \
    void CIB_##word##Status(CIBParam* p, stFuncCurrentInfo& info) { \
        StatusLevel(p, id, nullptr, info);                          \
    }

// Leaves out the common part on purpose: its void On(CIBParam*) would clash with the bool one
// here, since C++ cannot overload on the return type alone. These jobs therefore get no undo or
// redo call.
#define IB_JOB_DEFINE_OnState(id, word, undo) \
    bool CIB_##word##On(CIBParam* p) {        \
        return OnIfOff(p, id);                \
    }                                         \
    void CIB_##word##Off(CIBParam* p) {       \
        Off(p, id);                           \
    }                                         \
    bool CIB_##word##Status(CIBParam* p) {    \
        return OnState(p, id);                \
    }

// The level is unused and stays 0; all five values travel as data words 0 to 4.
#define IB_JOB_DEFINE_CMYD(id, word, undo)                                                         \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                                           \
    bool CIB_##word##On(CIBParam* p, int cyan, int magenta, int yellow, int density, int method) { \
        return QueueWithData(p, id, 0, {cyan, magenta, yellow, density, method});                  \
    }                                                                                              \
    void CIB_##word##Status(CIBParam* p, int& cyan, int& magenta, int& yellow, int& density,       \
                            int& method, stFuncCurrentInfo& info) {                                \
        StatusCMYD(p, id, cyan, magenta, yellow, density, method, info);                           \
    }

// The braced lists become the groups arrays, so their order decides which word count applies to
// which pointer. Balance must come last: it is the group of three, and in another place four ints
// would be read from it.
#define IB_JOB_DEFINE_FineTune(id, word, undo)                                                    \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                                          \
    bool CIB_##word##On(CIBParam* p, int* brightness, int* contrast, int* white, int* middle,     \
                        int* black, int* balance) {                                               \
        return QueueFineTune(p, id, {brightness, contrast, white, middle, black, balance});       \
    }                                                                                             \
    void CIB_##word##Status(CIBParam* p, int* brightness, int* contrast, int* white, int* middle, \
                            int* black, int* balance, stFuncCurrentInfo& info) {                  \
        StatusFineTune(p, id, {brightness, contrast, white, middle, black, balance}, info);       \
    }

// The two extra values become data words 0 and 1, which StatusEffectPoint reads back in that
// order.
#define IB_JOB_DEFINE_EffectPoint(id, word, undo)                             \
    IB_JOB_DEFINE_COMMON(id, word, undo)                                      \
    bool CIB_##word##On(CIBParam* p, int level, int first, int second) {      \
        return QueueWithData(p, id, level, {first, second});                  \
    }                                                                         \
    void CIB_##word##Status(CIBParam* p, int& level, int& first, int& second, \
                            stFuncCurrentInfo& info) {                        \
        StatusEffectPoint(p, id, level, first, second, info);                 \
    }

// Pastes the row's form onto the macro name, so each form used in the table needs an
// IB_JOB_DEFINE_ macro here and an IB_JOB_DECLARE_ one in the header. Partner, level and data are
// dropped; the helpers get those through IB_JobDesc at run time.
#define IB_JOB_DEFINE(id, word, form, undo, partner, level, data) \
    IB_JOB_DEFINE_##form(id, word, undo)

// The header expands the same table for its declarations, so a new row both declares and defines
// its calls.
CIB_JOB_TABLE(IB_JOB_DEFINE)

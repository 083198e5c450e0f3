// The correction layer's view of the engine's job table and its calls into the engine.
#include "imageprocessing/CDUMAEngine.h"

#include "CIB.h"
#include "CIBExifCalls.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {
// Routes correction jobs, their status and Exif values to the matching CIB functions. Most
// switches are generated: a table is expanded with a row macro, which picks the rows that fit by
// form or kind and turns each into a case whose function name is pasted from the row's words. Jobs
// whose calls take other arguments are written out by hand. Callers reach the engine through Get,
// which prefers the pointer below when it is set; image setting and execution go to the CIB object
// passed in.
CDUMAEngine* g_testEngine = nullptr;
}  // namespace

CDUMAEngine::~CDUMAEngine() = default;

CDUMAEngine& CDUMAEngine::Get() {
    static CDUMAEngine engine;
    return g_testEngine ? *g_testEngine : engine;
}

// The engine is not owned: it must stay alive while set, and null brings the built-in one back.
// The pointer has no lock, so set it before other threads call Get.
void CDUMAEngine::SetForTest(CDUMAEngine* engine) {
    g_testEngine = engine;
}

// For a row with word W and undo U, the steps call CIB_WOff, CIB_WU and CIB_WJobForward. The undo
// column exists because the name of the back function is not derived from the word alone.
#define DUMA_STEP_CASE(word, undo)             \
    case DUMAJob::word:                        \
        switch (step) {                        \
            case DUMAStep::Off:                \
                CIB_##word##Off(param);        \
                break;                         \
            case DUMAStep::Back:               \
                CIB_##word##undo(param);       \
                break;                         \
            case DUMAStep::Forward:            \
                CIB_##word##JobForward(param); \
                break;                         \
        }                                      \
        break;
// The form decides whether the row yields a case. The macros are expanded where the table is used,
// so they must stay defined until after the switch.
#define DUMA_STEP_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_REACHED(form, DUMA_STEP_CASE)(word, undo)

// There is no default: a job without a case makes no engine call and reports nothing.
void CDUMAEngine::Step(CIBParam* param, DUMAJob job, DUMAStep step) {
    switch (job) { CIB_JOB_TABLE(DUMA_STEP_ROW) }
}
#undef DUMA_STEP_ROW
#undef DUMA_STEP_CASE

bool CDUMAEngine::AutoImageFixOn(CIBParam* param, bool redEye, bool exposure, bool cr, int scene) {
    return CIB_AutoImageFixOn(param, redEye, exposure, cr, scene);
}

#define DUMA_LEVEL_ON_CASE(word) \
    case DUMAJob::word:          \
        return CIB_##word##On(param, level);
#define DUMA_LEVEL_ON_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_FORM_Level(form, DUMA_LEVEL_ON_CASE)(word)

// A job of another form ends in the default and answers false without reaching the engine.
bool CDUMAEngine::LevelOn(CIBParam* param, DUMAJob job, int level) {
    switch (job) {
        CIB_JOB_TABLE(DUMA_LEVEL_ON_ROW)
        default:
            return false;
    }
}
#undef DUMA_LEVEL_ON_ROW
#undef DUMA_LEVEL_ON_CASE

bool CDUMAEngine::RectOn(CIBParam* param, DUMAJob job, const CIBRect& rect, int level) {
    // The engine takes a writable pointer, so it gets a copy and the caller's rectangle cannot
    // change.
    CIBRect copy = rect;
    return job == DUMAJob::ManualRedeyeRemoval && CIB_ManualRedeyeRemovalOn(param, &copy, level);
}

// Uses the local named copy as well as param and level, so it expands correctly only in a function
// that has all three.
#define DUMA_FACE_ON_CASE(word) \
    case DUMAJob::word:         \
        return CIB_##word##On(param, &copy, level);
#define DUMA_FACE_ON_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_FORM_Face(form, DUMA_FACE_ON_CASE)(word)

bool CDUMAEngine::FaceOn(CIBParam* param, DUMAJob job, const CIBFacePosition& face, int level) {
    CIBFacePosition copy = face;
    switch (job) {
        CIB_JOB_TABLE(DUMA_FACE_ON_ROW)
        default:
            return false;
    }
}
#undef DUMA_FACE_ON_ROW
#undef DUMA_FACE_ON_CASE

bool CDUMAEngine::CircleOn(CIBParam* param, const CIBCircle& circle) {
    CIBCircle copy = circle;
    return CIB_CorrectionRemoveDustOn(param, &copy);
}

#define DUMA_POINT_ON_CASE(word) \
    case DUMAJob::word:          \
        return CIB_##word##On(param, level, first, second);
#define DUMA_POINT_ON_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_FORM_EffectPoint(form, DUMA_POINT_ON_CASE)(word)

// What first and second mean is left to the job's own engine function; they are passed on
// unchecked and in this order.
bool CDUMAEngine::PointOn(CIBParam* param, DUMAJob job, int level, int first, int second) {
    switch (job) {
        CIB_JOB_TABLE(DUMA_POINT_ON_ROW)
        default:
            return false;
    }
}
#undef DUMA_POINT_ON_ROW
#undef DUMA_POINT_ON_CASE

bool CDUMAEngine::RGBFineTuneOn(CIBParam* param, const DUMAFineTune& set) {
    // The engine takes the arrays as writable pointers; hand it a copy.
    DUMAFineTune copy = set;
    // Status reads the six arrays back in this same order; the two calls have to stay in step.
    return CIB_RGBFineTuneOn(param, copy.brightness.data(), copy.contrast.data(), copy.white.data(),
                             copy.mid.data(), copy.black.data(), copy.balance.data());
}

#define DUMA_LEVEL_STATUS_CASE(word)                   \
    case DUMAJob::word:                                \
        CIB_##word##Status(param, status.level, info); \
        break;
#define DUMA_LEVEL_STATUS_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_LEVEL_STATUS(form, DUMA_LEVEL_STATUS_CASE)(word)

void CDUMAEngine::Status(CIBParam* param, DUMAJob job, DUMAJobStatus& status) {
    // Seeded from the caller's status, so a job that matches no case gets its own flags back
    // unchanged.
    stFuncCurrentInfo info{status.enabled, status.canUndo, status.canRedo};
    switch (job) {
        // The generated cases share this switch with those written out below. A job must come from
        // one side only, since a duplicate case label does not compile.
        CIB_JOB_TABLE(DUMA_LEVEL_STATUS_ROW)
        case DUMAJob::AutoImageFix:
            CIB_AutoImageFixStatus(param, status.autoRedEye, status.expWB, status.cr, status.scene,
                                   info);
            break;
        case DUMAJob::CorrectionRemoveDust:
            CIB_CorrectionRemoveDustStatus(param, info);
            break;
        case DUMAJob::EffectFishEye:
            CIB_EffectFishEyeStatus(param, status.level, status.first, status.second, info);
            break;
        case DUMAJob::EffectMiniature:
            CIB_EffectMiniatureStatus(param, status.level, status.first, status.second, info);
            break;
        case DUMAJob::RGBFineTune: {
            // A reference, so the engine fills the caller's arrays directly; only the three flags
            // travel through info.
            DUMAFineTune& t = status.fineTune;
            CIB_RGBFineTuneStatus(param, t.brightness.data(), t.contrast.data(), t.white.data(),
                                  t.mid.data(), t.black.data(), t.balance.data(), info);
            break;
        }
    }
    status.enabled = info.enabled;
    status.canUndo = info.canBack;
    status.canRedo = info.canForward;
}
#undef DUMA_LEVEL_STATUS_ROW
#undef DUMA_LEVEL_STATUS_CASE

void CDUMAEngine::SetExifReset(CIBParam* param) {
    CIB_SetExifReset(param);
}

// One case per tag of a kind, from the tag table.
#define DUMA_EXIF_CASE_Int(name, setter) \
    case EXIF_TAG_##name:                \
        return CIB_SetExif##setter(param, value);
#define DUMA_EXIF_CASE_Version DUMA_EXIF_CASE_Int
#define DUMA_EXIF_CASE_Rational(name, setter) \
    case EXIF_TAG_##name:                     \
        return CIB_SetExif##setter(param, copy[0]);
// Here count is the argument of SetExifRationals, not the table's count column, which the row
// macro takes but does not pass on.
#define DUMA_EXIF_CASE_Rationals(name, setter) \
    case EXIF_TAG_##name:                      \
        return CIB_SetExif##setter(param, copy, count);
// Expands to nothing, so a tag of such a kind gets no case and ends in the default.
#define DUMA_EXIF_CASE_NONE(name, setter)
// Integer tags (ExifVersion as its number).
#define DUMA_EXIF_VALUE_CASE_Int DUMA_EXIF_CASE_Int
#define DUMA_EXIF_VALUE_CASE_Version DUMA_EXIF_CASE_Version
#define DUMA_EXIF_VALUE_CASE_DateTime DUMA_EXIF_CASE_NONE
#define DUMA_EXIF_VALUE_CASE_Rational DUMA_EXIF_CASE_NONE
#define DUMA_EXIF_VALUE_CASE_Rationals DUMA_EXIF_CASE_NONE
// The kind is pasted into a macro name: Rational gives DUMA_EXIF_VALUE_CASE_Rational, which is
// empty, while the rational row below turns the same kind into a real case. A new kind needs a
// definition in both sets or the build fails.
#define DUMA_EXIF_VALUE_ROW(name, tag, kind, setter, count) \
    DUMA_EXIF_VALUE_CASE_##kind(name, setter)
// Rational tags.
#define DUMA_EXIF_RATIONAL_CASE_Int DUMA_EXIF_CASE_NONE
#define DUMA_EXIF_RATIONAL_CASE_Version DUMA_EXIF_CASE_NONE
#define DUMA_EXIF_RATIONAL_CASE_DateTime DUMA_EXIF_CASE_NONE
#define DUMA_EXIF_RATIONAL_CASE_Rational DUMA_EXIF_CASE_Rational
#define DUMA_EXIF_RATIONAL_CASE_Rationals DUMA_EXIF_CASE_Rationals
#define DUMA_EXIF_RATIONAL_ROW(name, tag, kind, setter, count) \
    DUMA_EXIF_RATIONAL_CASE_##kind(name, setter)

// Date and rational tags have no case here and are ignored without notice; they go through the two
// methods below.
void CDUMAEngine::SetExifValue(CIBParam* param, uint16_t tag, int32_t value) {
    switch (tag) {
        DUMA_EXIF_TAG_TABLE(DUMA_EXIF_VALUE_ROW)
        default:
            return;
    }
}

// Kept out of the tag switches because the setter needs two values, where SetExifValue carries
// one.
void CDUMAEngine::SetExifDateTime(CIBParam* param, int32_t date, int32_t time) {
    CIB_SetExifDateTimeOriginal(param, date, time);
}

void CDUMAEngine::SetExifRationals(CIBParam* param, uint16_t tag, const stCibRational* values,
                                   int count) {
    // Unfilled entries stay zero: a count of 2 sets copy[0] and copy[1]. A tag of kind Rational
    // passes on copy[0] alone, whatever the count.
    stCibRational copy[6] = {};
    for (int i = 0; i < count && i < 6; ++i) copy[i] = values[i];
    switch (tag) {
        DUMA_EXIF_TAG_TABLE(DUMA_EXIF_RATIONAL_ROW)
        default:
            return;
    }
}

bool CDUMAEngine::SetImage(CIB& cib, CIBParam& param, CIBImageBase& source, int shortSize) {
    // The short size is set before the image is handed over. Zero or a negative value leaves the
    // setting of cib as it is.
    if (shortSize > 0) cib.SetCIBShortSize(shortSize);
    return cib.SetImage(param, source);
}

bool CDUMAEngine::Exec(CIB& cib, CIBParam& param, CIBImageBase& output) {
    return cib.Exec(param, output);
}

bool CDUMAEngine::ExecNoEntry(CIB& cib, CIBParam& param, CIBImageBase& output) {
    return cib.ExecNoEntry(param, output);
}

// Unlike Exec and ExecNoEntry, this takes the source again along with the output.
bool CDUMAEngine::ExecFinal(CIB& cib, CIBParam& param, CIBImageBase& source, CIBImageBase& output) {
    return cib.ExecFinal(param, source, output);
}

}  // namespace pelor::sdk::rendering::imageprocessing

// The status getters of the correction layer.
#include "imageprocessing/DUMAGetParam.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {

// Reads the state of one correction job from the engine in use and spreads it over the caller's
// out parameters. Ask does the shared part: it makes one Status call on a fresh record, copies the
// three flags and returns the record, from which a getter takes the values its job has. The
// getters answer true in every case, so the result tells nothing about the job. No lock is taken
// here; the caller must already hold g_imgProcessMutex.
DUMAJobStatus Ask(CIBParam* param, DUMAJob job, bool& canUndo, bool& canRedo, bool& enabled) {
    DUMAJobStatus status;
    CDUMAEngine::Get().Status(param, job, status);
    canUndo = status.canUndo;
    canRedo = status.canRedo;
    enabled = status.enabled;
    return status;
}

}  // namespace

bool DUMAGetParam(CIBParam* param, DUMAJob job, DUMAJobStatus& status) {
    // Fills the caller's own record, so a field that Status leaves alone keeps its earlier value,
    // whereas Ask starts from the defaults.
    CDUMAEngine::Get().Status(param, job, status);
    return true;
}

bool getAutoImageFixParam(CIBParam* param, bool& autoRedEye, bool& expWB, bool& cr, int& scene,
                          bool& canUndo, bool& canRedo, bool& enabled) {
    const DUMAJobStatus s = Ask(param, DUMAJob::AutoImageFix, canUndo, canRedo, enabled);
    autoRedEye = s.autoRedEye;
    expWB = s.expWB;
    cr = s.cr;
    scene = s.scene;
    return true;
}

#define DUMA_DEFINE_LEVEL_GETTER(word)                                               \
    bool get##word##Param(CIBParam* param, int& level, bool& canUndo, bool& canRedo, \
                          bool& enabled) {                                           \
        level = Ask(param, DUMAJob::word, canUndo, canRedo, enabled).level;          \
        return true;                                                                 \
    }
// The selector yields either the getter macro or DUMA_DROP_ROW, which is then applied to (word). A
// Level, Rect or Face row with the word Abc defines getAbcParam; a row of another form leaves
// nothing, and its getter has to be written by hand.
#define DUMA_LEVEL_GETTER_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_LEVEL_STATUS(form, DUMA_DEFINE_LEVEL_GETTER)(word)
CIB_JOB_TABLE(DUMA_LEVEL_GETTER_ROW)
#undef DUMA_LEVEL_GETTER_ROW
#undef DUMA_DEFINE_LEVEL_GETTER

bool getCorrectionRemoveDustParam(CIBParam* param, bool& canUndo, bool& canRedo, bool& enabled) {
    // The returned record is dropped, as this getter passes on only the flags.
    Ask(param, DUMAJob::CorrectionRemoveDust, canUndo, canRedo, enabled);
    return true;
}

bool getEffectFishEyeParam(CIBParam* param, int& level, int& x, int& y, bool& canUndo,
                           bool& canRedo, bool& enabled) {
    const DUMAJobStatus s = Ask(param, DUMAJob::EffectFishEye, canUndo, canRedo, enabled);
    level = s.level;
    x = s.first;
    y = s.second;
    return true;
}

bool getEffectMiniatureParam(CIBParam* param, int& level, int& first, int& second, bool& canUndo,
                             bool& canRedo, bool& enabled) {
    const DUMAJobStatus s = Ask(param, DUMAJob::EffectMiniature, canUndo, canRedo, enabled);
    level = s.level;
    first = s.first;
    second = s.second;
    return true;
}

bool getRGBFineTuneParam(CIBParam* param, DUMAFineTune& set, bool& canUndo, bool& canRedo,
                         bool& enabled) {
    set = Ask(param, DUMAJob::RGBFineTune, canUndo, canRedo, enabled).fineTune;
    return true;
}

}  // namespace pelor::sdk::rendering::imageprocessing

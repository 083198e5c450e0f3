// The status getters of the correction layer.
#pragma once

#include "imageprocessing/CDUMAEngine.h"

class CIBParam;

namespace pelor::sdk::rendering::imageprocessing {

// The status getters of the correction layer: each asks the job's Status call and copies its
// values and the three flags can-undo, can-redo, enabled. They report the committed state (what
// was queued shows after the next run) and answer true.
bool DUMAGetParam(CIBParam* param, DUMAJob job, DUMAJobStatus& status);

bool getAutoImageFixParam(CIBParam* param, bool& autoRedEye, bool& expWB, bool& cr, int& scene,
                          bool& canUndo, bool& canRedo, bool& enabled);
// The jobs whose Status answers one level, one getter each.
#define DUMA_DECLARE_LEVEL_GETTER(word) \
    bool get##word##Param(CIBParam* param, int& level, bool& canUndo, bool& canRedo, bool& enabled);
#define DUMA_LEVEL_GETTER_ROW(id, word, form, undo, partner, level, data) \
    DUMA_IF_LEVEL_STATUS(form, DUMA_DECLARE_LEVEL_GETTER)(word)
CIB_JOB_TABLE(DUMA_LEVEL_GETTER_ROW)
#undef DUMA_LEVEL_GETTER_ROW
#undef DUMA_DECLARE_LEVEL_GETTER
bool getCorrectionRemoveDustParam(CIBParam* param, bool& canUndo, bool& canRedo, bool& enabled);
bool getEffectFishEyeParam(CIBParam* param, int& level, int& x, int& y, bool& canUndo,
                           bool& canRedo, bool& enabled);
bool getEffectMiniatureParam(CIBParam* param, int& level, int& first, int& second, bool& canUndo,
                             bool& canRedo, bool& enabled);
bool getRGBFineTuneParam(CIBParam* param, DUMAFineTune& set, bool& canUndo, bool& canRedo,
                         bool& enabled);

}  // namespace pelor::sdk::rendering::imageprocessing

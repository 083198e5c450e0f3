// The parameter setters of the correction layer, one per operation code.
#pragma once

#include <cstdint>

#include "imageprocessing/DUMATypes.h"

class CIBParam;

namespace pelor::sdk::rendering::imageprocessing {

// The parameter setters of the correction layer: each maps an operation code (DUMAOperation)
// and the job's values onto the engine's calls for one job, keeping no state of its own.
// Off, undo and redo always make their call and answer true; accept (1005) answers true without
// a call; an On answers false without a call when a value is out of range, and false when the
// engine could not queue the entry (its pending list is full). Any other operation is refused.
// A job the engine refuses for another reason shows up in the handle's result word at the next
// run, not here.
bool setAutoImageFixParam(CIBParam* param, int32_t operation, bool autoRedEye, bool expWB, bool cr,
                          int32_t sceneManualSetting);
bool setAutoRedeyeRemovalParam(CIBParam* param, int32_t operation, int32_t level);
bool setAutoFaceSharpnessParam(CIBParam* param, int32_t operation, int32_t level);
bool setAutoSmartSkinParam(CIBParam* param, int32_t operation, int32_t level);
bool setManualRedeyeRemovalParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                                 int32_t level);
bool setManualFaceSharpnessParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                                 int32_t level);
bool setManualBackLightParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                             int32_t level);
bool setManualSmartSkinParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                             int32_t level);
// The circle around the rectangle's first and fourth corner.
bool setCorrectionRemoveDustParam(CIBParam* param, int32_t operation, const duma_rect* rect);
// Refuses 1005, unlike every other setter.
bool setEffectFishEyeParam(CIBParam* param, int32_t operation, int32_t x, int32_t y, int32_t level);
bool setEffectMiniatureParam(CIBParam* param, int32_t operation, int32_t first, int32_t second,
                             int32_t level);
bool setAdjustImageContrastParam(CIBParam* param, int32_t operation, int32_t level);
bool setAdjustImageBrightnessParam(CIBParam* param, int32_t operation, int32_t level, bool scaled);
// Level 0 with 1001 switches the job off.
bool setAdjustImageSharpnessParam(CIBParam* param, int32_t operation, int32_t level);
bool setAdjustImageShadeoffParam(CIBParam* param, int32_t operation, int32_t level);
bool setAdjustImageRemoveGraundworkParam(CIBParam* param, int32_t operation, int32_t level);
bool setMonoTransParam(CIBParam* param, int32_t operation, int32_t value, bool strict);
bool setSepiaTransParam(CIBParam* param, int32_t operation, int32_t value);
bool setEffectSoftFocusParam(CIBParam* param, int32_t operation, int32_t level, bool scaled);
bool setEffectPinholeParam(CIBParam* param, int32_t operation, int32_t level, bool scaled);
bool setRGBFineTuneParam(CIBParam* param, int32_t operation, const DUMAFineTune& set);
// Art filters 1 to 11: an RGB fine-tune set, some with one more job. Filter 0 with 1001 only
// switches the fine tune off.
bool setARTFilterParam(CIBParam* param, int32_t operation, int32_t filter);

// The fine-tune set of an art filter; the neutral set for a number outside 1..11.
DUMAFineTune ArtFilterFineTune(int32_t filter);

}  // namespace pelor::sdk::rendering::imageprocessing

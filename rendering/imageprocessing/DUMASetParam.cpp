// The parameter setters of the correction layer, one per operation code.
#include "imageprocessing/DUMASetParam.h"

#include <algorithm>

#include "CIBParam.h"
#include "Image/CIBGeometry.h"
#include "imageprocessing/CDUMAEngine.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {

// Relies on the codes being contiguous, with On the lowest and Accept the highest; a new code has
// to fall between them or this test must change.
bool IsKnownOperation(int32_t operation) {
    return operation >= DUMA_OP_ON && operation <= DUMA_OP_ACCEPT;
}

// Off, undo, redo and accept, shared by every job; false for an unknown code.
bool StepOperation(CIBParam* param, DUMAJob job, int32_t operation) {
    // On is not handled here and would end in the default branch as false, so callers deal with On
    // before they come here.
    auto& engine = CDUMAEngine::Get();
    switch (operation) {
        case DUMA_OP_OFF:
            engine.Step(param, job, DUMAStep::Off);
            return true;
        case DUMA_OP_BACK:
            engine.Step(param, job, DUMAStep::Back);
            return true;
        case DUMA_OP_FORWARD:
            engine.Step(param, job, DUMAStep::Forward);
            return true;
        case DUMA_OP_ACCEPT:
            return true;
        default:
            return false;
    }
}

// Whether an On call queued its entry. The engine answers false without touching the result
// word only when its pending list is full; any other refusal is in the result word and shows
// at the next run, as for the calls that answer nothing.
template <class Call>
bool Queued(CIBParam* param, Call&& call) {
    // Read before the call, because the call itself may write the result word and the comparison
    // below needs the earlier value.
    const int32_t before = param->result;
    if (call()) return true;
    return param->result != before;
}

// Sends the level to the engine as it is, with no range check; callers that limit or scale it do
// so first. For operations other than On the level is ignored.
bool LevelJob(CIBParam* param, DUMAJob job, int32_t operation, int32_t level) {
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    return Queued(param, [&] { return CDUMAEngine::Get().LevelOn(param, job, level); });
}

// The engine level that request levels 1, 2 and 3 queue, for the jobs that take three steps.
struct LevelMap {
    DUMAJob job;
    int levels[3];
};
// Request level 2 of AutoFaceSharpness queues engine level 5, and level 3 of EffectSoftFocus
// queues 8. The red-eye row maps each level to itself.
constexpr LevelMap kLevelMaps[] = {
    {DUMAJob::AutoRedeyeRemoval, {1, 2, 3}}, {DUMAJob::AutoFaceSharpness, {3, 5, 7}},
    {DUMAJob::AutoSmartSkin, {2, 5, 7}},     {DUMAJob::ManualFaceSharpness, {3, 5, 7}},
    {DUMAJob::ManualBackLight, {2, 5, 7}},   {DUMAJob::ManualSmartSkin, {2, 5, 7}},
    {DUMAJob::EffectSoftFocus, {2, 5, 8}},   {DUMAJob::EffectPinhole, {3, 5, 7}},
};

// The engine level of request level 1..3 of a job of kLevelMaps.
int MappedLevel(DUMAJob job, int32_t level) {
    // The level indexes the row directly, so callers must have checked 1..3 before this. A job
    // without a row gets its level back unchanged.
    for (const LevelMap& map : kLevelMaps) {
        if (map.job == job) return map.levels[level - 1];
    }
    return level;
}

// Levels 1, 2, 3 mapped through the job's row of kLevelMaps.
bool MappedLevelJob(CIBParam* param, DUMAJob job, int32_t operation, int32_t level) {
    // Tested before the range, so that off, undo, redo and accept work whatever level the request
    // carries.
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    if (level < 1 || level > 3) return false;
    return LevelJob(param, job, operation, MappedLevel(job, level));
}

// Level 0 switches off, 1..10 pass unchanged.
bool OffOrLevelJob(CIBParam* param, DUMAJob job, int32_t operation, int32_t level) {
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    // Level 0 becomes an Off step and queues no entry of level 0. Levels such as -1 or 11 are
    // refused by the next line without an engine call.
    if (level == 0) return StepOperation(param, job, DUMA_OP_OFF);
    if (level < 1 || level > 10) return false;
    return LevelJob(param, job, operation, level);
}

// Both bounds are inclusive, and one value outside them fails the whole array. The count must not
// exceed the array's length.
bool InRange(const int* values, int count, int low, int high) {
    for (int i = 0; i < count; ++i)
        if (values[i] < low || values[i] > high) return false;
    return true;
}

// A fine-tune set plus at most one further job. When hasExtra is false, extraJob and extraValue
// are fillers that setARTFilterParam does not read.
struct ArtFilterPreset {
    DUMAFineTune set;
    DUMAJob extraJob;
    // An engine value, not a request level: a pinhole value of 2 is sent as 2, while request level
    // 2 would be mapped to 5.
    int extraValue;  // unscaled
    bool hasExtra;
};

// White has no argument and keeps its default of 255 in all four places, so no art filter moves
// the white point. The four-value arrays are in the order R, G, B, all.
DUMAFineTune Preset(std::array<int, 4> brightness, std::array<int, 4> contrast,
                    std::array<int, 4> mid, std::array<int, 4> black, std::array<int, 3> balance) {
    DUMAFineTune set;
    set.brightness = brightness;
    set.contrast = contrast;
    set.mid = mid;
    set.black = black;
    set.balance = balance;
    return set;
}

// The eleven art filters, by number - 1.
const ArtFilterPreset& ArtFilter(int32_t filter) {
    using J = DUMAJob;
    // Built once, on the first call, so the returned reference stays valid afterwards. The row
    // order is the filter numbering: filter 3 reads presets[2], and inserting a row in the middle
    // would renumber the later filters. Filters 1, 2 and 8 have a neutral fine-tune set, so their
    // look comes from the extra job alone.
    static const ArtFilterPreset presets[11] = {
        {Preset({0, 0, 0, 0}, {0, 0, 0, 0}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 0, 0}),
         J::AdjustImageBrightness, 30, true},
        {Preset({0, 0, 0, 0}, {0, 0, 0, 0}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 0, 0}),
         J::AdjustImageBrightness, -40, true},
        {Preset({0, 0, 0, 0}, {0, 0, 0, 10}, {128, 128, 128, 140}, {0, 0, 0, 20}, {0, 0, 0}),
         J::MonoTrans, 0, true},
        {Preset({5, -20, -18, 10}, {-20, -5, -5, -5}, {128, 128, 128, 110}, {0, 30, 0, 5},
                {0, 0, 0}),
         J::RGBFineTune, 0, false},
        {Preset({0, 0, 0, 5}, {0, 0, 0, -15}, {155, 115, 75, 125}, {0, 0, 0, 20}, {0, 0, 0}),
         J::RGBFineTune, 0, false},
        {Preset({0, 0, 0, 0}, {0, 0, 0, 5}, {128, 128, 128, 140}, {0, 0, 0, 40}, {10, 0, 0}),
         J::RGBFineTune, 0, false},
        {Preset({10, 5, -10, 0}, {0, 0, 0, 5}, {115, 128, 140, 120}, {0, 0, 0, 15}, {5, 0, 5}),
         J::RGBFineTune, 0, false},
        {Preset({0, 0, 0, 0}, {0, 0, 0, 0}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 0, 0}),
         J::EffectPinhole, 2, true},
        {Preset({0, 0, 0, 0}, {0, 0, 0, 0}, {140, 128, 128, 155}, {0, 0, 0, 30}, {0, 0, 0}),
         J::RGBFineTune, 0, false},
        {Preset({0, 0, 0, 0}, {0, 0, 0, 0}, {128, 125, 115, 100}, {0, 0, 0, 0}, {0, 0, 0}),
         J::EffectSoftFocus, 2, true},
        {Preset({0, 0, 0, -20}, {0, 0, 0, 5}, {80, 115, 150, 140}, {0, 0, 0, 10}, {0, 0, 0}),
         J::MonoTrans, 0, true},
    };
    // No bounds check here; callers ask IsArtFilter first.
    return presets[filter - 1];
}

// The upper bound must match the number of rows in presets.
bool IsArtFilter(int32_t filter) {
    return filter >= 1 && filter <= 11;
}

}  // namespace

bool setAutoImageFixParam(CIBParam* param, int32_t operation, bool autoRedEye, bool expWB, bool cr,
                          int32_t sceneManualSetting) {
    // The flags and the scene matter only for On. They are passed on unchecked, so a scene the
    // engine refuses shows in the result word.
    if (operation != DUMA_OP_ON) return StepOperation(param, DUMAJob::AutoImageFix, operation);
    return Queued(param, [&] {
        return CDUMAEngine::Get().AutoImageFixOn(param, autoRedEye, expWB, cr, sceneManualSetting);
    });
}

bool setAutoRedeyeRemovalParam(CIBParam* param, int32_t operation, int32_t level) {
    return MappedLevelJob(param, DUMAJob::AutoRedeyeRemoval, operation, level);
}

bool setAutoFaceSharpnessParam(CIBParam* param, int32_t operation, int32_t level) {
    return MappedLevelJob(param, DUMAJob::AutoFaceSharpness, operation, level);
}

bool setAutoSmartSkinParam(CIBParam* param, int32_t operation, int32_t level) {
    return MappedLevelJob(param, DUMAJob::AutoSmartSkin, operation, level);
}

namespace {

// A face position whose four corners are the rectangle's; eyes and mouth unset, score 0.
CIBFacePosition FaceOf(const duma_rect& rect) {
    CIBFacePosition face;
    // The points run row by row, not around the outline: the third is the bottom left corner and
    // the fourth the bottom right.
    face.topLeft = {rect.x1, rect.y1};
    face.topRight = {rect.x2, rect.y2};
    face.bottomLeft = {rect.x3, rect.y3};
    face.bottomRight = {rect.x4, rect.y4};
    return face;
}

// The On path shared by the three manual face jobs. The rectangle may be null for the other
// operations, because they return before it is looked at.
bool FaceJob(CIBParam* param, DUMAJob job, int32_t operation, const duma_rect* rect,
             int32_t level) {
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    if (!rect || level < 1 || level > 3) return false;
    const CIBFacePosition face = FaceOf(*rect);
    return Queued(param, [&] {
        // The level goes through kLevelMaps as for the automatic jobs: level 1 of ManualBackLight
        // is queued as 2, level 1 of ManualFaceSharpness as 3.
        return CDUMAEngine::Get().FaceOn(param, job, face, MappedLevel(job, level));
    });
}

}  // namespace

bool setManualRedeyeRemovalParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                                 int32_t level) {
    const DUMAJob job = DUMAJob::ManualRedeyeRemoval;
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    if (!rect || level < 1 || level > 3) return false;
    // Only the first and fourth corners, top left and bottom right, define the box; the second and
    // third are ignored. Unlike the face jobs, this one sends levels 1..3 unmapped.
    const CIBRect box{rect->x1, rect->y1, rect->x4, rect->y4};
    return Queued(param, [&] { return CDUMAEngine::Get().RectOn(param, job, box, level); });
}

bool setManualFaceSharpnessParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                                 int32_t level) {
    return FaceJob(param, DUMAJob::ManualFaceSharpness, operation, rect, level);
}

bool setManualBackLightParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                             int32_t level) {
    return FaceJob(param, DUMAJob::ManualBackLight, operation, rect, level);
}

bool setManualSmartSkinParam(CIBParam* param, int32_t operation, const duma_rect* rect,
                             int32_t level) {
    return FaceJob(param, DUMAJob::ManualSmartSkin, operation, rect, level);
}

bool setCorrectionRemoveDustParam(CIBParam* param, int32_t operation, const duma_rect* rect) {
    const DUMAJob job = DUMAJob::CorrectionRemoveDust;
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    if (!rect) return false;
    // Halves in 64 bits, so that corners near the integer limits cannot overflow.
    const int64_t cx = (static_cast<int64_t>(rect->x1) + rect->x4) / 2;
    const int64_t cy = (static_cast<int64_t>(rect->y1) + rect->y4) / 2;
    // The radius is the larger half extent, measured from the centre to the greater coordinate, so
    // the two corners may come in either order. Corners (10, 20) and (31, 40) give the centre (20,
    // 30) and the radius max(11, 10) = 11. The circle spans the longer side and does not enclose
    // the rectangle's corners.
    const int64_t r = std::max(std::max<int64_t>(rect->x1, rect->x4) - cx,
                               std::max<int64_t>(rect->y1, rect->y4) - cy);
    if (r > INT32_MAX) return false;
    // The centre lies between the two corners, so narrowing it back to 32 bits loses nothing.
    const CIBCircle circle{static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                           static_cast<int32_t>(r)};
    return Queued(param, [&] { return CDUMAEngine::Get().CircleOn(param, circle); });
}

bool setEffectFishEyeParam(CIBParam* param, int32_t operation, int32_t x, int32_t y,
                           int32_t level) {
    const DUMAJob job = DUMAJob::EffectFishEye;
    // Has to come before StepOperation, which would answer true for accept.
    if (operation == DUMA_OP_ACCEPT) return false;
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    if (level < 1 || level > 3) return false;
    // PointOn takes the level ahead of the coordinates, the reverse of this function's own order.
    // The point itself is not checked here.
    return Queued(param, [&] { return CDUMAEngine::Get().PointOn(param, job, level, x, y); });
}

bool setEffectMiniatureParam(CIBParam* param, int32_t operation, int32_t first, int32_t second,
                             int32_t level) {
    const DUMAJob job = DUMAJob::EffectMiniature;
    if (operation != DUMA_OP_ON) return StepOperation(param, job, operation);
    // Second works as a two-way switch and must be 0 or 1, while first is passed on unchecked.
    if ((second != 0 && second != 1) || level < 1 || level > 3) return false;
    // First and second travel in the two places that the fish eye uses for x and y.
    return Queued(param,
                  [&] { return CDUMAEngine::Get().PointOn(param, job, level, first, second); });
}

bool setAdjustImageContrastParam(CIBParam* param, int32_t operation, int32_t level) {
    if (operation != DUMA_OP_ON)
        return StepOperation(param, DUMAJob::AdjustImageContrast, operation);
    if (level < -5 || level > 5) return false;
    // Eleven request steps spread over -100..100: level -3 is queued as -60. Level 0 queues an
    // entry with value 0; it does not switch the job off as it does for sharpness.
    return LevelJob(param, DUMAJob::AdjustImageContrast, operation, 20 * level);
}

bool setAdjustImageBrightnessParam(CIBParam* param, int32_t operation, int32_t level, bool scaled) {
    // Scaled requests use the same -5..5 steps of 20 as contrast. Unscaled values go through
    // without a range check, which is how the art filters send 30 and -40, values the scaled form
    // cannot take.
    if (operation == DUMA_OP_ON && scaled) {
        if (level < -5 || level > 5) return false;
        level *= 20;
    }
    return LevelJob(param, DUMAJob::AdjustImageBrightness, operation, level);
}

bool setAdjustImageSharpnessParam(CIBParam* param, int32_t operation, int32_t level) {
    return OffOrLevelJob(param, DUMAJob::AdjustImageSharpness, operation, level);
}

bool setAdjustImageShadeoffParam(CIBParam* param, int32_t operation, int32_t level) {
    return OffOrLevelJob(param, DUMAJob::AdjustImageShadeoff, operation, level);
}

bool setAdjustImageRemoveGraundworkParam(CIBParam* param, int32_t operation, int32_t level) {
    return OffOrLevelJob(param, DUMAJob::AdjustImageRemoveGraundwork, operation, level);
}

bool setMonoTransParam(CIBParam* param, int32_t operation, int32_t value, bool strict) {
    // Strict callers may only pass 0. The check is limited to On, so a stray value does not block
    // off or undo.
    if (operation == DUMA_OP_ON && strict && value != 0) return false;
    return LevelJob(param, DUMAJob::MonoTrans, operation, value);
}

bool setSepiaTransParam(CIBParam* param, int32_t operation, int32_t value) {
    // On accepts only the value 0, as strict mono does.
    if (operation == DUMA_OP_ON && value != 0) return false;
    return LevelJob(param, DUMAJob::SepiaTrans, operation, value);
}

bool setEffectSoftFocusParam(CIBParam* param, int32_t operation, int32_t level, bool scaled) {
    // Scaled requests take 0 for off and 1, 2, 3 for engine levels 2, 5, 8. Unscaled ones, and
    // operations other than On, fall through to LevelJob, so art filter 10 queues exactly 2.
    if (operation == DUMA_OP_ON && scaled) {
        if (level == 0) return StepOperation(param, DUMAJob::EffectSoftFocus, DUMA_OP_OFF);
        return MappedLevelJob(param, DUMAJob::EffectSoftFocus, operation, level);
    }
    return LevelJob(param, DUMAJob::EffectSoftFocus, operation, level);
}

bool setEffectPinholeParam(CIBParam* param, int32_t operation, int32_t level, bool scaled) {
    // Same split as for soft focus, with 1, 2, 3 becoming 3, 5, 7. Art filter 8 uses the unscaled
    // path to queue 2, a level the scaled form does not reach.
    if (operation == DUMA_OP_ON && scaled) {
        if (level == 0) return StepOperation(param, DUMAJob::EffectPinhole, DUMA_OP_OFF);
        return MappedLevelJob(param, DUMAJob::EffectPinhole, operation, level);
    }
    return LevelJob(param, DUMAJob::EffectPinhole, operation, level);
}

bool setRGBFineTuneParam(CIBParam* param, int32_t operation, const DUMAFineTune& set) {
    if (operation != DUMA_OP_ON) return StepOperation(param, DUMAJob::RGBFineTune, operation);
    // Brightness, contrast and balance are signed offsets within -127..127; the white, mid and
    // black points are 0..255. One value out of range refuses the whole set, so nothing is queued
    // in part.
    if (!InRange(set.brightness.data(), 4, -127, 127) ||
        !InRange(set.contrast.data(), 4, -127, 127) || !InRange(set.white.data(), 4, 0, 255) ||
        !InRange(set.mid.data(), 4, 0, 255) || !InRange(set.black.data(), 4, 0, 255) ||
        !InRange(set.balance.data(), 3, -127, 127))
        return false;
    return Queued(param, [&] { return CDUMAEngine::Get().RGBFineTuneOn(param, set); });
}

DUMAFineTune ArtFilterFineTune(int32_t filter) {
    // Returns a copy, so a caller can change it without altering the shared preset. The neutral
    // fallback also lets setARTFilterParam undo or redo with a filter number outside 1..11.
    return IsArtFilter(filter) ? ArtFilter(filter).set : DUMAFineTune{};
}

bool setARTFilterParam(CIBParam* param, int32_t operation, int32_t filter) {
    if (!IsKnownOperation(operation)) return false;
    // Only the fine tune is switched off. The number 0 does not tell which extra job an earlier
    // filter used, so that job is left as it is.
    if (operation == DUMA_OP_ON && filter == 0)
        return setRGBFineTuneParam(param, DUMA_OP_OFF, DUMAFineTune{});
    // Only On needs a valid filter number; the other operations go on and step the fine tune
    // regardless.
    if (operation == DUMA_OP_ON && !IsArtFilter(filter)) return false;
    // The fine tune comes first, and if it is refused the extra job is not touched.
    if (!setRGBFineTuneParam(param, operation, ArtFilterFineTune(filter))) return false;
    // Without a valid number there is no preset to name an extra job, so stepping the fine tune is
    // all that is done.
    if (!IsArtFilter(filter)) return true;
    const ArtFilterPreset& preset = ArtFilter(filter);
    if (!preset.hasExtra) return true;
    // The extra job gets the same operation as the fine tune: undo with filter 3 steps back both
    // RGBFineTune and MonoTrans. To keep the two together, undo, redo and off need the filter
    // number that was used for On.
    switch (preset.extraJob) {
        case DUMAJob::AdjustImageBrightness:
            // The false here and in the cases below selects the unscaled or non-strict form. With
            // scaling on, a brightness of -40 would be refused as outside -5..5, and a pinhole or
            // soft focus value of 2 would be mapped to 5.
            return setAdjustImageBrightnessParam(param, operation, preset.extraValue, false);
        case DUMAJob::MonoTrans:
            return setMonoTransParam(param, operation, preset.extraValue, false);
        case DUMAJob::EffectPinhole:
            return setEffectPinholeParam(param, operation, preset.extraValue, false);
        case DUMAJob::EffectSoftFocus:
            return setEffectSoftFocusParam(param, operation, preset.extraValue, false);
        // A preset with a new kind of extra job needs its own case above, otherwise only its
        // fine-tune set is applied and the answer is still true.
        default:
            return true;
    }
}

}  // namespace pelor::sdk::rendering::imageprocessing

#include "imageprocessing/CDUMAEngine.h"

#include "CIB.h"
#include "CIBExifCalls.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {
CDUMAEngine* g_testEngine = nullptr;
}  // namespace

CDUMAEngine::~CDUMAEngine() = default;

CDUMAEngine& CDUMAEngine::Get() {
    static CDUMAEngine engine;
    return g_testEngine ? *g_testEngine : engine;
}

void CDUMAEngine::SetForTest(CDUMAEngine* engine) {
    g_testEngine = engine;
}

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

void CDUMAEngine::Step(CIBParam* param, DUMAJob job, DUMAStep step) {
    switch (job) {
        DUMA_STEP_CASE(AutoImageFix, JobBack)
        DUMA_STEP_CASE(AutoRedeyeRemoval, JobBack)
        DUMA_STEP_CASE(AutoFaceSharpness, JobBack)
        DUMA_STEP_CASE(AutoSmartSkin, JobBack)
        DUMA_STEP_CASE(AdjustImageContrast, JobBack)
        DUMA_STEP_CASE(AdjustImageBrightness, JobBack)
        DUMA_STEP_CASE(AdjustImageSharpness, JobBack)
        DUMA_STEP_CASE(AdjustImageShadeoff, JobBack)
        DUMA_STEP_CASE(AdjustImageRemoveGraundwork, JobBack)
        DUMA_STEP_CASE(MonoTrans, JobBack)
        DUMA_STEP_CASE(SepiaTrans, JobBakc)
        DUMA_STEP_CASE(EffectSoftFocus, JobBack)
        DUMA_STEP_CASE(EffectPinhole, JobBack)
        DUMA_STEP_CASE(RGBFineTune, JobBack)
        DUMA_STEP_CASE(ManualRedeyeRemoval, JobBack)
        DUMA_STEP_CASE(ManualFaceSharpness, JobBack)
        DUMA_STEP_CASE(ManualBackLight, JobBack)
        DUMA_STEP_CASE(ManualSmartSkin, JobBack)
        DUMA_STEP_CASE(CorrectionRemoveDust, JobBack)
        DUMA_STEP_CASE(EffectFishEye, JobBack)
        DUMA_STEP_CASE(EffectMiniature, JobBack)
        DUMA_STEP_CASE(AutoBackLight, JobBack)
        DUMA_STEP_CASE(DCNoiseReduction, JobBack)
        DUMA_STEP_CASE(EffectBackgroundBlur, JobBack)
    }
}
#undef DUMA_STEP_CASE

bool CDUMAEngine::AutoImageFixOn(CIBParam* param, bool redEye, bool exposure, bool cr, int scene) {
    return CIB_AutoImageFixOn(param, redEye, exposure, cr, scene);
}

bool CDUMAEngine::LevelOn(CIBParam* param, DUMAJob job, int level) {
    switch (job) {
        case DUMAJob::AutoRedeyeRemoval:
            return CIB_AutoRedeyeRemovalOn(param, level);
        case DUMAJob::AutoFaceSharpness:
            return CIB_AutoFaceSharpnessOn(param, level);
        case DUMAJob::AutoSmartSkin:
            return CIB_AutoSmartSkinOn(param, level);
        case DUMAJob::AdjustImageContrast:
            return CIB_AdjustImageContrastOn(param, level);
        case DUMAJob::AdjustImageBrightness:
            return CIB_AdjustImageBrightnessOn(param, level);
        case DUMAJob::AdjustImageSharpness:
            return CIB_AdjustImageSharpnessOn(param, level);
        case DUMAJob::AdjustImageShadeoff:
            return CIB_AdjustImageShadeoffOn(param, level);
        case DUMAJob::AdjustImageRemoveGraundwork:
            return CIB_AdjustImageRemoveGraundworkOn(param, level);
        case DUMAJob::MonoTrans:
            return CIB_MonoTransOn(param, level);
        case DUMAJob::SepiaTrans:
            return CIB_SepiaTransOn(param, level);
        case DUMAJob::EffectSoftFocus:
            return CIB_EffectSoftFocusOn(param, level);
        case DUMAJob::EffectPinhole:
            return CIB_EffectPinholeOn(param, level);
        default:
            break;
    }
    return false;
}

bool CDUMAEngine::RectOn(CIBParam* param, DUMAJob job, const CIBRect& rect, int level) {
    CIBRect copy = rect;
    return job == DUMAJob::ManualRedeyeRemoval && CIB_ManualRedeyeRemovalOn(param, &copy, level);
}

bool CDUMAEngine::FaceOn(CIBParam* param, DUMAJob job, const CIBFacePosition& face, int level) {
    CIBFacePosition copy = face;
    switch (job) {
        case DUMAJob::ManualFaceSharpness:
            return CIB_ManualFaceSharpnessOn(param, &copy, level);
        case DUMAJob::ManualBackLight:
            return CIB_ManualBackLightOn(param, &copy, level);
        case DUMAJob::ManualSmartSkin:
            return CIB_ManualSmartSkinOn(param, &copy, level);
        default:
            return false;
    }
}

bool CDUMAEngine::CircleOn(CIBParam* param, const CIBCircle& circle) {
    CIBCircle copy = circle;
    return CIB_CorrectionRemoveDustOn(param, &copy);
}

bool CDUMAEngine::PointOn(CIBParam* param, DUMAJob job, int level, int first, int second) {
    switch (job) {
        case DUMAJob::EffectFishEye:
            return CIB_EffectFishEyeOn(param, level, first, second);
        case DUMAJob::EffectMiniature:
            return CIB_EffectMiniatureOn(param, level, first, second);
        default:
            return false;
    }
}

bool CDUMAEngine::RGBFineTuneOn(CIBParam* param, const DUMAFineTune& set) {
    // The engine takes the arrays as writable pointers; hand it a copy.
    DUMAFineTune copy = set;
    return CIB_RGBFineTuneOn(param, copy.brightness.data(), copy.contrast.data(), copy.white.data(),
                             copy.mid.data(), copy.black.data(), copy.balance.data());
}

#define DUMA_LEVEL_STATUS(word)                        \
    case DUMAJob::word:                                \
        CIB_##word##Status(param, status.level, info); \
        break;

void CDUMAEngine::Status(CIBParam* param, DUMAJob job, DUMAJobStatus& status) {
    stFuncCurrentInfo info{status.enabled, status.canUndo, status.canRedo};
    switch (job) {
        case DUMAJob::AutoImageFix:
            CIB_AutoImageFixStatus(param, status.autoRedEye, status.expWB, status.cr, status.scene,
                                   info);
            break;
            DUMA_LEVEL_STATUS(AutoRedeyeRemoval)
            DUMA_LEVEL_STATUS(AutoFaceSharpness)
            DUMA_LEVEL_STATUS(AutoBackLight)
            DUMA_LEVEL_STATUS(AutoSmartSkin)
            DUMA_LEVEL_STATUS(DCNoiseReduction)
            DUMA_LEVEL_STATUS(ManualRedeyeRemoval)
            DUMA_LEVEL_STATUS(ManualFaceSharpness)
            DUMA_LEVEL_STATUS(ManualBackLight)
            DUMA_LEVEL_STATUS(ManualSmartSkin)
            DUMA_LEVEL_STATUS(AdjustImageContrast)
            DUMA_LEVEL_STATUS(AdjustImageBrightness)
            DUMA_LEVEL_STATUS(AdjustImageSharpness)
            DUMA_LEVEL_STATUS(AdjustImageShadeoff)
            DUMA_LEVEL_STATUS(AdjustImageRemoveGraundwork)
            DUMA_LEVEL_STATUS(MonoTrans)
            DUMA_LEVEL_STATUS(SepiaTrans)
            DUMA_LEVEL_STATUS(EffectBackgroundBlur)
            DUMA_LEVEL_STATUS(EffectSoftFocus)
            DUMA_LEVEL_STATUS(EffectPinhole)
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
#undef DUMA_LEVEL_STATUS

void CDUMAEngine::SetExifReset(CIBParam* param) {
    CIB_SetExifReset(param);
}

void CDUMAEngine::SetExifValue(CIBParam* param, uint16_t tag, int32_t value) {
    switch (tag) {
        case EXIF_TAG_ORIENTATION:
            return CIB_SetExifOrientation(param, value);
        case EXIF_TAG_ISO:
            return CIB_SetExifISOSpeedRatings(param, value);
        case EXIF_TAG_EXIF_VERSION:
            return CIB_SetExifVersion(param, value);
        case EXIF_TAG_FLASH:
            return CIB_SetExifFlash(param, value);
        case EXIF_TAG_COLOR_SPACE:
            return CIB_SetExifColorSpace(param, value);
        case EXIF_TAG_FILE_SOURCE:
            return CIB_SetExifFileSource(param, value);
        case EXIF_TAG_CUSTOM_RENDERED:
            return CIB_SetExifCustomRendered(param, value);
        case EXIF_TAG_EXPOSURE_MODE:
            return CIB_SetExifExpMode(param, value);
        case EXIF_TAG_WHITE_BALANCE:
            return CIB_SetExifWBMode(param, value);
        case EXIF_TAG_SCENE_CAPTURE_TYPE:
            return CIB_SetExifSceneCaptureType(param, value);
        default:
            return;
    }
}

void CDUMAEngine::SetExifDateTime(CIBParam* param, int32_t date, int32_t time) {
    CIB_SetExifDateTimeOriginal(param, date, time);
}

void CDUMAEngine::SetExifRationals(CIBParam* param, uint16_t tag, const stCibRational* values,
                                   int count) {
    stCibRational copy[6] = {};
    for (int i = 0; i < count && i < 6; ++i) copy[i] = values[i];
    switch (tag) {
        case EXIF_TAG_WHITE_POINT:
            return CIB_SetExifWhitePoint(param, copy, count);
        case EXIF_TAG_PRIMARY_CHROMATICITIES:
            return CIB_SetExifPrimaryChroma(param, copy, count);
        case EXIF_TAG_YCBCR_COEFFICIENTS:
            return CIB_SetExifYCbCrCoef(param, copy, count);
        case EXIF_TAG_EXPOSURE_TIME:
            return CIB_SetExifExpTime(param, copy[0]);
        case EXIF_TAG_GAMMA:
            return CIB_SetExifGamma(param, copy[0]);
        default:
            return;
    }
}

bool CDUMAEngine::SetImage(CIB& cib, CIBParam& param, CIBImageBase& source, int shortSize) {
    if (shortSize > 0) cib.SetCIBShortSize(shortSize);
    return cib.SetImage(param, source);
}

bool CDUMAEngine::Exec(CIB& cib, CIBParam& param, CIBImageBase& output) {
    return cib.Exec(param, output);
}

bool CDUMAEngine::ExecNoEntry(CIB& cib, CIBParam& param, CIBImageBase& output) {
    return cib.ExecNoEntry(param, output);
}

bool CDUMAEngine::ExecFinal(CIB& cib, CIBParam& param, CIBImageBase& source, CIBImageBase& output) {
    return cib.ExecFinal(param, source, output);
}

}  // namespace pelor::sdk::rendering::imageprocessing

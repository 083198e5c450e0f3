// Decides the scene the parameter making uses and the Exif facts that steer it.
#include "Function/Sensing/CIBExifControl.h"

#include <algorithm>
#include <iterator>

#include "CIBParamPrv.h"

namespace {

// Exif SceneCaptureType and the manual scene setting: standard, landscape, portrait, night.
constexpr int kSceneMap[4] = {0, 5, 1, 4};
constexpr int kLowestExif = 220;
constexpr int kHighestExif = 299;
// The comparison is inclusive, so 31 is the first confidence that counts.
constexpr int kLowestConfidence = 31;

// The Flash values whose flash-fired bit is set, as the Exif standard lists them.
constexpr int kFlashFired[] = {1, 5, 7, 9, 13, 15, 25, 29, 31, 65, 69, 71, 73, 77, 79, 89, 93, 95};

// Translates a setting into the engine's scene number, for example 1 to 5. Values outside the
// table fall back to 0 instead of reading past it.
int Mapped(int v) {
    return v >= 0 && v <= 3 ? kSceneMap[v] : 0;
}

}  // namespace

void CIB_ExifControl(CIBParamPrv* prv) {
    const CIBExif& exif = prv->exifRecord;
    const _IICS_OUTPUTINFO& scene = prv->outputInfo;
    if (prv->classifiedExifOption == 1 && exif.version >= kLowestExif &&
        exif.version <= kHighestExif) {
        // Without a usable capture type the classified scene is taken at any confidence; the
        // threshold applies only in the other branch.
        if (exif.sceneCaptureType >= 0 && exif.sceneCaptureType <= 3) {
            prv->sceneId = kSceneMap[exif.sceneCaptureType];
            prv->sceneConfidence = 100;
        } else {
            prv->sceneId = scene.sceneId;
            prv->sceneConfidence = scene.confidence;
        }
        prv->exifWhiteBalance =
            exif.whiteBalance == 0 || exif.whiteBalance == 1 ? exif.whiteBalance : 0;
        prv->exifExposureMode =
            exif.exposureMode >= 0 && exif.exposureMode <= 2 ? exif.exposureMode : 0;
        // Whole seconds only: 5/2 gives 2 and 1/60 gives 0. The check for positive parts also
        // prevents a division by zero.
        const stCibRational t = exif.exposureTime;
        prv->exifExposureTime = t.numerator > 0 && t.denominator > 0
                                    ? static_cast<int32_t>(static_cast<unsigned>(t.numerator) /
                                                           static_cast<unsigned>(t.denominator))
                                    : 0;
        // Membership in the list decides, so 16 gives 0 and 25 gives 1.
        prv->exifFlashFired = std::find(std::begin(kFlashFired), std::end(kFlashFired),
                                        exif.flash) != std::end(kFlashFired)
                                  ? 1
                                  : 0;
    } else {
        prv->exifWhiteBalance = 0;
        prv->exifExposureMode = 0;
        prv->exifFlashFired = 0;
        prv->exifExposureTime = 0;
        // The confidence is passed on even when it is too low and the scene falls back to 0.
        prv->sceneConfidence = scene.confidence;
        prv->sceneId = scene.confidence >= kLowestConfidence ? scene.sceneId : 0;
    }
    // This comes last so that it wins over both branches. A negative setting means no manual
    // choice; the confidence stays as the branch above set it.
    if (prv->classifiedSceneSetting >= 0) {
        prv->sceneId = Mapped(prv->classifiedSceneSetting);
    }
}

void CIB_FinalSCT(CIBParamPrv* /*prv*/) {}

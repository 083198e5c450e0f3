// The operations that the stage mains dispatch to, one entry per call site.
#include "CIBStageOperations.h"

#include "Function/AutoRevivo/CIB_AutoRevivo_Correction.h"
#include "Function/CIBAdjustImage.h"
#include "Function/CIBBackLight.h"
#include "Function/CIBCorrectionImage.h"
#include "Function/CIBFaceSharpness.h"
#include "Function/CIBManualCorrection.h"
#include "Function/CIBRGBFineTune.h"
#include "Function/CIBSmartSkin.h"
#include "Function/Effect/CIBBackgroundBlur.h"
#include "Function/Effect/CIBFishEye.h"
#include "Function/Effect/CIBMiniature.h"
#include "Function/Effect/CIBPinhole.h"
#include "Function/Effect/CIBSoftFocus.h"
#include "Function/IBPassThrough.h"
#include "Function/IB_Monotone_Conversion.h"
#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeCorrectManual.h"
#include "Function/Sensing/CIBSensingBlurDetection.h"
#include "Function/Sensing/IBSensingMain.h"

namespace {

using Image = CIBImageRAW8_8;

// The effect objects live for one call, as the stage mains use them.
void Miniature(Image* src, Image* dst, int bandY, int level, int mode) {
    CIBMiniature().miniature(src, dst, bandY, level, mode);
}

void SoftFocus(Image* src, Image* dst, int level) {
    CIBSoftFocus().softFocus(src, dst, level);
}

void BackgroundBlur(Image* src, Image* dst, int level, CIBImageY8& mask) {
    CIBBackgroundBlur().backgroundBlur(src, dst, level, mask);
}

// Unlike the other effects, this one takes a caller-supplied work image by reference, so the
// caller has to keep that image alive for the whole call.
void Pinhole(Image* src, Image* dst, int level, Image& work) {
    CIBPinhole().pinholeFAST(src, dst, level, work);
}

void FishEye(Image* src, Image* dst, int level, CIBPoint& centre) {
    CIBFishEye().fishEye(src, dst, level, centre);
}

// The four colour amounts are neighbouring ints in the order cyan, magenta, yellow, density.
// Swapping two of them still compiles, so keep this order the same here, in the table's signature
// and at the call site.
void ManualCMYD(Image* src, Image* dst, int c, int m, int y, int d, int method, bool autoFix) {
    CIBManualCorrection().ManualCMYDAdjust(src, dst, c, m, y, d, method, autoFix);
}

// Calls CIBGetAverageLuminance with a face list, while the next wrapper calls it with a single
// region. Separate names give each form its own table entry, so that a test can replace one
// without the other.
void AverageLuminance(Image* image, CIBFaceArray* faces, int& average, int& faceAverage) {
    CIBBackLight::CIBGetAverageLuminance(image, faces, average, faceAverage);
}

void AverageLuminanceRegion(Image* image, CIBFacePosition* region, int& average, int& regionAv) {
    CIBBackLight::CIBGetAverageLuminance(image, region, average, regionAv);
}

void MakeUnSharpMask(Image* image, const CIBFaceArray* faces, int level, UsmTable& table) {
    CIBFaceSharpness::CIBMakeUnSharpMask(image, faces, level, table);
}

void MakeUnSharpMaskRegion(Image* image, const CIBQuadrangle* region, int target, int level,
                           UsmTable& table) {
    // The table carries the target as a plain int because its header does not declare
    // CIBUSMTARGET. The cast checks no range, so callers must pass the value of a real enumerator.
    CIBFaceSharpness::CIBMakeUnSharpMask(image, region, static_cast<CIBUSMTARGET>(target), level,
                                         table);
}

void SmartSkin(Image* src, Image* dst, const CIBFaceArray* faces, int level) {
    CIBSmartSkin::SmartSkin(src, dst, faces, level);
}

// The one-face form of SmartSkin: the pointer is to a single CIBFacePosition, not to a list as in
// the wrapper above.
void SmartSkinFace(Image* src, Image* dst, const CIBFacePosition* face, int level) {
    CIBSmartSkin::SmartSkin(src, dst, face, level);
}

// Designated initialisers must follow the order in which the header declares the fields. An entry
// left out would compile as a null pointer and fail only when a stage calls it, so a new operation
// needs its field and its line here together.
const CIBStageOperations kDefault = {
    .sceneAnalysis = IB_SensingMain_SceneAnalysis,
    .sceneClassification = IB_SensingMain_SceneClassification,
    .sensing = IB_SensingMain_Sensing,
    .redEyeAutoDetect = CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect,
    .averageLuminance = AverageLuminance,
    .averageLuminanceRegion = AverageLuminanceRegion,
    .faceBlurDetection = CIBSensingBlurDetection::FaceBlurDetection,
    .makeParam = IB_SensingMain_MakeParam,
    .makeMask = IB_SensingMain_MakeMask,
    .makeUnSharpMask = MakeUnSharpMask,
    .makeUnSharpMaskRegion = MakeUnSharpMaskRegion,
    .makeLookUpTable = CIBAdjustImage::MakeLookUpTable,
    .makeBLCGammaCurve = CIBBackLight::CIBMakeBLCGammaCurve,
    .autoRevivoCorrection = CIB_AutoRevivo_Correction,
    .redEyeAutoCorrect = CIBRedEyeCorrectAuto::CIBRedEyeAutoCorrect,
    .correctBackLight = CIBBackLight::CIBCorrectBackLight,
    .manualRedEye = CIBRedEyeCorrectManual::CIB_ManualCorrectRedEyeRect,
    .smartSkin = SmartSkin,
    .smartSkinFace = SmartSkinFace,
    .faceSharpnessCorrect = CIBFaceSharpness::CIBFaceSharpnessCorrect,
    .dustEraser = CIBCorrectionImage::DustEraser,
    .shadeOff = CIBAdjustImage::ShadeOff,
    .sharpness = CIBAdjustImage::Sharpness,
    .monotone = IB_Monotone_Conversion,
    .miniature = Miniature,
    .softFocus = SoftFocus,
    .backgroundBlur = BackgroundBlur,
    .pinhole = Pinhole,
    .fishEye = FishEye,
    .adjustImage = CIBAdjustImage::AdjustImage,
    .makeRGBToneTBL = CIBRGBFineTune::makeRGBToneTBL,
    .adjustRGBFineTune = CIBRGBFineTune::adjustRGBFineTune,
    .manualCMYD = ManualCMYD,
    .removeGroundwork = CIBAdjustImage::RemoveGroundwork,
};

// Shared by the whole process and read without a lock, so switch tables only while no stage is
// running. It starts at the default table and is never null.
const CIBStageOperations* g_current = &kDefault;

}  // namespace

// A test can copy this table, replace a few entries and install the copy, leaving the other
// operations real.
const CIBStageOperations& CIBStageOperations::Default() {
    return kDefault;
}

// CIB_CorrectionMainAdjustFast takes this reference once at its start, so a later Install affects
// the next run and not the one under way.
const CIBStageOperations& CIBStageOperations::Current() {
    return *g_current;
}

// Keeps only the address and copies nothing. Mapping null to the default is what lets Current
// dereference without a test.
void CIBStageOperations::Install(const CIBStageOperations* table) {
    g_current = table != nullptr ? table : &kDefault;
}

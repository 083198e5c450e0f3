// The parameter-making stage main.
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "CIBStageOperations.h"

namespace {

// Builds the tables, curves and masks that the correction and adjustment steps apply later, and
// stores them in CIBParamPrv. Each bit of word selects one product, and most also need their job's
// data or a counting automatic fix. The back-light curves start from luminances measured by
// CIB_SensingMain, so sensing has to come first.
enum : int {
    kAutoFixLut = 0x001,
    kFaceSharpnessMask = 0x008,
    kBackLightCurve = 0x020,
    kManualBackLightCurve = 0x040,
    kBrightnessCurve = 0x080,
    kContrastCurve = 0x100,
    kDrcMask = 0x200,
};

int LevelIfData(CIBParamPrv* prv, int jobId) {
    return prv->JobGetData(jobId) != nullptr ? prv->JobGetLevel(jobId) : 0;
}

}  // namespace

void CIB_MakeParamMain(CIBImageRAW8_8* image, CIBParamPrvImage* images, CIBParam* param, int word) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    if (images == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBStageOperations& ops = CIBStageOperations::Current();
    const bool autoFix = IB_AutoFixCounts(prv);

    if ((word & kAutoFixLut) != 0 && autoFix) {
        int gamut;
        // Only sRGB and Adobe RGB have a gamut index. Any other bound colour space throws before
        // either table has been touched.
        if (prv->boundColorSpace == CIBImageBase::CS_SRGB) {
            gamut = 0;
        } else if (prv->boundColorSpace == CIBImageBase::CS_ADOBE_RGB) {
            gamut = 1;
        } else {
            throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
        }
        prv->lutA.SetColorSpace(gamut);
        prv->lutB.SetColorSpace(gamut);
        ops.makeParam(&images->faceImage, &images->faceImageYCC, prv);
    }
    // The weight is read after makeParam has had prv. At weight 0 CIB_AutoRevivo_Correction
    // applies lutA alone and needs no mask.
    if ((word & kDrcMask) != 0 && autoFix && prv->drcWeight != 0) {
        ops.makeMask(&images->luminanceImage, &prv->drcMask, prv);
    }
    if ((word & kFaceSharpnessMask) != 0) {
        CIBFaceArray mapped;
        prv->positionTransducer.transToTempImageSize(prv->faces, mapped);
        if (prv->JobGetData(12) != nullptr) {
            ops.makeUnSharpMask(image, &mapped, prv->JobGetLevel(12), prv->usmTable);
        }
    }
    // Brightness and contrast share one curve, so either bit rebuilds it from both levels. With
    // data only for job 6 at level 3, the call gets 3 and 0.
    if ((word & (kBrightnessCurve | kContrastCurve)) != 0) {
        ops.makeLookUpTable(LevelIfData(prv, 6), LevelIfData(prv, 7), prv->adjustCurve);
    }
    if ((word & kBackLightCurve) != 0 && prv->JobGetData(14) != nullptr) {
        ops.makeBLCGammaCurve(prv->averageLuminance, prv->faceLuminance, &prv->backLightCurve,
                              prv->JobGetLevel(14));
    }
    // Uses the luminance of the user's region where the automatic curve above uses that of the
    // faces.
    if ((word & kManualBackLightCurve) != 0 && prv->JobGetData(15) != nullptr) {
        ops.makeBLCGammaCurve(prv->averageLuminance, prv->regionLuminance,
                              &prv->manualBackLightCurve, prv->JobGetLevel(15));
    }
}

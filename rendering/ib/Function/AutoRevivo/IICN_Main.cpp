// The noise reduction's sensing and mask making.
#include <algorithm>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/IICN.h"
#include "Function/IBPassThrough.h"
#include "Function/IBToneUtil.h"

namespace {

bool HasEntry(CIBParamPrv* prv, int job) {
    return prv->JobGetData(job) != nullptr;
}

bool HasPixels(CIBImageY8& mask) {
    return mask.GetImagePtr() != nullptr && mask.GetWidth() > 0 && mask.GetHeight() > 0;
}

}  // namespace

// The mask gets the size of the flatness image, and prv->noiseMaskArg keeps the geometry of this
// run.
void IICN_Flat_MakeMask(CIBImageY8* flat, CIBImageY8* mask, CIBParamPrv* prv) {
    if (flat == nullptr || mask == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IICC_DRC_MakeMaskOf(flat, mask, &prv->noiseMaskArg);
}

void IICN_Sensing(CIBImageY8* grey, CIBImageY8* mask, CIBParamPrv* prv) {
    CIBImageY8 flat;
    IICN_JudgeArea_Flat(grey, &flat);
    IICN_Flat_MakeMask(&flat, mask, prv);
}

void IB_SensingMain_NR(CIBImageY8* grey, CIBImageY8* mask, CIBParamPrv* prv) {
    if (grey == nullptr || mask == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        // Checked inside the try, so a small image takes the same path as a failure during
        // sensing.
        if (std::min(grey->GetWidth(), grey->GetHeight()) < 32) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        mask->Create(grey->GetWidth(), grey->GetHeight());
        IICN_Sensing(grey, mask, prv);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
        // An empty mask is the sign of failure that HasPixels detects later, so IICN_Init refuses
        // the run instead of filtering with a half-made mask.
        mask->Delete();
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void IICN_Init(CIBParamPrv* prv) {
    // In this case IICN_Main only passes the picture through, so no masks are needed.
    if (HasEntry(prv, 1) && !HasEntry(prv, 18) && prv->drcWeight == 0) return;
    if (!HasPixels(prv->drcMask) || !HasPixels(prv->noiseMask)) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
}

// Job 18 takes precedence over job 1 and supplies its own level; job 1 alone runs at level 1 with
// the stored strength.
void IICN_Main(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv) {
    IB_RequireImages(src, dst);
    stIICN_PARAM param{};
    if (HasEntry(prv, 18)) {
        param.level = prv->JobGetLevel(18);
        IB_RequireLevel(param.level, 1, 10);
        // Far above 120, so StrengthShare returns 1 and the full strength applies.
        param.strength = 65025.0;
    } else {
        if (!HasEntry(prv, 1)) throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        param.level = 1;
        param.strength = prv->noiseStrength;
        if (prv->drcWeight == 0) {
            IB_PassThrough(src, dst);
            return;
        }
    }
    // The blend expects the box mean in dst and the unfiltered picture in src, so the averaging
    // comes first. The swap then works on the blended result in dst.
    IICN_Filter_AveALL(src, dst, param.level);
    IICN_GetParam_Ave(&param);
    IICN_Filter_Mask(src, dst, &prv->drcMask, &prv->noiseMask, &param);
    IICN_GetParam_SimpleDNR(&param);
    IICN_Filter_SimpleDNR(dst, &prv->drcMask, &prv->noiseMask, &param, IICN_Rand.data(),
                          kIICN_RandCount);
}

void IB_CorrectionMain_NR(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv) {
    IB_RequireImages(src, dst);
    if (prv == nullptr) throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    // The entry is tested before its level is read; a missing job counts as level 0, which returns
    // with dst untouched.
    const int level = HasEntry(prv, 18) ? prv->JobGetLevel(18) : 0;
    if (level == 0) return;
    IB_RunCorrection(src, dst, [&] {
        // Called inside the lambda, so missing masks take the same failure path as an error in the
        // filters.
        IICN_Init(prv);
        IICN_Main(src, dst, prv);
    });
}

// Automatic red-eye detection and correction.
#include "Function/RedEye/CIBRedEyeCorrectAuto.h"

#include <algorithm>
#include <memory>

#include "Function/IBPassThrough.h"
#include "Function/RedEye/CIBRedEyeCorrect.h"
#include "Function/RedEye/CIBRedEyeParam.h"

namespace {

// The detection's scratch: candidate list, feature buffer and bi-level map, released on every
// way out.
struct DetectScratch {
    CIBClassArray<CIBRect, 256> candidates;
    CIBImageY8 map;
    struct Free {
        void operator()(tagFEATUREVALUE* p) const { IBFree(p); }
    };
    std::unique_ptr<tagFEATUREVALUE, Free> features;
};

void EmptyList(CIBClassArray<CIBRect, 256>* rects) {
    rects->Create(0);
}

}  // namespace

void CIBRedEyeCorrectAuto::CIBMakeRedEyeParam(CIBRedEyeParam* param, bool forAutoFix) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (forAutoFix) {
        param->IBSubRedEyeGetDefaultParamsforAIF();
    } else {
        param->IBSubRedEyeGetDefaultParams();
    }
}

void CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(CIBImagesRAW8_0* image, RectArray* rects, int& count,
                                               const CIBFaceArray* faces, CIBRedEyeParam* param,
                                               bool forAutoFix) {
    if (image == nullptr || rects == nullptr || faces == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBMakeRedEyeParam(param, forAutoFix);
    count = 0;
    // Below 8 pixels a side neither the bi-level window nor a ring fits: nothing is found.
    if (std::min(image->GetWidth(), image->GetHeight()) < 8) {
        return;
    }
    try {
        DetectScratch s;
        s.candidates.Create(kMaxRects);
        s.features.reset(
            static_cast<tagFEATUREVALUE*>(IBAlloc(sizeof(tagFEATUREVALUE) * kMaxRects)));
        s.map.Create(image->GetWidth(), image->GetHeight());
        int found = 0;
        RedEyePrv_AdaptBiLevelConv(image, &s.map);
        RedEyePrv_BorderFollowing(param, &s.map, &s.candidates, found);
        RedEyePrv_FeatureJudgement(image, &s.map, param, &s.candidates, found);
        if (forAutoFix && found != 0) {
            RedEyePrv_SetFeatureValue(image, &s.map, param, &s.candidates, found, s.features.get());
            RedEyePrv_EvaluatePair(&s.candidates, found, s.features.get(), param);
        }
        for (int i = 0; i < found; ++i) {
            rects->InsertAt(rects->GetCount(), s.candidates.ElementAt(i));
        }
        count = found;
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) {
            throw;
        }
        EmptyList(rects);
        count = 0;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBRedEyeCorrectAuto::CIBRedEyeAutoCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                RectArray* rects, int count, CIBRedEyeParam* param,
                                                int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 3);
    if (count < 0 || count > kMaxRects || rects == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBRedEyeCorrect::SetLevelStrengths(param, level);
    // The correction writes only the pixels it changes: a separate destination starts as the
    // source.
    IB_PassThrough(src, dst);
    const int width = src->GetWidth();
    const int height = src->GetHeight();
    try {
        for (int i = 0; i < count && i < rects->GetCount(); ++i) {
            const CIBRect r = rects->ElementAt(i);
            if (r.x1 < 0 || r.x1 >= r.x2 || r.x2 > width || r.y1 < 0 || r.y1 >= r.y2 ||
                r.y2 > height) {
                continue;
            }
            try {
                CIBRedEyeCorrect::RedEyePrv_CorrectOneRedEye(src, dst, &r, param);
            } catch (const CIBException& e) {
                // A rectangle with nothing to correct leaves its pixels and the next
                // rectangles are still corrected.
                if (!e.canRecoveryException()) {
                    throw;
                }
            }
        }
    } catch (const CIBException&) {
        throw;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

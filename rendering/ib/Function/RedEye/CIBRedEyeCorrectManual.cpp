// Red-eye correction inside a rectangle the user drew.
#include "Function/RedEye/CIBRedEyeCorrectManual.h"

#include <algorithm>
#include <utility>

#include "Function/IBPassThrough.h"
#include "Function/RedEye/CIBRedEyeCorrect.h"
#include "Function/RedEye/CIBRedEyeParam.h"

namespace {

// Sides in a ratio above 3 are no eye.
bool Elongated(const CIBRect& r) {
    const int64_t w = r.x2 - r.x1;
    const int64_t h = r.y2 - r.y1;
    return 3 * h < w || 3 * w < h;
}

}  // namespace

void CIBRedEyeCorrectManual::CIB_ManualCorrectRedEyeRect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                         CIBRect* rect, int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 3);
    if (rect == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBRect r = *rect;
    if (r.x2 < r.x1) std::swap(r.x1, r.x2);
    if (r.y2 < r.y1) std::swap(r.y1, r.y2);
    if (r.x1 < 0 || r.y1 < 0 || r.x2 > src->GetWidth() || r.y2 > src->GetHeight() || r.x2 == r.x1 ||
        r.y2 == r.y1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // The correction writes only the pixels it changes: a separate destination starts as the
    // source.
    IB_PassThrough(src, dst);
    if (Elongated(r)) {
        return;
    }
    CIBRedEyeParam param;
    param.IBSubRedEyeGetDefaultParams();
    CIBRedEyeCorrect::SetLevelStrengths(&param, level);
    try {
        IB_RunRecoverable(src, dst, [&] { CIBSubRedEyeManualCorrect(src, dst, &r, &param); });
    } catch (const CIBException&) {
        throw;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBRedEyeCorrectManual::CIBSubRedEyeManualCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                       const CIBRect* rect,
                                                       const CIBRedEyeParam* param) {
    IB_RequireImages(src, dst);
    if (rect == nullptr || param == nullptr || std::min(src->GetWidth(), src->GetHeight()) < 8) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBRect& r = *rect;
    if (r.x1 < 0 || r.y1 < 0 || r.x2 > src->GetWidth() || r.y2 > src->GetHeight() || r.x2 < r.x1 ||
        r.y2 < r.y1 || Elongated(r)) {
        return;
    }
    CIBRedEyeCorrect::RedEyePrv_CorrectOneRedEye(src, dst, &r, param);
}

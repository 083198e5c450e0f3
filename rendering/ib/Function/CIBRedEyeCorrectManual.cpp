/*
 * Checks a drawn rectangle against the source and hands both images to IB_PassThrough.
 */
#include "Function/CIBRedEyeCorrectManual.h"

#include <utility>

#include "Function/IBPassThrough.h"

void CIBRedEyeCorrectManual::CIB_ManualCorrectRedEyeRect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                         CIBRect* rect, int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 3);
    if (rect == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // Swapping on a copy spares the caller's rectangle. It must precede the bounds test, which
    // checks one side per corner.
    CIBRect r = *rect;
    if (r.x2 < r.x1) std::swap(r.x1, r.x2);
    if (r.y2 < r.y1) std::swap(r.y1, r.y2);
    if (r.x1 < 0 || r.y1 < 0 || r.x2 > src->GetWidth() || r.y2 > src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

#include "Function/CIBCorrectionImage.h"

#include <algorithm>

#include "Function/IBPassThrough.h"

void CIBCorrectionImage::DustEraser(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBCircle* circle) {
    IB_RequireImages(src, dst);
    if (circle == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int64_t x = circle->x, y = circle->y, r = circle->r;
    if (r < 1 || r > std::min(w, h) || x - r < 0 || y - r < 0 || x + r > w || y + r > h) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

#include "Function/Effect/CIBBackgroundBlur.h"

#include "Function/IBPassThrough.h"

void CIBBackgroundBlur::backgroundBlur(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                                       CIBImageY8& mask) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    if (mask.GetImagePtr() == nullptr || mask.GetWidth() <= 0 || mask.GetHeight() <= 0) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

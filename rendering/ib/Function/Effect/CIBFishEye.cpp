#include "Function/Effect/CIBFishEye.h"

#include "Function/IBPassThrough.h"

void CIBFishEye::fishEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBPoint& centre) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 3);
    if (centre.x < 0 || centre.y < 0 || centre.x >= src->GetWidth() ||
        centre.y >= src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

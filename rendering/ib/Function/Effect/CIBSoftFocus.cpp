#include "Function/Effect/CIBSoftFocus.h"

#include "Function/IBPassThrough.h"

void CIBSoftFocus::softFocus(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_PassThrough(src, dst);
}

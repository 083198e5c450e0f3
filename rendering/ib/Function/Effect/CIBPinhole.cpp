#include "Function/Effect/CIBPinhole.h"

#include "Function/IBPassThrough.h"

void CIBPinhole::pinholeFAST(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                             CIBImageRAW8_8& /*work*/) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_PassThrough(src, dst);
}

#include "Function/IB_Monotone_Conversion.h"

#include "Function/IBPassThrough.h"

void IB_Monotone_Conversion(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int /*angle*/) {
    IB_RequireImages(src, dst);
    IB_PassThrough(src, dst);
}

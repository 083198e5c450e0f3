#include "Function/CIBManualCorrection.h"

#include <initializer_list>

#include "Function/IBPassThrough.h"

void CIBManualCorrection::ManualCMYDAdjust(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int cyan,
                                           int magenta, int yellow, int density, int method,
                                           bool /*autoFix*/) {
    IB_RequireImages(src, dst);
    for (int v : {cyan, magenta, yellow, density}) {
        IB_RequireLevel(v, -300, 300);
    }
    IB_RequireLevel(method, 0, 1);
    IB_PassThrough(src, dst);
}

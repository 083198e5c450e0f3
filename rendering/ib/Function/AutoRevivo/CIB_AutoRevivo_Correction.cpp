#include "Function/AutoRevivo/CIB_AutoRevivo_Correction.h"

#include "CIBParamPrv.h"
#include "Function/IBPassThrough.h"

void CIB_AutoRevivo_Correction(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv) {
    IB_RequireImages(src, dst);
    if (prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunRecoverable(src, dst, [&] {
        if (!prv->lutA.IsFilled()) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        IB_PassThrough(src, dst);
    });
}

#include "Function/Sensing/IBSensingMain.h"

void IB_SensingMain_MakeMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv) {
    if (luminance == nullptr || mask == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

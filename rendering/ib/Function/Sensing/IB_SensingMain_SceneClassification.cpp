#include "Function/Sensing/IBSensingMain.h"

void IB_SensingMain_SceneClassification(CIBParamPrv* prv) {
    if (prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

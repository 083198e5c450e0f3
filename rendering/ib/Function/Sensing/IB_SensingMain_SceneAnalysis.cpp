#include "Function/Sensing/IBSensingMain.h"

void IB_SensingMain_SceneAnalysis(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv,
                                  CIBFaceArray& /*faces*/) {
    if (face == nullptr || ycc == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

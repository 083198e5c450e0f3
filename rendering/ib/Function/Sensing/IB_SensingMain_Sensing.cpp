#include "Function/Sensing/IBSensingMain.h"

void IB_SensingMain_Sensing(CIBImagesRAW8_0* /*face*/, CIBImageYCC24* /*ycc*/,
                            CIBParamPrv* /*prv*/) {}

#include "Function/Sensing/IBSensingMain.h"

void IB_SensingMain_MakeParam(CIBImagesRAW8_0* /*face*/, CIBImageYCC24* /*ycc*/,
                              CIBParamPrv* /*prv*/) {
    // No parameter making yet: the fix's tables stay unmade, so its correction passes the
    // image through.
}

#include "Function/Sensing/CIBSensingBlurDetection.h"

void CIBSensingBlurDetection::FaceBlurDetection(CIBImagesRAW8_0* /*image*/, CIBFaceArray* /*faces*/,
                                                CIBParamPrv* /*prv*/) {
    // No sharpness measure yet: the scores stay as they are.
}

// The score a detected face needs to be kept by the sensing stage; hosts may change it.
#include "Function/Sensing/RVVFaceDetectScoreTh.h"

int32_t RVV_FaceDetectScoreTh = 30;

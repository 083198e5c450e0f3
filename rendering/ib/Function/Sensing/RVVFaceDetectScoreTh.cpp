#include "Function/Sensing/RVVFaceDetectScoreTh.h"

int32_t RVV_FaceDetectScoreTh = 30;

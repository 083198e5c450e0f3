#include "Function/Sensing/FaceDetectScoreTh.h"

int32_t FID_FaceDetectScoreTh = 30;

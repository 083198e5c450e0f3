// The score scale of the face detector and the default threshold of the face queries.
#include "Function/Sensing/FaceDetectScoreTh.h"

int32_t FID_FaceDetectScoreTh = 30;

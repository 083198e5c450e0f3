// The score a detected face needs to be kept by the sensing stage; hosts may change it.
#pragma once

#include <cstdint>

#include "IBExport.h"

// The score a detected face needs to be kept by the sensing stage; hosts may change it.
extern CIB_EXPORT int32_t RVV_FaceDetectScoreTh;

// The score scale of the face detector and the default threshold of the face queries.
#pragma once

#include <cstdint>

#include "IBExport.h"

// The score scale of the face detector and the default threshold of the face queries: a face
// counts when its score is at least this value. Hosts may change it; the detector reads it at
// every call.
extern CIB_EXPORT int32_t FID_FaceDetectScoreTh;

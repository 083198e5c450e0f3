#pragma once

#include <cstdint>

#include "Image/CIBFaceArray.h"
#include "Image/CIBImageClasses.h"

// The option record of the face detector and the call that runs it.
class CIBFaceDetectFaceAttribute {
public:
    enum Mode : int32_t { kNoMode = -1, kNormalMode = 0, kSpeedMode = 1, kFullSpeedMode = 2 };

    CIBFaceDetectFaceAttribute() = default;
    ~CIBFaceDetectFaceAttribute() = default;

    // Sets the options from the image's size and the mode ("normalMode", "speedMode",
    // "fullSpeedMode") and answers true; another mode changes nothing and answers false.
    bool setZOMOption(CIBImagesDIB8_0* image, const char* mode);
    // Runs the detector and appends one record per face, ordered by score (highest first), then
    // eye distance (largest first), then centre x and y (smallest first). Scores are brought to
    // the engine's scale (FID_FaceDetectScoreTh at 607.843137254902 raw). A detector failure
    // appends nothing.
    void ZOM_detectFace(CIBImagesDIB8_0* image, CIBFaceAttributeArray* faces);

    Mode mode = kNoMode;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
};

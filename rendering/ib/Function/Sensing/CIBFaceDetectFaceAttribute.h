// The bridge to the face-detection framework and its detection modes.
#pragma once

#include <cstdint>

#include "Function/Sensing/IBFaceDetector.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBImageClasses.h"

// A detection mode by name.
struct ZOM_DetectCommandEntry {
    const char* name;
    int32_t mode;
};
// "normalMode" 0, "speedMode" 1, "fullSpeedMode" 2.
extern const ZOM_DetectCommandEntry ZOM_detectCommand[3];

// The bridge to the face-detection framework. The object is the framework's option record.
class CIBFaceDetectFaceAttribute : public FD_OPTION {
public:
    // Takes the installed framework's default options.
    CIBFaceDetectFaceAttribute();
    ~CIBFaceDetectFaceAttribute() = default;

    // Sets the options from the image's size and the mode ("normalMode", "speedMode",
    // "fullSpeedMode", exactly so) and answers true. An unknown mode prints "faceMode_error" on
    // standard output; it, and an image with a side of 0 or above 65535, change nothing and
    // answer false.
    bool setZOMOption(CIBImagesDIB8_0* image, const char* mode);
    // Runs the framework on the image and appends one record per face, ordered by score
    // (highest first), then doubled eye distance (largest first), then centre x and y (smallest
    // first), with scores on the engine's scale (FID_FaceDetectScoreTh at 607.843137254902 of
    // the record's 0..1000 scale). A framework failure, and an image with a side of 0 or above
    // 65535, append nothing.
    void ZOM_detectFace(CIBImagesDIB8_0* image, CIBFaceAttributeArray* faces);
};
static_assert(sizeof(CIBFaceDetectFaceAttribute) == sizeof(FD_OPTION));

// The centre of the box a point group spans, rounded up: ((max + min + 1) >> 1) per axis.
CIBPoint PALFDCalcCenterPoint(const FD_POS group[4]);
// The mean of the box extremes of the two eye groups and the mouth group:
// (sum of (max + min) + 3) / 6 per axis, in signed integer division.
CIBPoint PALFDCalcFaceCenter(FD_FACEINFO face);
// True when a comes before b in the bridge's order of faces.
bool PALFaceAttributeComp(const CIBFaceAttribute& a, const CIBFaceAttribute& b);
// max + min of four values.
int32_t PALFDCalcMinAddMax(int32_t a, int32_t b, int32_t c, int32_t d);
// True when every point of every face's first point group lies inside width x height.
bool PALFDCheckFaceDetectResult(const FD_DETECTRESULT* result, int width, int height);
bool PALFDCheckFaceDetectResultPerFace(const FD_FACEINFO* face, int width, int height);

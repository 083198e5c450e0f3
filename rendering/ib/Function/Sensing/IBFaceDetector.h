#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBImageClasses.h"

// The outside face detector, behind the one call the engine makes of it. A detector appends one
// record per face found on the bottom-up B,G,R image, in image coordinates, with its own raw
// score; it throws CIBException(16) when it fails.
class IBFaceDetector {
public:
    virtual ~IBFaceDetector() = default;
    virtual void Detect(const CIBImagesDIB8_0& image, CIBFaceAttributeArray& faces) = 0;
};

// The detector in use: the one installed, else a detector that finds no face.
IBFaceDetector& IB_GetFaceDetector();
// Installs a detector (which must outlive its use); null restores the default.
void IB_SetFaceDetector(IBFaceDetector* detector);

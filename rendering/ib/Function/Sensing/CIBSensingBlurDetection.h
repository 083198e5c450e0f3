// How sharp each detected face is, for the layout.
#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBImageClasses.h"

class CIBParamPrv;

// How sharp each detected face is, for the layout.
class CIBSensingBlurDetection {
public:
    // With faces (red-eye image coordinates), replaces the block's face blur scores with one
    // score per face; without a face it does nothing.
    static void FaceBlurDetection(CIBImagesRAW8_0* image, CIBFaceArray* faces, CIBParamPrv* prv);
};

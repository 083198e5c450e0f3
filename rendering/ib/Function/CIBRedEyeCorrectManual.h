#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Red-eye correction inside a rectangle the user drew.
class CIBRedEyeCorrectManual {
public:
    // Level 1 to 3. The rectangle is normalised; one reaching outside the image is code 3; one
    // more than three times as wide as high, or as high as wide, is ignored.
    static void CIB_ManualCorrectRedEyeRect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBRect* rect,
                                            int level);
};

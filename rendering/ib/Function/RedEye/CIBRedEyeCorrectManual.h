// Red-eye correction inside a rectangle the user drew.
#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

class CIBRedEyeParam;

// Red-eye correction inside a rectangle the user drew.
class CIBRedEyeCorrectManual {
public:
    // Level 1 to 3. The rectangle is normalised; one reaching outside the image or empty is
    // code 3; one more than three times as wide as high, or as high as wide, is ignored.
    static void CIB_ManualCorrectRedEyeRect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBRect* rect,
                                            int level);
    // Corrects the rectangle with the given record; an image shorter than 8 pixels a side is
    // code 3, a rectangle outside the image, inverted or of sides in a ratio above 3 is left.
    static void CIBSubRedEyeManualCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                          const CIBRect* rect, const CIBRedEyeParam* param);
};

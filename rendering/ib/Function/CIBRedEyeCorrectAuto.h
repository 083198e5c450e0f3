#pragma once

#include "Image/CIBClassArray.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

class CIBRedEyeParam;

// Automatic red-eye detection and correction.
class CIBRedEyeCorrectAuto {
public:
    static constexpr int kMaxRects = 5000;

    // Finds red eyes on the red-eye image and appends their rectangles (red-eye image
    // coordinates) to the list, setting count to their number. A null argument is code 3.
    static void CIBRedEyeAutoDetect(CIBImagesRAW8_0* image, CIBClassArray<CIBRect, 256>* rects,
                                    int& count, const CIBFaceArray* faces, CIBRedEyeParam* param,
                                    bool forAutoFix);
    // Corrects the first count rectangles (destination coordinates) at level 1 to 3; a count
    // above 5000 or another level is code 3.
    static void CIBRedEyeAutoCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                     CIBClassArray<CIBRect, 256>* rects, int count,
                                     CIBRedEyeParam* param, int level);
};

#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Skin smoothing inside faces.
class CIBSmartSkin {
public:
    // Level 0 to 10, else code 3.
    static void SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFaceArray* faces,
                          int level);
    // One face, which must be valid for the source's size (else code 3); level 0 to 10.
    static void SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFacePosition* face,
                          int level);
};

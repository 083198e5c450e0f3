#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The fish-eye effect: the picture bulged around a centre.
class CIBFishEye {
public:
    CIBFishEye() = default;
    ~CIBFishEye() = default;

    // Level 1 to 3 and a centre inside the source, else code 3.
    void fishEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBPoint& centre);
};

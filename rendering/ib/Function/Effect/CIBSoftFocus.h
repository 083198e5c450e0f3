#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The soft-focus effect: the picture blended with a blurred copy of itself.
class CIBSoftFocus {
public:
    CIBSoftFocus() = default;
    ~CIBSoftFocus() = default;

    // Level 1 to 10, else code 3.
    void softFocus(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level);
};

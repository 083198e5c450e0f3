#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The background-blur effect: everything outside the object mask blurred.
class CIBBackgroundBlur {
public:
    CIBBackgroundBlur() = default;
    ~CIBBackgroundBlur() = default;

    // Level 1 to 10 and a non-empty mask of any size, else code 3.
    void backgroundBlur(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBImageY8& mask);
};

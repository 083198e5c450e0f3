#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// The pinhole effect: a dark, soft vignette.
class CIBPinhole {
public:
    CIBPinhole() = default;
    ~CIBPinhole() = default;

    // Level 1 to 10, else code 3. The work image holds a copy of the picture on entry.
    void pinholeFAST(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBImageRAW8_8& work);
};

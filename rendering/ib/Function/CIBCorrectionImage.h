#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Dust removal.
class CIBCorrectionImage {
public:
    // The circle must lie inside the image with a radius of 1 to min(width, height), else
    // code 3; the disc is replaced by its surrounding ring's mean.
    static void DustEraser(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBCircle* circle);
};

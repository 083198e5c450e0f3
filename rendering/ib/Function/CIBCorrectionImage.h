// Dust removal inside a circle.
#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Dust removal.
class CIBCorrectionImage {
public:
    // The circle must lie inside the image with a radius of 1 to min(width, height), else
    // code 3. Every pixel of the disc is blended between the mean of the pixels on or outside
    // the circle near it and its own value, the more of its own the farther from the centre;
    // only pixels inside the circle are written. A one-pixel circle touching the right or
    // bottom border leaves dst a copy of src.
    static void DustEraser(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBCircle* circle);
};

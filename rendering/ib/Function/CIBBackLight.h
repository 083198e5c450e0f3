#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

template <typename T, int GrowBy>
class CIBArray;

// Backlight correction: a gamma curve on the luminance, made from the luminance of the whole
// image and of the faces (or of one region).
class CIBBackLight {
public:
    // Whole-image and face averages on the 8.8 scale; both -1 when there is no valid face.
    static void CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFaceArray* faces, int& average,
                                       int& faceAverage);
    // The same for one region; a region spanning one pixel or less in x or y is code 3.
    static void CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFacePosition* region, int& average,
                                       int& regionAverage);
    // Level 1 to 10, else code 3.
    static void CIBMakeBLCGammaCurve(int average, int faceAverage,
                                     CIBArray<unsigned short, 256>* curve, int level);
    static void CIBCorrectBackLight(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                    CIBArray<unsigned short, 256>* curve);
};

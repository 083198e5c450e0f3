#pragma once

#include "Image/CIBImageClasses.h"

struct RGBTuneParam;

// Per-channel tone curves of the RGB fine tune.
class CIBRGBFineTune {
public:
    // Checks the values (brightness, contrast and balance -127 .. 127; white, middle and black
    // points 0 .. 255 with black < middle < white; code 3 otherwise) and rebuilds the three
    // tables of 65281 entries.
    static void makeRGBToneTBL(double* tableR, double* tableG, double* tableB, RGBTuneParam* param);
    // A null table is code 16 and the image passes through.
    static void adjustRGBFineTune(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, double* tableR,
                                  double* tableG, double* tableB);
};

#pragma once

#include "Image/CIBImageClasses.h"

// Manual cyan, magenta, yellow and density correction.
class CIBManualCorrection {
public:
    CIBManualCorrection() = default;
    ~CIBManualCorrection() = default;

    // Each value -300 .. 300, method 0 (tables) or 1 (power curves); anything else is code 3.
    void ManualCMYDAdjust(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int cyan, int magenta,
                          int yellow, int density, int method, bool autoFix);
};

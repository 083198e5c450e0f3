// The correction of one red eye, shared by the automatic and the manual entries.
#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

class CIBRedEyeParam;

// The correction of one red eye, shared by the automatic and the manual entries.
class CIBRedEyeCorrect {
public:
    // Darkens and neutralises the red inside the ellipse of correctScale times the rectangle,
    // most at the centre and on the most saturated, darkest pixels. Writes only the corrected
    // pixels of the destination. An ellipse below 2 pixels a side, or one with nothing
    // saturated or bright in it, is code 16.
    static void RedEyePrv_CorrectOneRedEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                           const CIBRect* rect, const CIBRedEyeParam* param);

    // Golden-eye correction of a rectangle the user drew (corners inclusive): darkens and
    // neutralises the red and golden pupil inside the ellipse 1.5 times the rectangle, by each
    // pixel's radius and red share, and paints a catch-light at its centre. Writes only the
    // pixels it changes, as 8-bit values in the 8.8 samples. An ellipse reaching outside the
    // image is code 3, a rectangle whose own ellipse holds no red excess code 16.
    static void RedEyePrv_ManualCorrectGoldenEyeFunc(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                     const CIBRect* rect);

    // The strengths of level 1 to 3 (code 3 for another level).
    static void SetLevelStrengths(CIBRedEyeParam* param, int level);
};

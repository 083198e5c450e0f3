// The colour model of one face's skin, measured around the face's centre.
#pragma once

#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Rotated-hue ranges that count as skin, indexed by saturation 0..255.
extern const int* const g_SkinHSTable_Min;
extern const int* const g_SkinHSTable_Max;

// Colour terms of an 8-bit R, G, B pixel (integer arithmetic): value max(R, G, B), saturation
// (max - min) * 255 / max (0 for grey), and the hue turned by half a circle so that the skin
// hues around red form one unbroken range (grey: 180).
struct IBSkinTerms {
    int rotatedHue;
    int saturation;
    int value;
};
IBSkinTerms IB_SkinTerms(int r, int g, int b);
bool IB_IsSkinColor(const IBSkinTerms& t);

// How one quantity of the skin varies across a face: a plane through the means of the face's
// left/right and top/bottom halves.
struct CFaceColorTerm {
    int baseX;
    int baseY;
    int slopeX;
    int slopeY;
};

// Colour model of one face's skin, measured around the face's centre.
class CFaceColorAverage {
public:
    CFaceColorAverage(CIBImageRAW8_8* image, const CIBFacePosition* face);

    void CalcAverage(CIBImageRAW8_8* image);
    // Whether the pixel is a skin colour close to the model at its position.
    bool IsNearPixel(const CIBImageRAW8_8* image, const CIBPoint& p) const;
    // The model's value of a quantity at (x, y), not limited.
    int ValueAt(const CFaceColorTerm& term, int x, int y) const;

    CFaceColorTerm hue;  // rotated hue
    CFaceColorTerm saturation;
    CFaceColorTerm value;
    CFaceColorTerm red;
    CFaceColorTerm green;
    CFaceColorTerm blue;
    int size;
    int halfSize;
    int centreX;
    int centreY;
};

// Grows the face's skin mask from seed points inside an ellipse fitted to the face and smooths
// it into `mask` (the image's size), raising mask pixels only. With `fillOnly` the smoothed map
// fills only pixels that are 0.
void SetFaceMask(CIBImageRAW8_8* image, const CIBFacePosition* face, const CFaceColorAverage* model,
                 CIBImageY8& mask, bool fillOnly);

// Skin smoothing inside faces.
#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Divisors of the correction's strength for levels 1 to 10.
extern const int g_nSSLevelDivs[10];

// Skin smoothing inside faces: every pixel of a face's skin mask is pulled toward a blend of
// its local mean and the face's modelled skin colour.
class CIBSmartSkin {
public:
    // Level at most 10 and not negative, else code 3 (level 0 is refused by the worker with
    // 3). A recoverable error leaves the destination a copy of the source.
    static void SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFaceArray* faces,
                          int level);
    // One face, which must be valid for the source's size (else code 3).
    static void SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFacePosition* face,
                          int level);
    // Level 1 to 10 and a source with pixels, else code 3.
    static void ManualSmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                const CIBFacePosition* face, int level);
    // Level 1 to 10 and a source with pixels, else code 3; no face is code 16. Faces whose
    // quadrangle is not valid or spans less than 2 pixels both ways are skipped. With several
    // faces each one is modelled on the image corrected for the ones before.
    static void AutoSmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFaceArray* faces,
                              int level);
};

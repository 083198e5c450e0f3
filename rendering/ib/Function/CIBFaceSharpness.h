#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

struct UsmTable;

// What a face-sharpness mask is built over.
enum CIBUSMTARGET : int { CIBUSMTARGET_FACE = 0, CIBUSMTARGET_REGION = 1 };

// Sharpening of faces through an unsharp mask that covers them.
class CIBFaceSharpness {
public:
    // Builds the mask over the image for the valid faces, level 1 to 10 (else code 3). A
    // recoverable error (no usable face) marks the table unusable.
    static void CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBFaceArray* faces, int level,
                                   UsmTable& table);
    // Builds the mask over the bounding box of a quadrangle valid for the image; target 0 or 1,
    // level 1 to 10, else code 3.
    static void CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBQuadrangle* region,
                                   CIBUSMTARGET target, int level, UsmTable& table);
    // Sharpens inside the mask. A missing or unusable table is code 16 (the image passes
    // through); images of different sizes or a mask reaching past the image are code 3.
    static void CIBFaceSharpnessCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, UsmTable* table);
};

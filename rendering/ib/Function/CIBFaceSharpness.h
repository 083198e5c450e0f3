// Sharpening of faces through an unsharp mask over each face, following the local contrast.
#pragma once

#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

struct UsmTable;

// How fast the radius of a one-quadrangle mask grows with the level: 14/9 per step for a face,
// 9/9 for a region.
enum CIBUSMTARGET : int { CIBUSMTARGET_FACE = 0, CIBUSMTARGET_REGION = 1 };

// Sharpening of faces through an unsharp mask whose strength follows an elliptical weight
// mask over each face and the local contrast of each pixel.
class CIBFaceSharpness {
public:
    // Builds an image-sized mask of the valid faces' ellipses, level 1 to 10 (else code 3). No
    // face or only failing faces (code 16 or 14) mark the table not valid; a list of only
    // invalid quadrangles gives a valid, empty mask. The radius is that of the last face.
    static void CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBFaceArray* faces, int level,
                                   UsmTable& table);
    // Builds the mask of one quadrangle valid for the image (level 1 to 10, else code 3), cut
    // to the image. A degenerate quadrangle or a target other than 0 or 1 marks the table not
    // valid.
    static void CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBQuadrangle* region,
                                   CIBUSMTARGET target, int level, UsmTable& table);
    // Sharpens inside the mask. A missing or not valid table is code 16 (the destination
    // becomes a copy of the source); images of different sizes or a mask starting outside the
    // image or ending more than one pixel beyond it are code 3.
    static void CIBFaceSharpnessCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, UsmTable* table);
};

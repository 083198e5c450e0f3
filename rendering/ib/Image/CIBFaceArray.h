// Faces, detected or given by the user.
#pragma once

#include "Image/CIBClassArray.h"
#include "Image/CIBFaceAttribute.h"
#include "Image/CIBGeometry.h"

// Faces, detected or given by the user.
class CIBFaceArray : public CIBClassArray<CIBFacePosition, 256> {
public:
    ~CIBFaceArray() override = default;
};

// Faces as the face detector reports them.
class CIBFaceAttributeArray : public CIBClassArray<CIBFaceAttribute, 256> {
public:
    ~CIBFaceAttributeArray() override = default;
};

// True when the list holds at least one face and every face's quadrangle is valid inside an
// image of that size. An empty slot counts as a face without a position, which is invalid.
bool IBFaceArray_IsValidFacePositions(const CIBFaceArray* faces, int width, int height);

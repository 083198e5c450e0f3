// A face as the face detector reports it: the face position plus the detector's own words.
#pragma once

#include <cstdint>

#include "Image/CIBGeometry.h"

// A face as the face detector reports it: the face position plus the detector's own words.
class CIBFaceAttribute : public CIBFacePosition {
public:
    CIBFaceAttribute() {
        // The detector writes the outline; until then it is zero, not "unset".
        topLeft = topRight = bottomLeft = bottomRight = CIBPoint{0, 0};
    }
    CIBFaceAttribute(const CIBFaceAttribute&) = default;
    CIBFaceAttribute& operator=(const CIBFaceAttribute&) = default;
    ~CIBFaceAttribute() override = default;

    // The face position part: quadrangle, eyes, mouth and score, unchanged.
    CIBFacePosition getFacePositon() const { return static_cast<const CIBFacePosition&>(*this); }

    int32_t kind = -1;
    // Further detector words, not set by detection.
    int32_t attrFirst = -1;
    int32_t attrSecond = -1;
    int32_t attrThird = -1;
    // Twice the distance between the eyes, rounded.
    int32_t eyeDistance2 = -1;
    CIBPoint faceCenter{0, 0};
    // The detector's value that precedes the score in its record.
    int32_t detectorValue = -1;
};

// Positions in image coordinates: x grows to the right, y downwards, (0, 0) is the top-left pixel.
#pragma once

#include <cstdint>

#include "Image/CIBException.h"

// Positions in image coordinates: x grows to the right, y downwards, (0, 0) is the top-left
// pixel. The records own nothing and are copied by value.

struct CIBPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Two opposite corners; where an order matters they are left, top, right, bottom.
struct CIBRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

struct CIBCircle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t r = 0;
};

// Four corners that need not form a rectangle; their names are the roles the tools give them.
// Every coordinate -1 means "no position".
class CIBQuadrangle {
public:
    CIBQuadrangle() = default;
    CIBQuadrangle(const CIBQuadrangle&) = default;
    CIBQuadrangle& operator=(const CIBQuadrangle&) = default;
    virtual ~CIBQuadrangle() = default;

    // Scales x by sx and y by sy, truncating toward zero.
    virtual void Multiply(double sx, double sy);

    CIBPoint topLeft{-1, -1};
    CIBPoint topRight{-1, -1};
    CIBPoint bottomLeft{-1, -1};
    CIBPoint bottomRight{-1, -1};
};

// A face: its quadrangle, the eyes (the first one on the image's left in an upright face), the
// mouth and the detector's score.
class CIBFacePosition : public CIBQuadrangle {
public:
    CIBFacePosition() = default;
    CIBFacePosition(const CIBFacePosition&) = default;
    CIBFacePosition& operator=(const CIBFacePosition&) = default;
    ~CIBFacePosition() override = default;

    // Scales the eyes and the mouth with the quadrangle; the score stays.
    void Multiply(double sx, double sy) override;

    CIBPoint firstEye{-1, -1};
    CIBPoint secondEye{-1, -1};
    CIBPoint mouth{-1, -1};
    int32_t score = 0;
};

void IBQuadrangle_MultiplyXY(CIBQuadrangle* q, double sx, double sy);
void IBQuadrangle_Multiply(CIBQuadrangle* q, double factor);
void IBQuadrangle_Move(CIBQuadrangle* q, int dx, int dy);

// Turns the corners about the centre of their bounding box; with y pointing down a positive
// angle (degrees) turns clockwise on screen. Angles below 0.001 degrees change nothing.
void IBQuadrangle_Rotate(CIBQuadrangle* q, double angle);
CIBPoint RotatePoint(int x, int y, double angle);

// Stretches each diagonal about its own middle by the factor.
void IBQuadrangle_Inflate(CIBQuadrangle* q, double factor);

// A square with a and b as opposite corners (top-left and bottom-right).
void IBQuadrangle_SetSquare(CIBQuadrangle* q, const CIBPoint& a, const CIBPoint& b);

// A band along the line of the eyes whose height is half the eye distance.
void IBQuadrangle_SetEyeQuadrangle(CIBQuadrangle* q, const CIBPoint& firstEye,
                                   const CIBPoint& secondEye);

// True when every corner lies within 0..width, 0..height (inclusive) and the corners, put in
// the order their positions imply (upright, quarter or half turn), form a proper quadrangle.
// `normalised` (may be null) receives that order, only when the answer is true.
bool IBQuadrangle_IsValid(const CIBQuadrangle* q, int width, int height, CIBQuadrangle* normalised);

// Whether p lies right of the directed line a -> b as seen on screen (y down). A point on a
// horizontal line counts as right when the line runs to the right, on a vertical line when the
// line runs up.
bool IBQuadrangle_IsPointRightSide(const CIBPoint& p, const CIBPoint& a, const CIBPoint& b);

// The whole disc lies in the image, its border allowed to touch the edges.
bool IBCircle_IsValid(int width, int height, int x, int y, int r);

// Builds the face quadrangle from the eyes and the mouth; answers 0, or 3 when the mouth lies
// outside the face's sides (the corners are written in both cases).
tagIBRESULT IBFacePosition_PartsToFacePosition(CIBFacePosition* face);
void IBFacePosition_MultiplyXY(CIBFacePosition* face, double sx, double sy);

// Two faces overlap when the centre of either lies inside the other.
bool IBFacePosition_JudgeFacePosOverlap(CIBFacePosition* a, CIBFacePosition b);

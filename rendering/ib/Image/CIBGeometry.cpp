// Positions in image coordinates: x grows to the right, y downwards, (0, 0) is the top-left pixel.
#include "Image/CIBGeometry.h"

#include <algorithm>
#include <cstdlib>

#include "Image/IBMath.h"

namespace {

// Truncation toward zero of a double into a coordinate.
int32_t Trunc(double v) {
    return static_cast<int32_t>(v);
}

void ScalePoint(CIBPoint& p, double sx, double sy) {
    p.x = Trunc(static_cast<double>(p.x) * sx);
    p.y = Trunc(static_cast<double>(p.y) * sy);
}

// Centre of the bounding box of the four corners.
CIBPoint BoxCentre(const CIBQuadrangle& q) {
    const CIBPoint* c[4] = {&q.topLeft, &q.topRight, &q.bottomLeft, &q.bottomRight};
    int32_t minX = c[0]->x, maxX = c[0]->x, minY = c[0]->y, maxY = c[0]->y;
    for (const CIBPoint* p : c) {
        minX = std::min(minX, p->x);
        maxX = std::max(maxX, p->x);
        minY = std::min(minY, p->y);
        maxY = std::max(maxY, p->y);
    }
    return {(minX + maxX) / 2, (minY + maxY) / 2};
}

// Right of all four edges walked top-left, top-right, bottom-right, bottom-left.
bool IsInside(const CIBPoint& p, const CIBQuadrangle& q) {
    // Needs the corners clockwise on screen. In an upright box the left and top edges count as
    // inside, the right and bottom ones do not: with x from 10 to 20, 10 passes and 20 fails.
    return IBQuadrangle_IsPointRightSide(p, q.topLeft, q.topRight) &&
           IBQuadrangle_IsPointRightSide(p, q.topRight, q.bottomRight) &&
           IBQuadrangle_IsPointRightSide(p, q.bottomRight, q.bottomLeft) &&
           IBQuadrangle_IsPointRightSide(p, q.bottomLeft, q.topLeft);
}

}  // namespace

void CIBQuadrangle::Multiply(double sx, double sy) {
    IBQuadrangle_MultiplyXY(this, sx, sy);
}

void CIBFacePosition::Multiply(double sx, double sy) {
    IBFacePosition_MultiplyXY(this, sx, sy);
}

void IBQuadrangle_MultiplyXY(CIBQuadrangle* q, double sx, double sy) {
    ScalePoint(q->topLeft, sx, sy);
    ScalePoint(q->topRight, sx, sy);
    ScalePoint(q->bottomLeft, sx, sy);
    ScalePoint(q->bottomRight, sx, sy);
}

void IBQuadrangle_Multiply(CIBQuadrangle* q, double factor) {
    IBQuadrangle_MultiplyXY(q, factor, factor);
}

void IBQuadrangle_Move(CIBQuadrangle* q, int dx, int dy) {
    for (CIBPoint* p : {&q->topLeft, &q->topRight, &q->bottomLeft, &q->bottomRight}) {
        p->x += dx;
        p->y += dy;
    }
}

CIBPoint RotatePoint(int x, int y, double angle) {
    const double rho = angle * 3.141592653589793 / 180.0;
    const double c = IBcos(rho);
    const double s = IBsin(rho);
    return {Trunc(c * x - s * y), Trunc(s * x + c * y)};
}

void IBQuadrangle_Rotate(CIBQuadrangle* q, double angle) {
    // The threshold is 0.001 as a float, compared in double; negative angles are ignored too.
    if (angle < static_cast<double>(0.001f)) {
        return;
    }
    const CIBPoint c = BoxCentre(*q);
    for (CIBPoint* p : {&q->topLeft, &q->topRight, &q->bottomLeft, &q->bottomRight}) {
        // Only the offset from the centre is truncated, so a turn can pull corners inward by less
        // than a pixel per axis, and repeated turns add up.
        const CIBPoint r = RotatePoint(p->x - c.x, p->y - c.y, angle);
        p->x = r.x + c.x;
        p->y = r.y + c.y;
    }
}

void IBQuadrangle_Inflate(CIBQuadrangle* q, double factor) {
    // Half the growth goes to each end: factor 2 gives g = 0.5, so a diagonal from x = 0 to 100
    // ends up spanning -50 to 150.
    const double g = (factor - 1.0) * 0.5;
    const int32_t l = Trunc((q->bottomRight.x - q->topLeft.x) * g);
    q->topLeft.x -= l;
    q->bottomRight.x += l;
    const int32_t m = Trunc((q->bottomRight.y - q->topLeft.y) * g);
    q->topLeft.y -= m;
    q->bottomRight.y += m;
    const int32_t o = Trunc((q->topRight.x - q->bottomLeft.x) * g);
    q->topRight.x += o;
    q->bottomLeft.x -= o;
    const int32_t r = Trunc((q->bottomLeft.y - q->topRight.y) * g);
    q->topRight.y -= r;
    q->bottomLeft.y += r;
}

void IBQuadrangle_SetSquare(CIBQuadrangle* q, const CIBPoint& a, const CIBPoint& b) {
    const int32_t cx = (a.x + b.x) / 2;
    const int32_t cy = (a.y + b.y) / 2;
    const int32_t dx = (b.x - a.x) / 2;
    const int32_t dy = (b.y - a.y) / 2;
    q->topLeft = a;
    q->bottomRight = b;
    // The half diagonal (dx, dy), turned a quarter both ways about the centre: a = (0, 0) and b =
    // (10, 10) give (10, 0) and (0, 10).
    q->topRight = {cx + dy, cy - dx};
    q->bottomLeft = {cx - dy, cy + dx};
}

void IBQuadrangle_SetEyeQuadrangle(CIBQuadrangle* q, const CIBPoint& firstEye,
                                   const CIBPoint& secondEye) {
    // Turned by 90 degrees, this quarter of the eye vector is laid off on both sides of each eye:
    // eyes at (0, 0) and (40, 0) give a band from y = -10 to 10.
    const int32_t qx = (secondEye.x - firstEye.x) / 4;
    const int32_t qy = (secondEye.y - firstEye.y) / 4;
    q->topLeft = {firstEye.x + qy, firstEye.y - qx};
    q->topRight = {secondEye.x + qy, secondEye.y - qx};
    q->bottomLeft = {firstEye.x - qy, firstEye.y + qx};
    q->bottomRight = {secondEye.x - qy, secondEye.y + qx};
}

bool IBQuadrangle_IsValid(const CIBQuadrangle* q, int width, int height,
                          CIBQuadrangle* normalised) {
    // Copies, so `normalised` may point to q itself; indices 0 to 3 are top-left, top-right,
    // bottom-left, bottom-right.
    const CIBPoint p[4] = {q->topLeft, q->topRight, q->bottomLeft, q->bottomRight};
    for (const CIBPoint& c : p) {
        if (c.x < 0 || c.x > width || c.y < 0 || c.y > height) {
            return false;
        }
    }
    // Which stored corner plays which role: upright or a half turn when the top edge is flatter
    // than the left one, otherwise a quarter turn.
    const int64_t topRise = std::llabs(static_cast<int64_t>(p[0].y) - p[1].y);
    const int64_t leftRise = std::llabs(static_cast<int64_t>(p[0].y) - p[2].y);
    int order[4];
    // order names, for each role in that same sequence, the stored corner that fills it. Equal
    // rises, as in a square at 45 degrees, take a quarter-turn branch.
    if (topRise < leftRise) {
        if (p[0].y < p[2].y) {
            order[0] = 0, order[1] = 1, order[2] = 2, order[3] = 3;
        } else {
            order[0] = 3, order[1] = 2, order[2] = 1, order[3] = 0;
        }
    } else if (p[0].x < p[2].x) {
        order[0] = 1, order[1] = 3, order[2] = 0, order[3] = 2;
    } else {
        order[0] = 2, order[1] = 0, order[2] = 3, order[3] = 1;
    }
    const CIBPoint& tl = p[order[0]];
    const CIBPoint& tr = p[order[1]];
    const CIBPoint& bl = p[order[2]];
    const CIBPoint& br = p[order[3]];
    // Strict comparisons reject zero width or height, and also mirrored corners, which no turn can
    // put in order.
    if (!(tl.x < tr.x && bl.x < br.x && tl.y < bl.y && tr.y < br.y)) {
        return false;
    }
    if (normalised != nullptr) {
        normalised->topLeft = tl;
        normalised->topRight = tr;
        normalised->bottomLeft = bl;
        normalised->bottomRight = br;
    }
    return true;
}

bool IBQuadrangle_IsPointRightSide(const CIBPoint& p, const CIBPoint& a, const CIBPoint& b) {
    if (a.x == b.x) {
        return a.y < b.y ? p.x < a.x : p.x >= a.x;
    }
    if (a.y == b.y) {
        return b.x > a.x ? p.y >= a.y : p.y < a.y;
    }
    // Where the line crosses p's row and p's column. Image coordinates keep these products far
    // inside 32 bits; they are formed in 64 bits only so that no input is undefined behaviour.
    const int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
    // Vertical and horizontal lines have returned above, so neither divisor is zero. For a = (0,
    // 0), b = (10, 10) and p = (2, 6), xl is 6 and yl is 2; both tests hold and p is right.
    const int64_t xl = ax + (p.y - ay) * (bx - ax) / (by - ay);
    const int64_t yl = ay + (p.x - ax) * (by - ay) / (bx - ax);
    const bool xSide = by > ay ? p.x < xl : p.x >= xl;
    const bool ySide = bx > ax ? p.y >= yl : p.y < yl;
    // Integer division truncates the crossings, so close to the line the two tests can disagree;
    // the point then counts as not right.
    return xSide && ySide;
}

bool IBCircle_IsValid(int width, int height, int x, int y, int r) {
    // The 64-bit sums keep a large centre or radius from wrapping past the limit.
    return r > 0 && x >= r && y >= r && static_cast<int64_t>(x) + r <= width &&
           static_cast<int64_t>(y) + r <= height;
}

tagIBRESULT IBFacePosition_PartsToFacePosition(CIBFacePosition* face) {
    const CIBPoint e1 = face->firstEye;
    const CIBPoint e2 = face->secondEye;
    const CIBPoint m = face->mouth;
    // Eyes at (0, 0) and (40, 0) give hx = 20 and tx = 60, so the corners span -20 to 60 in x and
    // y: a square twice the eye distance wide, with the eyes a quarter of the way down.
    const int32_t hx = (e2.x - e1.x) / 2;
    const int32_t hy = (e2.y - e1.y) / 2;
    const int32_t tx = 3 * (e2.x - e1.x) / 2;
    const int32_t ty = 3 * (e2.y - e1.y) / 2;
    face->topLeft = {e1.x - hx + hy, e1.y - hx - hy};
    face->topRight = {e2.x + hx + hy, e2.y - hx + hy};
    face->bottomLeft = {e1.x - hx - ty, e1.y + tx - hy};
    face->bottomRight = {e2.x + hx - ty, e2.y + tx + hy};

    // The mouth must be below the eye line and between the two sides; each edge is directed so
    // that the inside is on its right.
    if (!IBQuadrangle_IsPointRightSide(m, e1, e2) ||
        !IBQuadrangle_IsPointRightSide(m, face->bottomLeft, face->topLeft) ||
        !IBQuadrangle_IsPointRightSide(m, face->topRight, face->bottomRight)) {
        return IBRESULT_INVALID_ARGUMENT;
    }
    if (IBQuadrangle_IsPointRightSide(m, face->bottomRight, face->bottomLeft)) {
        return IBRESULT_OK;
    }
    // The mouth lies below the bottom edge: move the edge to just below it, keeping its
    // direction and length.
    CIBPoint& bl = face->bottomLeft;
    CIBPoint& br = face->bottomRight;
    const int32_t ex = br.x - bl.x;
    const int32_t ey = br.y - bl.y;
    if (ey == 0) {
        bl.y = br.y = ex > 0 ? m.y + 1 : m.y - 1;
    } else if (ex == 0) {
        bl.x = br.x = ey > 0 ? m.x + 1 : m.x - 1;
    } else {
        // The vertical gap between the edge's line and the mouth, measured at the mouth's x; the
        // next step widens it by 2 pixels.
        double t = m.y - (static_cast<double>((m.x - bl.x) * ey) / ex + bl.y);
        t += t >= 0.0 ? 2.0 : -2.0;
        const int32_t u = ex * ex + ey * ey;
        // Shifts the corner at right angles to the edge, far enough to move its line by t
        // vertically: ex = 40, ey = 30, t = 25 give u = 2500 and a shift of (-12, 16).
        const int32_t newX = Trunc(bl.x - static_cast<double>(ey * ex) * t / u);
        const int32_t newY = Trunc(static_cast<double>(ex * ex) * t / u + bl.y);
        bl = {newX, newY};
        br = {newX + ex, newY + ey};
    }
    return IBRESULT_OK;
}

void IBFacePosition_MultiplyXY(CIBFacePosition* face, double sx, double sy) {
    // Must stay the free function: face->Multiply is virtual and would lead back here without end.
    IBQuadrangle_MultiplyXY(face, sx, sy);
    ScalePoint(face->firstEye, sx, sy);
    ScalePoint(face->secondEye, sx, sy);
    ScalePoint(face->mouth, sx, sy);
}

bool IBFacePosition_JudgeFacePosOverlap(CIBFacePosition* a, CIBFacePosition b) {
    // Both directions are needed when sizes differ: a box from 10 to 20 has its centre inside one
    // from 0 to 100, but not the reverse.
    if (IsInside(BoxCentre(b), *a)) {
        return true;
    }
    return IsInside(BoxCentre(*a), b);
}

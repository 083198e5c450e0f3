// Where the photo is cut out and how it is framed afterwards.
#include "CIBTransPosition.h"

#include <algorithm>
#include <initializer_list>

#include "Image/CIBException.h"

namespace {

bool SamePoint(const CIBPoint& a, const CIBPoint& b) {
    return a.x == b.x && a.y == b.y;
}

bool IsUnset(const CIBPoint& p) {
    // Both coordinates must be -1. A point such as (-1, 5) is a real position just left of the
    // frame and is mapped and clipped like any other.
    return p.x == -1 && p.y == -1;
}

// The bounding box of the set points, as [x1, x2] x [y1, y2]; false without a set point.
struct Box {
    // The range starts inverted, so the first point added sets both ends, and x1 > x2 remains as
    // the sign that no set point was added.
    int64_t x1 = INT64_MAX, y1 = INT64_MAX, x2 = INT64_MIN, y2 = INT64_MIN;
    void Add(const CIBPoint& p) {
        if (IsUnset(p)) return;
        x1 = std::min<int64_t>(x1, p.x);
        y1 = std::min<int64_t>(y1, p.y);
        x2 = std::max<int64_t>(x2, p.x);
        y2 = std::max<int64_t>(y2, p.y);
    }
    bool Meets(int32_t width, int32_t height) const {
        // The first test rejects an empty box. With width 100, a box over x -20..10 meets the
        // frame, while one over 100..150 does not. Only the box is tested, so a slanted quadrangle
        // may pass although its own area misses the frame.
        return x1 <= x2 && x2 >= 0 && y2 >= 0 && x1 < width && y1 < height;
    }
};

// Needs a frame size of at least 1, which checkTransParam ensures, because std::clamp is undefined
// when its upper bound lies below the lower one.
void Clip(CIBPoint& p, int32_t width, int32_t height) {
    if (IsUnset(p)) return;
    p.x = std::clamp(p.x, 0, width - 1);
    p.y = std::clamp(p.y, 0, height - 1);
}

}  // namespace

CIBTransPosition::CIBTransPosition() : transInfo{0, 0, CIBQuadrangle(), 0.0, 0, 0} {}

CIBTransPosition::CIBTransPosition(CIBTransInfo& info) : CIBTransPosition() {
    setTransParam(info);
}

void CIBTransPosition::setTransParam(CIBTransInfo& info) {
    // transInfo is public, so a caller can hand the object its own parameters; there is nothing to
    // copy then.
    if (&info == &transInfo) return;
    transInfo.imageWidth = info.imageWidth;
    transInfo.imageHeight = info.imageHeight;
    transInfo.srcQuadrangle.topLeft = info.srcQuadrangle.topLeft;
    transInfo.srcQuadrangle.topRight = info.srcQuadrangle.topRight;
    transInfo.srcQuadrangle.bottomLeft = info.srcQuadrangle.bottomLeft;
    transInfo.srcQuadrangle.bottomRight = info.srcQuadrangle.bottomRight;
    transInfo.scale = info.scale;
    transInfo.outWidth = info.outWidth;
    transInfo.outHeight = info.outHeight;
}

void CIBTransPosition::checkTransParam() const {
    const CIBTransInfo& t = transInfo;
    const CIBQuadrangle& q = t.srcQuadrangle;
    // Only neighbouring corners are compared: a quadrangle with an edge of length 0 has no
    // direction to turn by.
    const bool valid =
        t.outWidth > 0 && t.outHeight > 0 && t.imageWidth > 0 && t.imageHeight > 0 && t.scale > 0 &&
        !SamePoint(q.topLeft, q.topRight) && !SamePoint(q.topLeft, q.bottomLeft) &&
        !SamePoint(q.bottomLeft, q.bottomRight) && !SamePoint(q.topRight, q.bottomRight);
    // A NaN scale ends here too, since it fails the comparison with 0.
    if (!valid) throw CIBException(CIBException::IBEX_INVALID_TRANSFORMATION);
}

// Projects the offset from the top-left corner onto the top edge for x and onto its perpendicular
// for y. Dividing by f, the edge's length in present pixels, presumes that outWidth equals that
// length times the scale. With corners (100, 50) and (300, 50), scale 0.5 and outWidth 100, f is
// 200 and the point (200, 90) becomes (50, 20). The bottom corners play no part.
bool CIBTransPosition::transPosition(CIBPoint& point) const {
    if (IsUnset(point)) return true;
    const CIBQuadrangle& q = transInfo.srcQuadrangle;
    const double dx = static_cast<double>(point.x) - static_cast<double>(q.topLeft.x);
    const double dy = static_cast<double>(point.y) - static_cast<double>(q.topLeft.y);
    const double ux = static_cast<double>(q.topRight.x - q.topLeft.x);
    const double uy = static_cast<double>(q.topRight.y - q.topLeft.y);
    const double scale = transInfo.scale;
    const double f = scale > 0 ? transInfo.outWidth / scale : transInfo.outWidth;
    const double x = ((dx * ux + dy * uy) / f) * scale;
    const double y = ((dy * ux - dx * uy) / f) * scale;
    point.x = static_cast<int32_t>(x);
    point.y = static_cast<int32_t>(y);
    // Judged before truncation, and the point has been overwritten whatever the answer.
    return x < transInfo.outWidth && y < transInfo.outHeight;
}

// Maps two opposite corners only. A turned frame can leave x1 above x2; they are not reordered,
// and clipToFrame copes because Box takes minimum and maximum.
bool CIBTransPosition::transPosition(CIBRect& rect) const {
    CIBPoint a{rect.x1, rect.y1};
    CIBPoint b{rect.x2, rect.y2};
    const bool insideA = transPosition(a);
    // The call stands left of && so that the second corner is mapped even when the first is
    // outside.
    const bool inside = transPosition(b) && insideA;
    rect = CIBRect{a.x, a.y, b.x, b.y};
    return inside;
}

bool CIBTransPosition::transPosition(CIBQuadrangle& quad) const {
    bool inside = true;
    for (CIBPoint* p : {&quad.topLeft, &quad.topRight, &quad.bottomLeft, &quad.bottomRight})
        inside &= transPosition(*p);
    return inside;
}

bool CIBTransPosition::transPosition(CIBFacePosition& face) const {
    // The cast selects the quadrangle overload; without it the function would call itself
    // endlessly.
    bool inside = transPosition(static_cast<CIBQuadrangle&>(face));
    for (CIBPoint* p : {&face.firstEye, &face.secondEye, &face.mouth}) inside &= transPosition(*p);
    return inside;
}

bool CIBTransPosition::transPosition(CIBCircle& circle) const {
    CIBPoint centre{circle.x, circle.y};
    const bool inside = transPosition(centre);
    circle.x = centre.x;
    circle.y = centre.y;
    // Truncated, so a radius of 1 at scale 0.5 becomes 0 and clipToFrame then drops the circle.
    circle.r = static_cast<int32_t>(circle.r * transInfo.scale);
    return inside;
}

bool CIBTransPosition::clipToFrame(CIBRect& rect) const {
    CIBPoint a{rect.x1, rect.y1};
    CIBPoint b{rect.x2, rect.y2};
    Box box;
    box.Add(a);
    box.Add(b);
    if (!box.Meets(transInfo.outWidth, transInfo.outHeight)) return false;
    Clip(a, transInfo.outWidth, transInfo.outHeight);
    Clip(b, transInfo.outWidth, transInfo.outHeight);
    rect = CIBRect{a.x, a.y, b.x, b.y};
    return true;
}

bool CIBTransPosition::clipToFrame(CIBQuadrangle& quad) const {
    Box box;
    for (const CIBPoint* p : {&quad.topLeft, &quad.topRight, &quad.bottomLeft, &quad.bottomRight})
        box.Add(*p);
    if (!box.Meets(transInfo.outWidth, transInfo.outHeight)) return false;
    for (CIBPoint* p : {&quad.topLeft, &quad.topRight, &quad.bottomLeft, &quad.bottomRight})
        Clip(*p, transInfo.outWidth, transInfo.outHeight);
    return true;
}

bool CIBTransPosition::clipToFrame(CIBFacePosition& face) const {
    // The four corners alone decide whether a face is kept; eyes or mouth outside the frame are
    // merely pulled to its edge.
    if (!clipToFrame(static_cast<CIBQuadrangle&>(face))) return false;
    for (CIBPoint* p : {&face.firstEye, &face.secondEye, &face.mouth})
        Clip(*p, transInfo.outWidth, transInfo.outHeight);
    return true;
}

bool CIBTransPosition::clipToFrame(CIBCircle& circle) const {
    const int32_t w = transInfo.outWidth;
    const int32_t h = transInfo.outHeight;
    if (circle.x < 0 || circle.y < 0 || circle.x >= w || circle.y >= h) return false;
    // Distance from the centre to the nearest edge pixel. In a 100 x 80 frame a centre at (10, 40)
    // has room 10, so a radius of 25 shrinks to 10. A centre on the border has room 0 and is
    // dropped.
    const int32_t room = std::min({circle.x, circle.y, w - 1 - circle.x, h - 1 - circle.y});
    const int32_t r = std::min(circle.r, room);
    if (r <= 0) return false;
    circle.r = r;
    return true;
}

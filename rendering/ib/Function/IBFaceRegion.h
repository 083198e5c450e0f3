// Helpers shared by the operations that work inside a face quadrangle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "CIBStageMainUtil.h"
#include "Function/IBPassThrough.h"
#include "Image/CIBException.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Helpers shared by the operations that work inside a face quadrangle (smart skin, face
// sharpness, backlight).

inline double IB_Distance(const CIBPoint& a, const CIBPoint& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The box around a face: centred on the middle of the corners' extent, reaching the longer of
// the top and left edges in every direction, cut to the image (ends exclusive).
struct IBFaceBox {
    int cx, cy;
    int x0, y0, x1, y1;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};

inline IBFaceBox IB_FaceBox(const CIBQuadrangle& q, int width, int height) {
    const IBQuadExtent e = IB_QuadExtent(q);
    IBFaceBox b{};
    b.cx = static_cast<int>((static_cast<int64_t>(e.minX) + e.maxX) / 2);
    b.cy = static_cast<int>((static_cast<int64_t>(e.minY) + e.maxY) / 2);
    const int reach = std::max(static_cast<int>(IB_Distance(q.topLeft, q.topRight)),
                               static_cast<int>(IB_Distance(q.topLeft, q.bottomLeft)));
    b.x0 = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(b.cx) - reach));
    b.x1 = static_cast<int>(std::min<int64_t>(width, static_cast<int64_t>(b.cx) + reach));
    b.y0 = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(b.cy) - reach));
    b.y1 = static_cast<int>(std::min<int64_t>(height, static_cast<int64_t>(b.cy) + reach));
    return b;
}

// 8-bit R, G, B of a working-image pixel: the high byte of each sample.
inline void IB_Pixel8(const CIBImageRAW8_8* image, int x, int y, int& r, int& g, int& b) {
    const uint16_t* p = image->RowPtr(y) + 3 * static_cast<int64_t>(x);
    r = p[0] >> 8;
    g = p[1] >> 8;
    b = p[2] >> 8;
}

inline bool IB_HasPixels(CIBImageRAW8_8* image) {
    return image->GetImagePtr() != nullptr && image->GetWidth() > 0 && image->GetHeight() > 0;
}

// A result sample: below 1 becomes 0, above 65279 becomes 65280.
inline uint16_t IB_Sample88(int v) {
    if (v < 1) return 0;
    if (v > 65279) return 65280;
    return static_cast<uint16_t>(v);
}

// Runs an operation's body: a recoverable error leaves the destination a copy of the source,
// another CIBException passes on, anything else becomes an internal error.
template <class Body>
void IB_RunGuarded(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, Body&& body) {
    try {
        IB_RunRecoverable(src, dst, body);
    } catch (const CIBException&) {
        throw;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

// Helpers of the face-operation tests.
#pragma once

#include <algorithm>

#include "IBPipelineTestUtil.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// Helpers of the face-operation tests.

// An upright face quadrangle with the corners (x0, y0) and (x1, y1).
inline CIBFacePosition IBFaceRect(int x0, int y0, int x1, int y1) {
    CIBFacePosition f;
    static_cast<CIBQuadrangle&>(f) = IBRectPosition(x0, y0, x1, y1);
    return f;
}

// Makes `to` an owned copy of `from`, colour space included.
inline void IBCopyImage(CIBImageRAW8_8& from, CIBImageRAW8_8& to) {
    to.SetColorSpace(from.GetColorSpace());
    to.Create(from.GetWidth(), from.GetHeight());
    for (int y = 0; y < from.GetHeight(); ++y) {
        std::copy(from.RowPtr(y), from.RowPtr(y) + 3 * from.GetWidth(), to.RowPtr(y));
    }
}

inline bool IBSameImage(const CIBImageRAW8_8& a, const CIBImageRAW8_8& b) {
    for (int y = 0; y < a.GetHeight(); ++y) {
        if (!std::equal(a.RowPtr(y), a.RowPtr(y) + 3 * a.GetWidth(), b.RowPtr(y))) return false;
    }
    return true;
}

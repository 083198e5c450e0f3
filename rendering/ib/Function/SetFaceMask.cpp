// A face's skin mask, grown from its centre through the skin colour model.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Function/CFaceColorAverage.h"
#include "Function/IBFaceRegion.h"
#include "Image/CIBArray.h"
#include "Image/IBMath.h"

namespace {

// Local map values besides the weights: a visited pixel that is not skin, and a queued one.
constexpr uint8_t kVisited = 1;
constexpr uint8_t kQueued = 255;

CIBPoint Offset(const CIBPoint& base, int dx, int dy) {
    return CIBPoint{base.x + dx, base.y + dy};
}

CIBPoint Midpoint(const CIBPoint& a, const CIBPoint& b) {
    return CIBPoint{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2};
}

// The face ellipse: weight 255 up to 0.8 of its radius in the pixel's direction, falling
// linearly to 0 on the ellipse; -1 outside it. The radius in the direction at angle theta to
// the face's top edge is sqrt((A cos theta)^2 + (B sin theta)^2); cos theta and sin theta come
// from the pixel's offset turned by the edge's angle, without trigonometry per pixel.
struct FaceEllipse {
    double cx, cy, c, s, a, b;
    int Weight(int x, int y) const {
        const double dx = x - cx;
        const double dy = y - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d == 0) return 255;
        const double ac = a * (dx * c + dy * s) / d;
        const double bs = b * (dy * c - dx * s) / d;
        const double rt = std::sqrt(ac * ac + bs * bs);
        if (d > rt) return -1;
        if (d <= 0.8 * rt) return 255;
        return static_cast<int>(255 - (d - 0.8 * rt) * 255 / (rt - 0.8 * rt));
    }
};

}  // namespace

void SetFaceMask(CIBImageRAW8_8* image, const CIBFacePosition* face, const CFaceColorAverage* model,
                 CIBImageY8& mask, bool fillOnly) {
    const int l1 = static_cast<int>(IB_Distance(face->topLeft, face->topRight));
    const int l2 = static_cast<int>(IB_Distance(face->topLeft, face->bottomLeft));
    const IBFaceBox box = IB_FaceBox(*face, image->GetWidth(), image->GetHeight());
    const int bw = box.Width();
    const int bh = box.Height();
    if (mask.GetWidth() != image->GetWidth() || mask.GetHeight() != image->GetHeight() ||
        mask.GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // A box one pixel wide or high leaves the smoothing window empty.
    if (bw < 2 || bh < 2) {
        return;
    }
    CIBImageY8 local;
    local.Create(bw, bh);
    local.Clear();
    auto at = [&](const CIBPoint& p) -> uint8_t& {
        return local.RowPtr(p.y - box.y0)[p.x - box.x0];
    };
    auto inBox = [&](const CIBPoint& p) {
        return p.x >= box.x0 && p.x < box.x1 && p.y >= box.y0 && p.y < box.y1;
    };

    const CIBPoint& p0 = face->topLeft;
    const CIBPoint& p1 = face->topRight;
    const CIBPoint& p2 = face->bottomLeft;
    const CIBPoint& p3 = face->bottomRight;
    const double theta =
        IBatan2(static_cast<double>(p1.y) - p0.y, static_cast<double>(p1.x) - p0.x);
    const FaceEllipse ellipse{static_cast<double>(box.cx),
                              static_cast<double>(box.cy),
                              IBcos(theta),
                              IBsin(theta),
                              0.75 * l1,
                              static_cast<double>(l2)};

    CIBArray<CIBPoint, 2048> queue;
    const int d1x = p1.x - p0.x, d1y = p1.y - p0.y;
    const int d2x = p2.x - p0.x, d2y = p2.y - p0.y;
    queue.Add(CIBPoint{box.cx, box.cy});
    queue.Add(Midpoint(p0, p1));
    queue.Add(Midpoint(p0, p2));
    queue.Add(Midpoint(p1, p3));
    queue.Add(Midpoint(p2, p3));
    queue.Add(Offset(p0, 3 * d1x / 8 + 3 * d2x / 8, 3 * d1y / 8 + 3 * d2y / 8));
    queue.Add(Offset(p0, d1x / 4 + 3 * d2x / 8, d1y / 4 + 3 * d2y / 8));
    queue.Add(Offset(p1, -3 * d1x / 8 + 3 * d2x / 8, -3 * d1y / 8 + 3 * d2y / 8));
    queue.Add(Offset(p1, -d1x / 4 + 3 * d2x / 8, -d1y / 4 + 3 * d2y / 8));

    for (int head = 0; head < queue.GetCount(); ++head) {
        const CIBPoint p = queue[head];
        // Seeds of a quadrangle that is not a parallelogram can lie outside the box, where the
        // local map has no cell.
        if (!inBox(p)) continue;
        const int weight = ellipse.Weight(p.x, p.y);
        if (weight <= 0) {
            at(p) = kVisited;
            continue;
        }
        const CIBPoint next[4] = {Offset(p, -1, 0), Offset(p, 0, -1), Offset(p, 1, 0),
                                  Offset(p, 0, 1)};
        for (const CIBPoint& n : next) {
            if (inBox(n) && at(n) == 0 && model->IsNearPixel(image, n)) {
                queue.Add(n);
                at(n) = kQueued;
            }
        }
        int r, g, b;
        IB_Pixel8(image, p.x, p.y, r, g, b);
        at(p) = IB_IsSkinColor(IB_SkinTerms(r, g, b)) ? static_cast<uint8_t>(weight) : kVisited;
    }

    const int s = std::max(1, l1 / (fillOnly ? 24 : 32));
    CIBMatrixY32 sums;
    local.MakeIntegralImage(&sums);
    for (int y = 0; y < bh; ++y) {
        const int ya = std::max(0, y - s);
        const int yb = std::min(y + s, bh - 1);
        const uint32_t* sa = sums.RowPtr(ya);
        const uint32_t* sb = sums.RowPtr(yb);
        const uint8_t* lrow = local.RowPtr(y);
        uint8_t* mrow = mask.RowPtr(y + box.y0) + box.x0;
        for (int x = 0; x < bw; ++x) {
            const int xa = std::max(0, x - s);
            const int xb = std::min(x + s, bw - 1);
            // Differences modulo 2^32 are exact: a window's sum fits 32 bits.
            const uint32_t sum = sb[xb] - sb[xa] - sa[xb] + sa[xa];
            const uint32_t count = static_cast<uint32_t>(xb - xa) * static_cast<uint32_t>(yb - ya);
            const int mean = static_cast<int>(sum / count);
            if (fillOnly) {
                if (mrow[x] == 0) mrow[x] = static_cast<uint8_t>(mean);
            } else if (mrow[x] < mean && (lrow[x] != 0 || mean > 85)) {
                mrow[x] = static_cast<uint8_t>(mean);
            }
        }
    }
}

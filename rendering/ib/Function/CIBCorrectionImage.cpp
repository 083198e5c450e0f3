// Dust removal inside a circle.
#include "Function/CIBCorrectionImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Function/IBToneUtil.h"
#include "Image/IBBuffer.h"

namespace {

// Summed-area tables of the ring pixels (on or outside the circle of radius f) of the square
// around the circle that the windows reach, clipped to the image: per channel the sums and
// once the count. Entry (a, b) covers rows [y0, y0 + a) and columns [x0, x0 + b).
class RingSums {
public:
    RingSums(CIBImageRAW8_8* src, int cx, int cy, int f, int reach)
        : m_x0(std::max(cx - reach, 0)),
          m_y0(std::max(cy - reach, 0)),
          m_w(std::min(cx + reach, src->GetWidth() - 1) - m_x0 + 1),
          m_h(std::min(cy + reach, src->GetHeight() - 1) - m_y0 + 1),
          m_stride(m_w + 1),
          m_sums(static_cast<size_t>(m_stride) * (m_h + 1) * 4) {
        uint64_t* t = m_sums.get();
        std::fill(t, t + static_cast<size_t>(m_stride) * 4, 0);
        const int64_t f2 = static_cast<int64_t>(f) * f;
        for (int a = 0; a < m_h; ++a) {
            const uint16_t* s = src->RowPtr(m_y0 + a);
            const int64_t dy = m_y0 + a - cy;
            uint64_t* above = t + static_cast<size_t>(a) * m_stride * 4;
            uint64_t* row = above + static_cast<size_t>(m_stride) * 4;
            row[0] = row[1] = row[2] = row[3] = 0;
            uint64_t run[4] = {0, 0, 0, 0};
            for (int b = 0; b < m_w; ++b) {
                const int x = m_x0 + b;
                const int64_t dx = x - cx;
                if (dx * dx + dy * dy >= f2) {
                    run[0] += s[3 * x];
                    run[1] += s[3 * x + 1];
                    run[2] += s[3 * x + 2];
                    run[3] += 1;
                }
                for (int k = 0; k < 4; ++k) row[4 * (b + 1) + k] = above[4 * (b + 1) + k] + run[k];
            }
        }
    }

    // Sums (channels 0 .. 2) and count (3) of the ring pixels in the image rectangle
    // [x1, x2] x [y1, y2], clipped to the table.
    void Rect(int x1, int y1, int x2, int y2, uint64_t out[4]) const {
        const int b1 = std::max(x1 - m_x0, 0), b2 = std::min(x2 - m_x0 + 1, m_w);
        const int a1 = std::max(y1 - m_y0, 0), a2 = std::min(y2 - m_y0 + 1, m_h);
        if (b1 >= b2 || a1 >= a2) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const uint64_t* t = m_sums.get();
        const uint64_t* p11 = t + (static_cast<size_t>(a1) * m_stride + b1) * 4;
        const uint64_t* p12 = t + (static_cast<size_t>(a1) * m_stride + b2) * 4;
        const uint64_t* p21 = t + (static_cast<size_t>(a2) * m_stride + b1) * 4;
        const uint64_t* p22 = t + (static_cast<size_t>(a2) * m_stride + b2) * 4;
        for (int k = 0; k < 4; ++k) out[k] = p22[k] - p21[k] - p12[k] + p11[k];
    }

private:
    int m_x0, m_y0, m_w, m_h, m_stride;
    IBBuffer<uint64_t> m_sums;
};

}  // namespace

void CIBCorrectionImage::DustEraser(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBCircle* circle) {
    IB_RequireImages(src, dst);
    if (circle == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int64_t x = circle->x, y = circle->y, r = circle->r;
    if (x < 0 || y < 0 || x > w || y > h || r < 1 || r > std::min(w, h) || x < r || y < r ||
        x + r > w || y + r > h) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        if (dst->GetWidth() != w || dst->GetHeight() != h || dst->GetImagePtr() == nullptr) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        // A circle touching the right or bottom border loses its rim there.
        int f = static_cast<int>(r);
        if (x + r == w || y + r == h) {
            if (r == 1) {
                throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
            }
            f = static_cast<int>(r) - 1;
        }
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        // The window of a disc pixel at distance t has half-size f - round(t) + 2 and never
        // reaches farther than f + 2 from the centre along either axis.
        const RingSums ring(src, cx, cy, f, f + 2);
        const double f2 = static_cast<double>(f) * f;
        for (int i = -f; i <= f; ++i) {
            const int py = cy + i;
            const uint16_t* s = src->RowPtr(py);
            uint16_t* d = dst->RowPtr(py);
            for (int j = -f; j <= f; ++j) {
                const int d2 = i * i + j * j;
                if (d2 > f * f) {
                    continue;
                }
                const double t = std::sqrt(static_cast<double>(d2));
                const int half = f - static_cast<int>(t + 0.5) + 2;
                const int px = cx + j;
                uint64_t sum[4];
                ring.Rect(px - half, py - half, px + half, py + half, sum);
                if (sum[3] == 0) {
                    throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
                }
                // t x t as the blend is defined; it may differ from i^2 + j^2 in the last bit.
                const double wt = t * t / f2;
                for (int k = 0; k < 3; ++k) {
                    const double mean = static_cast<double>(sum[k] / sum[3]);
                    d[3 * px + k] = IB_Sample88(mean * (1.0 - wt) + s[3 * px + k] * wt);
                }
            }
        }
    });
}

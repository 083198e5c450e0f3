// The mask builder of the dynamic-range correction: blurs, block averages, interpolation.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "Image/CIBException.h"
#include "Records/IICCDrcMaskArg.h"

namespace {

constexpr int kKernel[5][5] = {
    {0, 2, 5, 2, 0}, {2, 34, 94, 34, 2}, {5, 94, 254, 94, 5}, {2, 34, 94, 34, 2}, {0, 2, 5, 2, 0}};
constexpr int kKernelSum = 802;

// Sum of the kernel weights that stay inside the image, indexed by how many of the two
// positions on each side (left, right, top, bottom) exist: made once per call, read for every
// border position.
struct InsideWeights {
    int sum[3][3][3][3];
    InsideWeights() {
        for (int l = 0; l < 3; ++l)
            for (int r = 0; r < 3; ++r)
                for (int t = 0; t < 3; ++t)
                    for (int b = 0; b < 3; ++b) {
                        int s = 0;
                        for (int dy = -t; dy <= b; ++dy)
                            for (int dx = -l; dx <= r; ++dx) s += kKernel[dy + 2][dx + 2];
                        sum[l][r][t][b] = s;
                    }
    }
};

// 5 x 5 blur of w x h bytes (stride ss) into dst (stride ds); outside positions carry no weight.
void Blur(const uint8_t* src, int ss, int w, int h, uint8_t* dst, int ds,
          const InsideWeights& inside) {
    for (int y = 0; y < h; ++y) {
        const int t = std::min(y, 2), b = std::min(h - 1 - y, 2);
        const bool innerRow = t == 2 && b == 2;
        uint8_t* out = dst + static_cast<int64_t>(y) * ds;
        for (int x = 0; x < w; ++x) {
            const int l = std::min(x, 2), r = std::min(w - 1 - x, 2);
            int s = 0;
            if (innerRow && l == 2 && r == 2) {
                const uint8_t* p = src + static_cast<int64_t>(y - 2) * ss + (x - 2);
                for (int ky = 0; ky < 5; ++ky, p += ss) {
                    const int* k = kKernel[ky];
                    s += k[0] * p[0] + k[1] * p[1] + k[2] * p[2] + k[3] * p[3] + k[4] * p[4];
                }
                out[x] = static_cast<uint8_t>(s / kKernelSum);
                continue;
            }
            for (int dy = -t; dy <= b; ++dy) {
                const uint8_t* p = src + static_cast<int64_t>(y + dy) * ss + x;
                for (int dx = -l; dx <= r; ++dx) s += kKernel[dy + 2][dx + 2] * p[dx];
            }
            const int n = inside.sum[l][r][t][b];
            out[x] = static_cast<uint8_t>(n > 0 ? s / n : 0);
        }
    }
}

// Means of the 9 x 9 windows that start every 8 pixels (the block and the next row and column),
// clipped at the image edge.
void BlockAverage(const uint8_t* src, int ss, int w, int h, uint8_t* dst, int bw, int bh) {
    for (int by = 0; by < bh; ++by) {
        const int y0 = 8 * by, y1 = std::min(y0 + 8, h - 1);
        for (int bx = 0; bx < bw; ++bx) {
            const int x0 = 8 * bx, x1 = std::min(x0 + 8, w - 1);
            int s = 0;
            for (int y = y0; y <= y1; ++y) {
                const uint8_t* p = src + static_cast<int64_t>(y) * ss;
                for (int x = x0; x <= x1; ++x) s += p[x];
            }
            dst[by * bw + bx] = static_cast<uint8_t>(s / ((y1 - y0 + 1) * (x1 - x0 + 1)));
        }
    }
}

// Bilinear sample of a bw x bh image at cell (cx, cy) with fractions fx, fy of `unit`; the last
// row and column repeat. The result is the sum of weight x value (weights total unit²).
int64_t Bilinear(const uint8_t* img, int bw, int bh, int cx, int cy, int fx, int fy, int unit) {
    const int cx1 = std::min(cx + 1, bw - 1), cy1 = std::min(cy + 1, bh - 1);
    const uint8_t* r0 = img + cy * bw;
    const uint8_t* r1 = img + cy1 * bw;
    const int64_t top =
        static_cast<int64_t>(unit - fx) * r0[cx] + static_cast<int64_t>(fx) * r0[cx1];
    const int64_t bot =
        static_cast<int64_t>(unit - fx) * r1[cx] + static_cast<int64_t>(fx) * r1[cx1];
    return (unit - fy) * top + fy * bot;
}

}  // namespace

int IICC_DRC_MakeMaskImage(IICC_DRC_MaskArg* arg) {
    if (arg == nullptr || arg->dstPixels == nullptr || arg->srcPixels == nullptr ||
        arg->workBuffer == nullptr) {
        return 0;
    }
    const int w = arg->srcWidth, h = arg->srcHeight, ss = arg->srcStride;
    if (w == 0 || h == 0 || ss < w) return 0;
    const int L = (w + 7) / 8, N = (h + 7) / 8, M = (L + 7) / 8, O = (N + 7) / 8;
    const uint64_t need = static_cast<uint64_t>(h) * static_cast<uint64_t>(ss) +
                          2 * (static_cast<uint64_t>(L) * N + static_cast<uint64_t>(M) * O);
    if (arg->workSize < need) return 0;
    if (arg->dstWidth <= 0 || arg->dstHeight <= 0) return 0;

    // Subsample the destination until it fits the buffer and the line length.
    const int coveredW = arg->coveredWidth > 0 ? arg->coveredWidth : arg->dstWidth;
    const int coveredH = arg->coveredHeight > 0 ? arg->coveredHeight : arg->dstHeight;
    int t = 1, outW = 0, outH = 0;
    for (;; t *= 2) {
        if (t >= 17) return 0;
        outW = std::min((arg->dstWidth + t - 1) / t, coveredW);
        outH = std::min((arg->dstHeight + t - 1) / t, coveredH);
        const int stride = std::max(arg->dstStride, outW);
        const uint64_t bytes = static_cast<uint64_t>(stride) * (outH - 1) + outW;
        if (bytes <= arg->dstSize && outW <= arg->maxLineLength) break;
    }
    const int ds = std::max(arg->dstStride, outW);

    uint8_t* level0 = static_cast<uint8_t*>(arg->workBuffer);
    uint8_t* avg1 = level0 + static_cast<int64_t>(h) * ss;
    uint8_t* blur1 = avg1 + L * N;
    uint8_t* avg2 = blur1 + L * N;
    uint8_t* blur2 = avg2 + M * O;
    const InsideWeights inside;
    Blur(arg->srcPixels, ss, w, h, level0, ss, inside);
    BlockAverage(arg->srcPixels, ss, w, h, avg1, L, N);
    Blur(avg1, L, L, N, blur1, L, inside);
    BlockAverage(avg1, L, L, N, avg2, M, O);
    Blur(avg2, M, M, O, blur2, M, inside);

    const int64_t sx = 1024 * static_cast<int64_t>(w) / arg->dstWidth;
    const int64_t sy = 1024 * static_cast<int64_t>(h) / arg->dstHeight;
    for (int j = 0; j < outH; ++j) {
        const int Y = static_cast<int>(
            std::min<int64_t>((static_cast<int64_t>(j) * t + arg->dstOffsetY) * sy >> 10, h - 1));
        uint8_t* out = arg->dstPixels + static_cast<int64_t>(j) * ds;
        for (int i = 0; i < outW; ++i) {
            const int X = static_cast<int>(std::min<int64_t>(
                (static_cast<int64_t>(i) * t + arg->dstOffsetX) * sx >> 10, w - 1));
            const int64_t a0 = level0[static_cast<int64_t>(Y) * ss + X];
            const int64_t a1 = Bilinear(blur1, L, N, X / 8, Y / 8, X % 8, Y % 8, 8) * 64;
            const int64_t a2 = Bilinear(blur2, M, O, X / 64, Y / 64, X % 64, Y % 64, 64);
            out[i] = static_cast<uint8_t>(((4096 * a0 + a1 + a2) / 3 + 2048) / 4096);
        }
    }
    arg->subsampling = t;
    arg->producedWidth = outW;
    arg->producedHeight = outH;
    return 1;
}

void IICC_DRC_MakeMaskOf(CIBImageY8* source, CIBImageY8* mask, IICC_DRC_MaskArg* record) {
    constexpr uint32_t kWorkBytes = 3145728;
    const int w = source->GetWidth(), h = source->GetHeight();
    const int stride = source->GetStride();
    // The record holds the source geometry in 16 bits; a larger image cannot be described.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || stride > 65535 ||
        source->GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    auto work = std::make_unique<uint8_t[]>(kWorkBytes);
    mask->Create(w, h);
    IICC_DRC_MaskArg& arg = *record;
    arg = IICC_DRC_MaskArg{};
    arg.workBuffer = work.get();
    arg.workSize = kWorkBytes;
    arg.srcPixels = static_cast<const uint8_t*>(source->GetImagePtr());
    arg.srcWidth = static_cast<uint16_t>(w);
    arg.srcHeight = static_cast<uint16_t>(h);
    arg.srcStride = static_cast<uint16_t>(stride);
    arg.dstWidth = arg.coveredWidth = w;
    arg.dstHeight = arg.coveredHeight = h;
    arg.dstPixels = static_cast<uint8_t*>(mask->GetImagePtr());
    arg.dstStride = mask->GetStride();
    arg.dstSize = static_cast<uint32_t>(static_cast<int64_t>(mask->GetStride()) * h);
    arg.maxLineLength = 65535;
    const int result = IICC_DRC_MakeMaskImage(&arg);
    // The work area goes with this call; the record must not point at it afterwards.
    arg.workBuffer = nullptr;
    if (result != 1) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
}

#include "Function/IB_Monotone_Conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Function/IBToneUtil.h"
#include "Image/IBBuffer.h"

namespace {

// Truncated toward zero, then limited to 0 .. 65280 (results stay far inside the int range).
inline uint16_t Sample(double v) {
    const int32_t t = static_cast<int32_t>(v);
    return static_cast<uint16_t>(t < 0 ? 0 : (t > 65280 ? 65280 : t));
}

// Tones n pixels of a row. The luminance 0.3125 R' + 0.5625 G' + 0.125 B' (R' = R / 256) is
// computed as S / 4096 with the integer S = 5 R + 9 G + 2 B: the same double, since every term
// and their sum are exact. Written so that the double arithmetic runs in vector lanes (wider
// ones where the processor has them; no fused multiply-add, so every lane rounds as scalar code
// does).
__attribute__((target_clones("avx2", "default"))) void ToneRow(const uint16_t* __restrict p,
                                                               uint16_t* __restrict q, int n,
                                                               double su, double cv) {
    for (int i = 0; i < n; ++i) {
        const int32_t sum = 5 * static_cast<int32_t>(p[3 * i]) +
                            9 * static_cast<int32_t>(p[3 * i + 1]) +
                            2 * static_cast<int32_t>(p[3 * i + 2]);
        const double lum = sum / 4096.0;
        const double c = lum * 100.0 / 255.0 + 10.0;
        const double u = su * c;  // R - Y
        const double v = cv * c;  // B - Y
        q[3 * i] = Sample((lum + u) * 256.0);
        q[3 * i + 1] = Sample((lum - (2.0 * v + 5.0 * u) / 9.0) * 256.0);
        q[3 * i + 2] = Sample((lum + v) * 256.0);
    }
}

}  // namespace

void IB_Monotone_Conversion(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int angle) {
    IB_RequireImages(src, dst);
    IB_RunCorrection(src, dst, [&] {
        IB_PrepareDestination(src, dst);
        // The hue in radians with pi in single precision; without a tint both factors are 0,
        // and so are the tints.
        double su = 0.0, cv = 0.0;
        if (angle >= 0) {
            const double theta = (angle % 360) * 3.1415927410125732 / 180.0;
            su = std::sin(theta);
            cv = std::cos(theta);
        }
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        if (src->GetImagePtr() != dst->GetImagePtr()) {
            for (int y = 0; y < h; ++y) ToneRow(src->RowPtr(y), dst->RowPtr(y), w, su, cv);
            return;
        }
        // In place: each piece of a row is read into a work buffer first, so that the row
        // routine's input and output never overlap.
        constexpr int kPiece = 2048;
        IBBuffer<uint16_t> piece(3 * kPiece);
        for (int y = 0; y < h; ++y) {
            uint16_t* row = dst->RowPtr(y);
            for (int x = 0; x < w; x += kPiece) {
                const int n = std::min(kPiece, w - x);
                uint16_t* at = row + 3 * static_cast<int64_t>(x);
                std::copy(at, at + 3 * n, piece.get());
                ToneRow(piece.get(), at, n, su, cv);
            }
        }
    });
}

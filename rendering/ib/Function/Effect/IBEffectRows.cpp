// Row kernels of the effects, built for AVX2 and for the baseline processor (chosen at load time).
#include "Function/Effect/IBEffectRows.h"

// The samples must be the ones of separate multiplications and additions: no fused
// multiply-add in any processor variant.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <algorithm>

#include "IBVectorPaths.h"

namespace {

// Loops over rows of 16-bit samples: blends, weighted products, running sums and binomial
// smoothing. Each loop body is inlined into processor variants, and the plain functions at the end
// forward to them. The row loops treat samples alike and know nothing of pixels, so a caller
// passes the sample count and, for horizontal work, the distance between neighbours. Only the last
// function assumes three channels; it also builds the padded row that horizontal smoothing needs.
// No state is kept between calls.
constexpr int kWeights3[3] = {1, 2, 1};
constexpr int kWeights5[5] = {1, 4, 6, 4, 1};
// The weights of each table add up to a power of two (4, 16, 64), matching the shifts 2, 4 and 6
// used below, so a flat area keeps its value. The largest sum, 64 x 65535, fits easily in an int.
constexpr int kWeights7[7] = {1, 6, 15, 20, 15, 6, 1};

// The first tap is at in[k], not the centre, so the caller passes a pointer radius steps to the
// left. In total n + step x (Taps - 1) samples must be readable. The shift rounds down: 10, 20, 40
// with weights 1, 2, 1 give 90 >> 2 = 22.
template <int Taps, int Shift>
inline __attribute__((always_inline)) void Across(const uint16_t* __restrict in, int step,
                                                  uint16_t* __restrict out, int64_t n,
                                                  const int* w) {
    for (int64_t k = 0; k < n; ++k) {
        int sum = 0;
        for (int t = 0; t < Taps; ++t) sum += w[t] * in[k + step * t];
        out[k] = static_cast<uint16_t>(sum >> Shift);
    }
}

// The same filter across rows: rows[0] is the topmost tap and the middle pointer is the centre.
// The rows are only read, so one pointer may appear several times, but out must not overlap them.
template <int Taps, int Shift>
inline __attribute__((always_inline)) void Down(const uint16_t* const* rows,
                                                uint16_t* __restrict out, int64_t n, const int* w) {
    for (int64_t k = 0; k < n; ++k) {
        int sum = 0;
        for (int t = 0; t < Taps; ++t) sum += w[t] * rows[t][k];
        out[k] = static_cast<uint16_t>(sum >> Shift);
    }
}

// The loops of the row functions below, each built for AVX2 and plain.
inline __attribute__((always_inline)) void ClonedLerpRowLoop(const uint16_t* __restrict a,
                                                             const uint16_t* __restrict b,
                                                             uint16_t* __restrict out, int64_t n,
                                                             double f) {
    for (int64_t k = 0; k < n; ++k) {
        // The difference is signed and its product is cut toward zero, so the result leans toward
        // a: from 100 halfway to 105 gives 102, and halfway to 95 gives 98.
        const int v = a[k] + static_cast<int>((b[k] - a[k]) * f);
        // The limit also applies when f is 0: a sample of a above 65280 comes out as 65280.
        out[k] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65280 ? 65280 : v));
    }
}
IB_VECTOR_VARIANTS(ClonedLerpRow,
                   (const uint16_t* __restrict a, const uint16_t* __restrict b,
                    uint16_t* __restrict out, int64_t n, double f),
                   (a, b, out, n, f))

inline __attribute__((always_inline)) void ClonedTruncatedProductsLoop(
    const uint16_t* __restrict in, double w, int32_t* __restrict out, int64_t n) {
    for (int64_t k = 0; k < n; ++k) out[k] = static_cast<int32_t>(in[k] * w);
}
IB_VECTOR_VARIANTS(ClonedTruncatedProducts,
                   (const uint16_t* __restrict in, double w, int32_t* __restrict out, int64_t n),
                   (in, w, out, n))

inline __attribute__((always_inline)) void ClonedStridedSumsLoop(const int32_t* __restrict p,
                                                                 int64_t n, int step, int count,
                                                                 int32_t* __restrict out) {
    // The first term is copied rather than added, so out needs no clearing; a count below 1 still
    // yields this copy. With step 3 and count 3, out[0] is p[0] + p[3] + p[6].
    for (int64_t k = 0; k < n; ++k) out[k] = p[k];
    for (int x = 1; x < count; ++x) {
        const int32_t* q = p + static_cast<int64_t>(step) * x;
        for (int64_t k = 0; k < n; ++k) out[k] += q[k];
    }
}
IB_VECTOR_VARIANTS(ClonedStridedSums,
                   (const int32_t* __restrict p, int64_t n, int step, int count,
                    int32_t* __restrict out),
                   (p, n, step, count, out))

inline __attribute__((always_inline)) void ClonedAddTruncatedProductsLoop(
    const uint16_t* __restrict in, double w, uint16_t* __restrict acc, int64_t n) {
    for (int64_t k = 0; k < n; ++k) {
        // Each product is cut before it is added, so two passes of sample 5 at weight 0.5 add 2 +
        // 2 = 4, not 5. The total is not limited and wraps past 65535; the caller's weights must
        // keep it in range.
        acc[k] = static_cast<uint16_t>(acc[k] + static_cast<int32_t>(in[k] * w));
    }
}
IB_VECTOR_VARIANTS(ClonedAddTruncatedProducts,
                   (const uint16_t* __restrict in, double w, uint16_t* __restrict acc, int64_t n),
                   (in, w, acc, n))

inline __attribute__((always_inline)) void ClonedMixRowLoop(const uint16_t* x, double p,
                                                            const uint16_t* y, double q,
                                                            uint16_t* out, int64_t n) {
    // Both products are added before the single cut. The pointers are not marked restrict, so out
    // may be x or y itself. There is no limit here: p and q must keep the sum within 0 to 65535.
    for (int64_t k = 0; k < n; ++k) out[k] = static_cast<uint16_t>(x[k] * p + y[k] * q);
}
IB_VECTOR_VARIANTS(ClonedMixRow,
                   (const uint16_t* x, double p, const uint16_t* y, double q, uint16_t* out,
                    int64_t n),
                   (x, p, y, q, out, n))

inline __attribute__((always_inline)) void ClonedBinomialAcrossLoop(const uint16_t* in, int step,
                                                                    uint16_t* out, int64_t n,
                                                                    int radius) {
    // The switch turns the radius into a constant tap count and shift for the inner loops. A
    // radius other than 1, 2 or 3 leaves out unwritten.
    switch (radius) {
        case 1:
            Across<3, 2>(in, step, out, n, kWeights3);
            break;
        case 2:
            Across<5, 4>(in, step, out, n, kWeights5);
            break;
        case 3:
            Across<7, 6>(in, step, out, n, kWeights7);
            break;
        default:
            break;
    }
}
IB_VECTOR_VARIANTS(ClonedBinomialAcross,
                   (const uint16_t* in, int step, uint16_t* out, int64_t n, int radius),
                   (in, step, out, n, radius))

inline __attribute__((always_inline)) void ClonedBinomialDownLoop(const uint16_t* const* rows,
                                                                  uint16_t* out, int64_t n,
                                                                  int radius) {
    // The caller supplies 2 x radius + 1 row pointers, each with n readable samples.
    switch (radius) {
        case 1:
            Down<3, 2>(rows, out, n, kWeights3);
            break;
        case 2:
            Down<5, 4>(rows, out, n, kWeights5);
            break;
        case 3:
            Down<7, 6>(rows, out, n, kWeights7);
            break;
        default:
            break;
    }
}
IB_VECTOR_VARIANTS(ClonedBinomialDown,
                   (const uint16_t* const* rows, uint16_t* out, int64_t n, int radius),
                   (rows, out, n, radius))

}  // namespace

// The processor variants stay inside this file: callers elsewhere see plain functions, which
// every compiler links the same way.
void IB_LerpRow(const uint16_t* a, const uint16_t* b, uint16_t* out, int64_t n, double f) {
    ClonedLerpRow(a, b, out, n, f);
}

void IB_TruncatedProducts(const uint16_t* in, double w, int32_t* out, int64_t n) {
    ClonedTruncatedProducts(in, w, out, n);
}

void IB_StridedSums(const int32_t* p, int64_t n, int step, int count, int32_t* out) {
    ClonedStridedSums(p, n, step, count, out);
}

void IB_AddTruncatedProducts(const uint16_t* in, double w, uint16_t* acc, int64_t n) {
    ClonedAddTruncatedProducts(in, w, acc, n);
}

void IB_MixRow(const uint16_t* x, double p, const uint16_t* y, double q, uint16_t* out, int64_t n) {
    ClonedMixRow(x, p, y, q, out, n);
}

void IB_BinomialAcross(const uint16_t* in, int step, uint16_t* out, int64_t n, int radius) {
    ClonedBinomialAcross(in, step, out, n, radius);
}

void IB_BinomialDown(const uint16_t* const* rows, uint16_t* out, int64_t n, int radius) {
    ClonedBinomialDown(rows, out, n, radius);
}

void IB_BinomialRow(const uint16_t* in, uint16_t* out, int w, int radius,
                    std::vector<uint16_t>& padded) {
    // An empty row must leave here, since the last pixel looked up below would lie before its
    // start.
    if (w < 1) return;
    // The caller's vector can serve row after row without a new allocation once it is large
    // enough. Width 4 and radius 2 need 8 pixels, or 24 samples.
    padded.resize(static_cast<size_t>(w + 2 * radius) * 3);
    // The row itself in one copy, its end pixels repeated radius times on either side.
    uint16_t* p = padded.data();
    std::copy(in, in + 3 * static_cast<int64_t>(w), p + 3 * radius);
    const uint16_t* last = in + 3 * static_cast<int64_t>(w - 1);
    for (int x = 0; x < radius; ++x) {
        // With radius 2, pixels A B C become A A A B C C C, so the filter needs no special case at
        // the edges.
        std::copy(in, in + 3, p + 3 * x);
        std::copy(last, last + 3, p + 3 * (static_cast<int64_t>(w) + radius + x));
    }
    // Starting at the padding centres the first output on the row's first pixel. The input was
    // copied in full beforehand, so out may be the same row as in.
    ClonedBinomialAcross(padded.data(), 3, out, static_cast<int64_t>(w) * 3, radius);
}

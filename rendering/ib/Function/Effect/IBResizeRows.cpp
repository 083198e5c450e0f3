// Row kernels of the resize passes over interleaved R, G, B rows of 8.8 samples.
#include "Function/Effect/IBResizeRows.h"

#include <cstring>

#include "IBVectorPaths.h"

// One multiplication per double result, no additions in double: nothing to contract, but no
// variant may fuse anyway.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IB_RESIZE_ROWS_X86 1
#endif

namespace {

constexpr int kCh = 3;

inline uint16_t Limit(int v, int high) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > high ? high : v));
}

inline void LinearPixel(const uint16_t* in, uint16_t* out, int i, const int* c, const double* f,
                        const char* copy, int high) {
    const uint16_t* p = in + kCh * c[i];
    if (copy[i]) {
        for (int k = 0; k < kCh; ++k) out[kCh * i + k] = p[k];
        return;
    }
    for (int k = 0; k < kCh; ++k) {
        const int a = p[k];
        out[kCh * i + k] = Limit(a + static_cast<int>((p[kCh + k] - a) * f[i]), high);
    }
}

inline void AreaPixel(const uint16_t* in, uint16_t* out, int i, const int* first, const int* last,
                      const double* wFirst, const double* wLast, double whole) {
    int sum[kCh] = {0, 0, 0};
    const int a = first[i], b = last[i];
    if (wFirst[i] != 0.0) {
        for (int k = 0; k < kCh; ++k) sum[k] += static_cast<int>(in[kCh * a + k] * wFirst[i]);
    }
    for (int x = a + 1; x < b; ++x) {
        for (int k = 0; k < kCh; ++k) sum[k] += static_cast<int>(in[kCh * x + k] * whole);
    }
    if (wLast[i] != 0.0) {
        for (int k = 0; k < kCh; ++k) sum[k] += static_cast<int>(in[kCh * b + k] * wLast[i]);
    }
    for (int k = 0; k < kCh; ++k) out[kCh * i + k] = Limit(sum[k], 65280);
}

#ifdef IB_RESIZE_ROWS_X86

// The four samples from p as doubles; the fourth belongs to the next pixel and is dropped.
__attribute__((target("avx2"))) inline __m128i Load4(const uint16_t* p) {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Writes the three channels of v at out; the fourth sample written is the next pixel's, which
// its own pass writes afterwards.
__attribute__((target("avx2"))) inline void Store4(uint16_t* out, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(v, v));
}

// Writes the three channels of four pixels a, b, e, g at out: twelve samples in two stores that
// do not overlap, cheaper than four overlapping ones.
__attribute__((target("avx2"))) inline void Store12(uint16_t* out, __m128i a, __m128i b, __m128i e,
                                                    __m128i g) {
    const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    const __m128i ab = _mm_shuffle_epi8(_mm_packus_epi32(a, b), squeeze);
    const __m128i eg = _mm_shuffle_epi8(_mm_packus_epi32(e, g), squeeze);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(ab, _mm_slli_si128(eg, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), _mm_srli_si128(eg, 4));
}

__attribute__((target("avx2"))) void LinearRow3Avx2(const uint16_t* in, int s, uint16_t* out, int d,
                                                    const int* c, const double* f, const char* copy,
                                                    int high) {
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(high);
    int i = 0;
    // Both source pixels and the sample after them lie in the row, and a pixel follows.
    for (; i + 1 < d && c[i] + 2 < s; ++i) {
        if (copy[i]) {
            LinearPixel(in, out, i, c, f, copy, high);
            continue;
        }
        const uint16_t* p = in + kCh * c[i];
        const __m128i a = Load4(p);
        const __m128i diff = _mm_sub_epi32(Load4(p + kCh), a);
        const __m256d part = _mm256_mul_pd(_mm256_cvtepi32_pd(diff), _mm256_set1_pd(f[i]));
        __m128i v = _mm_add_epi32(a, _mm256_cvttpd_epi32(part));
        v = _mm_min_epi32(_mm_max_epi32(v, zero), top);
        Store4(out + kCh * i, v);
    }
    for (; i < d; ++i) LinearPixel(in, out, i, c, f, copy, high);
}

__attribute__((target("avx2"))) inline __m128i Part4(const uint16_t* p, __m256d weight) {
    return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(Load4(p)), weight));
}

// Output pixel j of the area pass: its contributors weighted, cut at the largest sample. A
// function with its own target rather than a lambda: clang does not give a lambda the target of
// the function it is written in.
__attribute__((target("avx2"))) inline __m128i AreaValue4(const uint16_t* in, const int* first,
                                                          const int* last, const double* wFirst,
                                                          const double* wLast, __m256d middle,
                                                          __m128i top, int j) {
    const int a = first[j], b = last[j];
    __m128i sum = _mm_setzero_si128();
    if (wFirst[j] != 0.0) sum = Part4(in + kCh * a, _mm256_set1_pd(wFirst[j]));
    for (int x = a + 1; x < b; ++x) sum = _mm_add_epi32(sum, Part4(in + kCh * x, middle));
    if (wLast[j] != 0.0) sum = _mm_add_epi32(sum, Part4(in + kCh * b, _mm256_set1_pd(wLast[j])));
    return _mm_min_epi32(sum, top);
}

__attribute__((target("avx2"))) void AreaRow3Avx2(const uint16_t* in, int s, uint16_t* out, int d,
                                                  const int* first, const int* last,
                                                  const double* wFirst, const double* wLast,
                                                  double whole) {
    const __m256d middle = _mm256_set1_pd(whole);
    const __m128i top = _mm_set1_epi32(65280);
    int i = 0;
    // Every contributor and the sample after it lie in the row; four pixels at a time, then one
    // at a time while a pixel follows.
    for (; i + 4 < d && last[i + 3] + 1 < s; i += 4) {
        Store12(out + kCh * i, AreaValue4(in, first, last, wFirst, wLast, middle, top, i),
                AreaValue4(in, first, last, wFirst, wLast, middle, top, i + 1),
                AreaValue4(in, first, last, wFirst, wLast, middle, top, i + 2),
                AreaValue4(in, first, last, wFirst, wLast, middle, top, i + 3));
    }
    for (; i + 1 < d && last[i] + 1 < s; ++i) {
        Store4(out + kCh * i, AreaValue4(in, first, last, wFirst, wLast, middle, top, i));
    }
    for (; i < d; ++i) AreaPixel(in, out, i, first, last, wFirst, wLast, whole);
}

__attribute__((target("avx2"))) void AreaAddRowAvx2(uint16_t* acc, const uint16_t* in, int64_t n,
                                                    double weight) {
    const __m256d w = _mm256_set1_pd(weight);
    int64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i wide =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
        const __m128i low =
            _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(wide)), w));
        const __m128i high = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1)), w));
        // Each part lies in 0 .. 65535 (a weight is at most one), so packing keeps it.
        const __m128i parts = _mm_packus_epi32(low, high);
        __m128i* a = reinterpret_cast<__m128i*>(acc + k);
        _mm_storeu_si128(a, _mm_add_epi16(_mm_loadu_si128(a), parts));
    }
    for (; k < n; ++k) acc[k] = static_cast<uint16_t>(acc[k] + static_cast<int>(in[k] * weight));
}

__attribute__((target("avx2"))) void AreaAddRowY8Avx2(double* acc, const uint8_t* in, int64_t n,
                                                      double weight) {
    const __m256d w = _mm256_set1_pd(weight);
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        uint32_t four;
        std::memcpy(&four, in + k, 4);
        const __m256d v =
            _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(four))));
        _mm256_storeu_pd(acc + k, _mm256_add_pd(_mm256_loadu_pd(acc + k), _mm256_mul_pd(v, w)));
    }
    for (; k < n; ++k) acc[k] += in[k] * weight;
}

bool HasAvx2() {
    return IB_UseVectorPaths();
}

#endif

}  // namespace

void IB_LinearRow3(const uint16_t* in, int sourceWidth, uint16_t* out, int outWidth, const int* c,
                   const double* f, const char* copy, int high) {
#ifdef IB_RESIZE_ROWS_X86
    if (HasAvx2()) {
        LinearRow3Avx2(in, sourceWidth, out, outWidth, c, f, copy, high);
        return;
    }
#endif
    (void)sourceWidth;
    for (int i = 0; i < outWidth; ++i) LinearPixel(in, out, i, c, f, copy, high);
}

void IB_AreaRow3(const uint16_t* in, int sourceWidth, uint16_t* out, int outWidth, const int* first,
                 const int* last, const double* wFirst, const double* wLast, double whole) {
#ifdef IB_RESIZE_ROWS_X86
    if (HasAvx2()) {
        AreaRow3Avx2(in, sourceWidth, out, outWidth, first, last, wFirst, wLast, whole);
        return;
    }
#endif
    (void)sourceWidth;
    for (int i = 0; i < outWidth; ++i) AreaPixel(in, out, i, first, last, wFirst, wLast, whole);
}

void IB_AreaAddRow(uint16_t* acc, const uint16_t* in, int64_t n, double weight) {
#ifdef IB_RESIZE_ROWS_X86
    if (HasAvx2() && weight >= 0.0 && weight <= 1.0) {
        AreaAddRowAvx2(acc, in, n, weight);
        return;
    }
#endif
    for (int64_t k = 0; k < n; ++k)
        acc[k] = static_cast<uint16_t>(acc[k] + static_cast<int>(in[k] * weight));
}

void IB_AreaAddRow(double* acc, const uint8_t* in, int64_t n, double weight) {
#ifdef IB_RESIZE_ROWS_X86
    if (HasAvx2()) {
        AreaAddRowY8Avx2(acc, in, n, weight);
        return;
    }
#endif
    for (int64_t k = 0; k < n; ++k) acc[k] += in[k] * weight;
}

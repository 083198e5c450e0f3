// The pinhole effect of a toy camera.
#include "Function/Effect/CIBPinhole.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/CIBSoftFocus.h"
#include "Function/Effect/IBEffectRows.h"
#include "Function/Effect/IBEffectStream.h"
#include "Function/Effect/IBEffectTables.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/Effect/IBResizeRows.h"
#include "Function/IBToneUtil.h"
#include "IBVectorPaths.h"
#include "Image/IBImageOverlap.h"
#include "Image/IBMath.h"

// The samples must be the ones of separate multiplications and additions: no fused
// multiply-add in any processor variant.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

struct RowScratch {
    std::vector<int32_t> r, g, b;
    std::vector<double> dark;
    explicit RowScratch(int w) : r(w), g(w), b(w), dark(w) {}
};

// The darkening of each pixel of row y. trunc(radius) > inner exactly when the whole squared
// distance reaches (inner + 1)^2 (the square root is correctly rounded), so inside the circle
// the darkening is 0 whatever the root.
struct DarkeningRow {
    double cx, dy2, edge, inner, falloff;
    DarkeningRow(const CIBPinhole::Shape& shape, int y)
        : cx(shape.cx),
          dy2(static_cast<double>(shape.cy - y) * (shape.cy - y)),
          edge((shape.inner + 1.0) * (shape.inner + 1.0)),
          inner(shape.inner),
          falloff(shape.falloff) {}

    double At(int x) const {
        const double dx = cx - x;
        const double squared = dx * dx + dy2;
        if (squared < edge) return 0.0;
        const double d = std::sqrt(squared) - inner;
        return falloff * (d * d) * 65280.0;
    }

    // The same for x from `from` up to `to`, four pixels at a time (the vector root is correctly
    // rounded too).
    __attribute__((target("avx2"))) void Fill4(double* out, int from, int to) const {
        const __m256d vcx = _mm256_set1_pd(cx), vdy2 = _mm256_set1_pd(dy2);
        const __m256d vedge = _mm256_set1_pd(edge), vinner = _mm256_set1_pd(inner);
        const __m256d vfalloff = _mm256_set1_pd(falloff), scale = _mm256_set1_pd(65280.0);
        const __m256d four = _mm256_set1_pd(4.0);
        __m256d xs = _mm256_add_pd(_mm256_set1_pd(from), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
        int x = from;
        for (; x + 4 <= to; x += 4, xs = _mm256_add_pd(xs, four)) {
            const __m256d dx = _mm256_sub_pd(vcx, xs);
            const __m256d squared = _mm256_add_pd(_mm256_mul_pd(dx, dx), vdy2);
            const __m256d d = _mm256_sub_pd(_mm256_sqrt_pd(squared), vinner);
            const __m256d dark = _mm256_mul_pd(_mm256_mul_pd(vfalloff, _mm256_mul_pd(d, d)), scale);
            const __m256d outside = _mm256_cmp_pd(squared, vedge, _CMP_GE_OQ);
            _mm256_storeu_pd(out + x, _mm256_and_pd(outside, dark));
        }
        for (; x < to; ++x) out[x] = At(x);
    }

    // out[x] = out[twice - x] for x from `from` up to `to`, four at a time; the values read lie
    // below `from`.
    __attribute__((target("avx2"))) static void Mirror4(double* out, int from, int to,
                                                        int64_t twice) {
        int x = from;
        for (; x + 4 <= to; x += 4) {
            const __m256d v = _mm256_loadu_pd(out + (twice - x - 3));
            _mm256_storeu_pd(out + x, _mm256_permute4x64_pd(v, 0x1B));
        }
        for (; x < to; ++x) out[x] = out[twice - x];
    }

    void Fill(double* out, int w) const {
        // The pixels inside the circle on this row, |cx - x| <= m with m^2 < edge - dy2 (whole
        // numbers, exact in doubles), take 0 without a root.
        int first = w, last = w;
        const double room = edge - dy2;
        const int64_t c = static_cast<int64_t>(cx);
        if (room > 0) {
            int64_t m = static_cast<int64_t>(std::sqrt(room));
            while (m > 0 && static_cast<double>(m) * m >= room) --m;
            while (static_cast<double>(m + 1) * (m + 1) < room) ++m;
            first = static_cast<int>(std::clamp<int64_t>(c - m, 0, w));
            last = static_cast<int>(std::clamp<int64_t>(c + m + 1, first, w));
        }
        // Pixels cx - d and cx + d lie at the same distance (the same square of a whole number,
        // exact in doubles), so the right of the centre repeats the left.
        const int half = static_cast<int>(std::clamp<int64_t>(c + 1, 0, w));
        const int mirrored = static_cast<int>(std::clamp<int64_t>(2 * c + 1, half, w));
        Direct(out, 0, half, first, last);
        if (IB_UseVectorPaths()) {
            Mirror4(out, half, mirrored, 2 * c);
        } else {
            for (int x = half; x < mirrored; ++x) out[x] = out[2 * c - x];
        }
        Direct(out, mirrored, w, first, last);
    }

    // Pixels from up to to, the zeros of the circle from first up to last.
    void Direct(double* out, int from, int to, int first, int last) const {
        const int zeroFrom = std::clamp(first, from, to), zeroTo = std::clamp(last, zeroFrom, to);
        std::fill(out + zeroFrom, out + zeroTo, 0.0);
        if (IB_UseVectorPaths()) {
            Fill4(out, from, zeroFrom);
            Fill4(out, zeroTo, to);
            return;
        }
        for (int x = from; x < zeroFrom; ++x) out[x] = At(x);
        for (int x = zeroTo; x < to; ++x) out[x] = At(x);
    }
};

// The darkening and the drain of n pixels, in doubles throughout (every value an integer until
// the drain's product): the tone samples are at most 65280 and the darkening at least 0, so only
// 0 can limit the darkened sample; the drained sample lies between the median and the sample
// (0 < colour < 1, and rounding keeps the product no larger than the difference), so it needs no
// limit at all.
void DrainRow(int n, double colour, int32_t* r, int32_t* g, int32_t* b, const double* darkening) {
    for (int x = 0; x < n; ++x) {
        const double dark = darkening[x];
        const double vr = std::trunc(std::max(0.0, r[x] - dark));
        const double vg = std::trunc(std::max(0.0, g[x] - dark));
        const double vb = std::trunc(std::max(0.0, b[x] - dark));
        const double mid = std::max(std::min(vr, vg), std::min(std::max(vr, vg), vb));
        r[x] = static_cast<int32_t>((vr - mid) * colour + mid);
        g[x] = static_cast<int32_t>((vg - mid) * colour + mid);
        b[x] = static_cast<int32_t>((vb - mid) * colour + mid);
    }
}

// The same four pixels at a time.
__attribute__((target("avx2"))) void DrainRow4(int n, double colour, int32_t* r, int32_t* g,
                                               int32_t* b, const double* darkening) {
    const __m256d zero = _mm256_setzero_pd(), c = _mm256_set1_pd(colour);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m256d dark = _mm256_loadu_pd(darkening + x);
        int32_t* rows[3] = {r + x, g + x, b + x};
        __m256d v[3];
        for (int k = 0; k < 3; ++k) {
            const __m256d t =
                _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<__m128i*>(rows[k])));
            v[k] = _mm256_round_pd(_mm256_max_pd(_mm256_sub_pd(t, dark), zero),
                                   _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        }
        const __m256d mid = _mm256_max_pd(_mm256_min_pd(v[0], v[1]),
                                          _mm256_min_pd(_mm256_max_pd(v[0], v[1]), v[2]));
        for (int k = 0; k < 3; ++k) {
            const __m256d drained = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v[k], mid), c), mid);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[k]), _mm256_cvttpd_epi32(drained));
        }
    }
    DrainRow(n - x, colour, r + x, g + x, b + x, darkening + x);
}

// The pixel steps of one row after the soft focus: tone, darkening, drain toward the median.
// The channels are taken apart first so that the arithmetic runs on whole vectors.
inline __attribute__((always_inline)) void ToneApartLoop(const uint16_t* row, int w,
                                                         const uint16_t* tr, const uint16_t* tg,
                                                         const uint16_t* tb, int32_t* __restrict r,
                                                         int32_t* __restrict g,
                                                         int32_t* __restrict b) {
    for (int x = 0; x < w; ++x) {
        r[x] = tr[row[3 * x]];
        g[x] = tg[row[3 * x + 1]];
        b[x] = tb[row[3 * x + 2]];
    }
}
IB_VECTOR_VARIANTS(ToneApart,
                   (const uint16_t* row, int w, const uint16_t* tr, const uint16_t* tg,
                    const uint16_t* tb, int32_t* __restrict r, int32_t* __restrict g,
                    int32_t* __restrict b),
                   (row, w, tr, tg, tb, r, g, b))

inline __attribute__((always_inline)) void TogetherLoop(uint16_t* row, int w,
                                                        const int32_t* __restrict r,
                                                        const int32_t* __restrict g,
                                                        const int32_t* __restrict b) {
    for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<uint16_t>(r[x]);
        row[3 * x + 1] = static_cast<uint16_t>(g[x]);
        row[3 * x + 2] = static_cast<uint16_t>(b[x]);
    }
}
IB_VECTOR_VARIANTS(Together,
                   (uint16_t * row, int w, const int32_t* __restrict r, const int32_t* __restrict g,
                    const int32_t* __restrict b),
                   (row, w, r, g, b))

void PixelRow(uint16_t* row, int w, int y, const CIBPinhole::Shape& shape, const uint16_t* tr,
              const uint16_t* tg, const uint16_t* tb, RowScratch& scratch) {
    DarkeningRow(shape, y).Fill(scratch.dark.data(), w);
    int32_t *r = scratch.r.data(), *g = scratch.g.data(), *b = scratch.b.data();
    ToneApart(row, w, tr, tg, tb, r, g, b);
    if (IB_UseVectorPaths()) {
        DrainRow4(w, shape.colour, r, g, b, scratch.dark.data());
    } else {
        DrainRow(w, shape.colour, r, g, b, scratch.dark.data());
    }
    Together(row, w, r, g, b);
}

// The pixels of a row that the fused row below takes at a time: its samples, in each form, stay
// in the first-level cache beside the table lines.
constexpr int kChunk = 128;

// The bits of the double 2^52, whose low bits then hold a whole number below 2^52 exactly.
constexpr uint64_t kTwo52Bits = 0x4330000000000000;

// The drain of eight pixels whose channels are apart (toned samples r, g, b) back into 24
// interleaved samples at out (past the caches for Stream, out then 16-byte aligned): the
// arithmetic of DrainRow4. Channel R of pixel j is sample 3j of the eight pixels' three vectors
// of samples, so lane l of vector k holds R for l = 0, 3, 6 in vector 0, l = 1, 4, 7 in vector 1
// and l = 2, 5 in vector 2 (G and B shift the pattern by one vector each): one permutation per
// channel and two blends per vector interleave them.
template <bool Stream>
__attribute__((target("avx2"))) inline void Drain8(const int32_t* r, const int32_t* g,
                                                   const int32_t* b, const double* darkening,
                                                   __m256d colour, uint16_t* out) {
    const __m256d zero = _mm256_setzero_pd();
    const int32_t* rows[3] = {r, g, b};
    __m128i drained[3][2];
    for (int h = 0; h < 2; ++h) {
        const __m256d dark = _mm256_loadu_pd(darkening + 4 * h);
        // Inside the circle nothing is taken: a toned sample, a whole number of at least 0,
        // is its own darkened sample.
        const bool none = _mm256_testz_si256(_mm256_castpd_si256(dark), _mm256_castpd_si256(dark));
        __m256d v[3];
        for (int k = 0; k < 3; ++k) {
            const __m256d t = _mm256_cvtepi32_pd(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + 4 * h)));
            v[k] = none ? t
                        : _mm256_round_pd(_mm256_max_pd(_mm256_sub_pd(t, dark), zero),
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        }
        const __m256d mid = _mm256_max_pd(_mm256_min_pd(v[0], v[1]),
                                          _mm256_min_pd(_mm256_max_pd(v[0], v[1]), v[2]));
        for (int k = 0; k < 3; ++k) {
            drained[k][h] = _mm256_cvttpd_epi32(
                _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v[k], mid), colour), mid));
        }
    }
    // Pixel j's channel goes to the lane that the pattern gives it in its vector.
    const __m256i toR = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    const __m256i toG = _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2);
    const __m256i toB = _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
    constexpr int k036 = 0x49, k147 = 0x92, k25 = 0x24;
    const __m256i vr =
        _mm256_permutevar8x32_epi32(_mm256_set_m128i(drained[0][1], drained[0][0]), toR);
    const __m256i vg =
        _mm256_permutevar8x32_epi32(_mm256_set_m128i(drained[1][1], drained[1][0]), toG);
    const __m256i vb =
        _mm256_permutevar8x32_epi32(_mm256_set_m128i(drained[2][1], drained[2][0]), toB);
    const __m256i o0 = _mm256_blend_epi32(_mm256_blend_epi32(vr, vg, k147), vb, k25);
    const __m256i o1 = _mm256_blend_epi32(_mm256_blend_epi32(vr, vg, k25), vb, k036);
    const __m256i o2 = _mm256_blend_epi32(_mm256_blend_epi32(vr, vg, k036), vb, k147);
    // Every drained sample lies in 0 .. 65280, so packing keeps it.
    const __m256i first = _mm256_permute4x64_epi64(_mm256_packus_epi32(o0, o1), 0xD8);
    const __m256i last = _mm256_permute4x64_epi64(_mm256_packus_epi32(o2, o2), 0xD8);
    auto* to = reinterpret_cast<__m128i*>(out);
    if constexpr (Stream) {
        _mm_stream_si128(to, _mm256_castsi256_si128(first));
        _mm_stream_si128(to + 1, _mm256_extracti128_si256(first, 1));
        _mm_stream_si128(to + 2, _mm256_castsi256_si128(last));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), first);
        _mm_storeu_si128(to + 2, _mm256_castsi256_si128(last));
    }
}

// Four 16-bit samples as the doubles 2^52 + sample (the sample in the low bits, exact): less
// 2^52 they are the samples, and the difference of two is the samples' difference. This spares
// the vector units' slower conversion.
__attribute__((target("avx2"))) inline __m256d Raised4(const uint16_t* at) {
    const __m256i wide =
        _mm256_cvtepu16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    return _mm256_castsi256_pd(_mm256_or_si256(wide, _mm256_set1_epi64x(kTwo52Bits)));
}

__attribute__((target("avx2"))) inline __m256d Lowered(__m256d raised) {
    return _mm256_sub_pd(raised, _mm256_set1_pd(4503599627370496.0));
}

// Four samples of the blurred row and their blend with the sharp ones, as doubles: the blur
// a + trunc((b - a) x f) limited to 0 .. 65280 (a alone for Copy), the blend
// trunc(sharp x kSharp + blur x kBlur), the samples of IB_LerpRow and IB_MixRow. Without Limit
// the caller knows the limit to change nothing: a and b at most 65280 and f at least 0 (so the
// blur lies between a and b).
template <bool Copy, bool Limit>
__attribute__((target("avx2"))) inline __m128i Blend4(const uint16_t* sharp, const uint16_t* a,
                                                      const uint16_t* b, __m256d f) {
    const __m256d raisedA = Raised4(a);
    __m256d blur = Lowered(raisedA);
    if constexpr (!Copy) {
        const __m256d part = _mm256_round_pd(_mm256_mul_pd(_mm256_sub_pd(Raised4(b), raisedA), f),
                                             _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        blur = _mm256_add_pd(blur, part);
        if constexpr (Limit) {
            blur = _mm256_min_pd(_mm256_max_pd(blur, _mm256_setzero_pd()), _mm256_set1_pd(65280.0));
        }
    }
    return _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_mul_pd(Lowered(Raised4(sharp)), _mm256_set1_pd(CIBSoftFocus::kSharp)),
                      _mm256_mul_pd(blur, _mm256_set1_pd(CIBSoftFocus::kBlur))));
}

// The blends of 3n samples from s0 on into mixed, eight at a time.
template <bool Copy, bool Limit>
__attribute__((target("avx2"))) void BlendChunk(const uint16_t* sharp, const uint16_t* a,
                                                const uint16_t* b, __m256d f, int64_t s0, int n,
                                                uint16_t* mixed) {
    for (int k = 0; k < 3 * n; k += 8) {
        const int64_t at = s0 + k;
        const __m128i lo = Blend4<Copy, Limit>(sharp + at, a + at, b + at, f);
        const __m128i hi = Blend4<Copy, Limit>(sharp + at + 4, a + at + 4, b + at + 4, f);
        _mm_store_si128(reinterpret_cast<__m128i*>(mixed + k), _mm_packus_epi32(lo, hi));
    }
}

// The enlargement's last step, the soft focus's blend, the tone, the darkening and the drain of
// one row in one pass, a chunk of pixels at a time: out = the pixel steps of the blend of sharp
// with the blur between the rows a and b, the samples of IB_LerpRow, IB_MixRow and PixelRow one
// after the other. `bounded`: a and b at most 65280 and f at least 0. Each chunk of sharp is
// read before the chunk of out is written, so out may be sharp itself. Stream: out written past
// the caches, 16-byte aligned. Returns the number of pixels done, a multiple of eight; the rest
// of the row is left to the caller.
template <bool Stream>
__attribute__((target("avx2"))) int FusedRow8(const uint16_t* sharp, const uint16_t* a,
                                              const uint16_t* b, double f, bool copy, bool bounded,
                                              uint16_t* out, int w, const double* darkening,
                                              const uint16_t* tone, double colour) {
    alignas(32) uint16_t mixed[3 * kChunk];
    alignas(32) int32_t r[kChunk], g[kChunk], bl[kChunk];
    const __m256d vf = _mm256_set1_pd(f), vc = _mm256_set1_pd(colour);
    const int whole = w / 8 * 8;
    for (int x0 = 0; x0 < whole; x0 += kChunk) {
        const int n = std::min(kChunk, whole - x0);
        const int64_t s0 = 3 * static_cast<int64_t>(x0);
        if (copy) {
            BlendChunk<true, false>(sharp, a, b, vf, s0, n, mixed);
        } else if (bounded) {
            BlendChunk<false, false>(sharp, a, b, vf, s0, n, mixed);
        } else {
            BlendChunk<false, true>(sharp, a, b, vf, s0, n, mixed);
        }
        // Four pixels' samples in three words, taken apart in general registers: the vector
        // units stay free for the blend and the drain.
        for (int j = 0; j < n; j += 4) {
            uint64_t word[3];
            std::memcpy(word, mixed + 3 * j, sizeof(word));
            const auto at = [&](int i) { return tone[(word[i / 4] >> (16 * (i % 4))) & 0xFFFF]; };
            r[j] = at(0);
            g[j] = at(1);
            bl[j] = at(2);
            r[j + 1] = at(3);
            g[j + 1] = at(4);
            bl[j + 1] = at(5);
            r[j + 2] = at(6);
            g[j + 2] = at(7);
            bl[j + 2] = at(8);
            r[j + 3] = at(9);
            g[j + 3] = at(10);
            bl[j + 3] = at(11);
        }
        for (int j = 0; j < n; j += 8) {
            Drain8<Stream>(r + j, g + j, bl + j, darkening + x0 + j, vc, out + s0 + 3 * j);
        }
    }
    return whole;
}

// One row from its sharp samples and the two rows of the blur's pass along x that it lies
// between, into target (past the caches where `stream`): the blur's pass down, the blend, then
// the pixel steps with one tone table for all three channels. row is scratch of one row's
// samples; sharp may be target itself.
void MixedRow(const uint16_t* sharp, const uint16_t* a, const uint16_t* b, double f, bool copy,
              bool bounded, uint16_t* target, bool stream, uint16_t* row, int w, int y,
              const CIBPinhole::Shape& shape, const uint16_t* tone, RowScratch& scratch) {
    const int64_t n = 3 * static_cast<int64_t>(w);
    const auto blend = [&](int64_t at, int64_t count, uint16_t* out) {
        if (copy) {
            std::copy(a + at, a + at + count, out);
        } else {
            IB_LerpRow(a + at, b + at, out, count, f);
        }
        IB_MixRow(sharp + at, CIBSoftFocus::kSharp, out, CIBSoftFocus::kBlur, out, count);
    };
    if (!IB_UseVectorPaths()) {
        blend(0, n, row);
        PixelRow(row, w, y, shape, tone, tone, tone, scratch);
        if (stream) {
            IB_StreamRow(row, target, n);
        } else {
            std::copy(row, row + n, target);
        }
        return;
    }
    // The blocks of eight pixels go straight into target, past the caches where its row allows.
    DarkeningRow(shape, y).Fill(scratch.dark.data(), w);
    const bool direct = stream && (reinterpret_cast<uintptr_t>(target) & 15) == 0;
    const int done = direct ? FusedRow8<true>(sharp, a, b, f, copy, bounded, target, w,
                                              scratch.dark.data(), tone, shape.colour)
                            : FusedRow8<false>(sharp, a, b, f, copy, bounded, target, w,
                                               scratch.dark.data(), tone, shape.colour);
    if (done < w) {
        const int64_t at = 3 * static_cast<int64_t>(done);
        const int rest = w - done;
        blend(at, n - at, row);
        int32_t *r = scratch.r.data(), *g = scratch.g.data(), *bl = scratch.b.data();
        ToneApart(row, rest, tone, tone, tone, r, g, bl);
        DrainRow(rest, shape.colour, r, g, bl, scratch.dark.data() + done);
        Together(row, rest, r, g, bl);
        std::copy(row, row + (n - at), target + at);
    }
    // The row is complete for other threads when the call returns.
    if (direct) _mm_sfence();
}

// The soft focus of the pinhole (level 3) row by row, each row finished before it goes into
// dst: `mixed`(sharp, a, b, f, copy, bounded, target, stream, row, y) makes row y of dst
// (target, written past the caches where `stream`; row is scratch) from the sharp samples and
// the two rows a and b of the blur's pass along x that the pass down takes it from (with its
// weight f, or a alone where `copy`; `bounded` where a and b hold no sample above 65280 and f is
// at least 0): the samples of CIBSoftFocus::softFocus(src, dst, 3), then the
// pixel steps, without a whole enlarged blur and without a copy of src. `finish`(row, y) makes
// the pixel steps alone, in place. Row y of src is read before row y of dst is written, so src
// may be dst itself (the same buffer and shape). False, with nothing written, where the
// enlargement cannot be streamed or the images share memory otherwise.
template <class Mixed, class Finish>
bool SoftFocusRows(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, Mixed&& mixed, Finish&& finish) {
    const int w = src.GetWidth(), h = src.GetHeight();
    int sw = 0, sh = 0;
    CIBSoftFocus::SmallSize(w, h, 3, sw, sh);
    const bool same = src.GetImagePtr() == dst.GetImagePtr() && src.GetWidth() == dst.GetWidth() &&
                      src.GetHeight() == dst.GetHeight() && src.GetStride() == dst.GetStride();
    const bool apart = dst.GetImagePtr() == nullptr || !IB_ImagesOverlap(src, dst);
    if (!(same || apart) || !IB_StreamsEnlargement(sw, sh, w, h)) return false;
    bool blurred = false;
    IB_RunCorrection(&src, &dst, [&] {
        CIBEffectTool tool;
        CIBImageRAW8_8 small;
        tool.ResizeFast(src, small, sw, sh);
        tool.GaussianFiller(small, 2);
        if (!same) ib_effect::Ensure(dst, w, h);
        const int64_t n = static_cast<int64_t>(w) * CIBImageRAW8_8::kChannels;
        // The enlargement of the blur (CIBEffectTool::ResizeFast(small, _, w, h), both passes
        // linear) is made here row by row: each row of the pass along x once, as the pass down
        // reaches it, and the pass down within the finishing of each output row.
        const ib_effect::LinearTable across(sw, w), down(sh, h);
        // Every row of the pass along x holds samples of small (copied) or samples limited to
        // 65280: where small's are, so are the rows'.
        bool limited = true;
        for (int y = 0; y < sh && limited; ++y) {
            const uint16_t* in = small.RowPtr(y);
            limited = *std::max_element(in, in + static_cast<int64_t>(sw) * 3) <= 65280;
        }
        ib_effect::RowPair<uint16_t> made(static_cast<size_t>(n));
        const auto blurRow = [&](int y) -> const uint16_t* {
            if (sw == w) return small.RowPtr(y);
            return made.Get(y, [&](int from, uint16_t* out) {
                ib_effect::LinearRow<uint16_t, CIBImageRAW8_8::kChannels>(small.RowPtr(from), sw,
                                                                          out, across, w, 65280);
            });
        };
        // Each row is written once, past the caches when the image is large (nothing reads it
        // again here).
        const bool stream = IBChannelTables::Streams(dst);
        std::vector<uint16_t> row(static_cast<size_t>(n));
        for (int y = 0; y < h; ++y) {
            const int c = down.c[y];
            const bool copy = down.copy[y] != 0;
            const uint16_t* a = blurRow(c);
            const uint16_t* b = copy ? a : blurRow(c + 1);
            mixed(src.RowPtr(y), a, b, down.f[y], copy, limited && down.f[y] >= 0.0, dst.RowPtr(y),
                  stream, row.data(), y);
        }
        blurred = true;
    });
    if (!blurred) {
        // A recoverable failure before any row: dst is a copy of src, as the soft focus leaves.
        for (int y = 0; y < h; ++y) finish(dst.RowPtr(y), y);
    }
    return true;
}

uint16_t Limit88(double v) {
    return IB_Sample88(v);
}

}  // namespace

CIBPinhole::Shape CIBPinhole::MakeShape(int width, int height, int level) {
    Shape s;
    const double w = width, h = height;
    const double diagonal = IBsqrt(w * w + h * h);
    const double longest = std::max(width, height);
    s.cx = width / 2;
    s.cy = height / 2;
    s.inner = static_cast<int>(level * longest * (-0.03) + 0.4 * diagonal);
    s.outer = 0.58 * diagonal;
    s.falloff = 1.0 / ((s.outer - s.inner) * (s.outer - s.inner));
    s.colour = (100 - 5 * level) / 100.0;
    s.contrast = static_cast<int>(2.5 * level);
    return s;
}

double CIBPinhole::Darkening(const Shape& shape, int x, int y) {
    const double dx = shape.cx - x, dy = shape.cy - y;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (static_cast<int>(r) <= shape.inner) return 0.0;
    const double d = r - shape.inner;
    return shape.falloff * (d * d) * 65280.0;
}

void CIBPinhole::Drain(int32_t rgb[3], double colour) {
    const int32_t lo = std::min({rgb[0], rgb[1], rgb[2]});
    const int32_t hi = std::max({rgb[0], rgb[1], rgb[2]});
    const int32_t mid = rgb[0] + rgb[1] + rgb[2] - lo - hi;
    for (int c = 0; c < 3; ++c) {
        rgb[c] = Limit88((rgb[c] - mid) * colour + mid);
    }
}

void CIBPinhole::gradeControl(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int /*level*/) {
    CIBSoftFocus().softFocus(&src, &dst, 3);
}

void CIBPinhole::pinholeFAST(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                             CIBImageRAW8_8& work) {
    IB_RequireLevel(level, 1, 10);
    if (!IB_HasPixels(src) || !IB_HasPixels(dst)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // The work image is scratch: empty whichever way the call ends.
    struct Emptied {
        CIBImageRAW8_8& image;
        ~Emptied() { image.Delete(); }
    } emptied{work};
    const int w = src->GetWidth(), h = src->GetHeight();
    const Shape shape = MakeShape(w, h, level);
    std::vector<uint16_t> tone;
    bool ready = false;
    IB_RunCorrection(src, dst, [&] {
        tone = IB_SampleTable(IB_EffectToneCurve(shape.contrast));
        ready = true;
    });
    if (!ready) return;
    RowScratch scratch(w);
    const auto pixels = [&](uint16_t* row, int y) {
        PixelRow(row, w, y, shape, tone.data(), tone.data(), tone.data(), scratch);
    };
    const auto mixed = [&](const uint16_t* sharp, const uint16_t* a, const uint16_t* b, double f,
                           bool copy, bool bounded, uint16_t* target, bool stream, uint16_t* row,
                           int y) {
        MixedRow(sharp, a, b, f, copy, bounded, target, stream, row, w, y, shape, tone.data(),
                 scratch);
    };
    // Where the soft focus cannot stream its rows, src (which may be a view of dst's buffer,
    // replaced by the soft focus) is read once into the work image first.
    if (!SoftFocusRows(*src, *dst, mixed, pixels)) {
        IB_CopyInto(*src, work);
        gradeControl(work, *dst, level);
        work.Delete();
        for (int y = 0; y < h; ++y) pixels(dst->RowPtr(y), y);
    }
}

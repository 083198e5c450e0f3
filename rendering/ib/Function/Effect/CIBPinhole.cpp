// The pinhole effect of a toy camera.
#include "Function/Effect/CIBPinhole.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/CIBSoftFocus.h"
#include "Function/Effect/IBEffectRows.h"
#include "Function/Effect/IBEffectStream.h"
#include "Function/Effect/IBEffectTables.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/IBToneUtil.h"
#include "IBVectorPaths.h"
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

    void Fill(double* out, int w) const {
        // The pixels inside the circle on this row, |cx - x| <= m with m^2 < edge - dy2 (whole
        // numbers, exact in doubles), take 0 without a root.
        int first = w, last = w;
        const double room = edge - dy2;
        if (room > 0) {
            int64_t m = static_cast<int64_t>(std::sqrt(room));
            while (m > 0 && static_cast<double>(m) * m >= room) --m;
            while (static_cast<double>(m + 1) * (m + 1) < room) ++m;
            const int64_t c = static_cast<int64_t>(cx);
            first = static_cast<int>(std::clamp<int64_t>(c - m, 0, w));
            last = static_cast<int>(std::clamp<int64_t>(c + m + 1, first, w));
        }
        std::fill(out + first, out + last, 0.0);
        if (IB_UseVectorPaths()) {
            Fill4(out, 0, first);
            Fill4(out, last, w);
            return;
        }
        for (int x = 0; x < first; ++x) out[x] = At(x);
        for (int x = last; x < w; ++x) out[x] = At(x);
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

// One memory range holding all rows of an image.
bool Overlap(const CIBImageRAW8_8& a, const CIBImageRAW8_8& b) {
    const auto range = [](const CIBImageRAW8_8& i) {
        const auto* first = reinterpret_cast<const char*>(i.GetImagePtr());
        return std::make_pair(first, first + static_cast<int64_t>(i.GetStride()) * i.GetHeight());
    };
    const auto ra = range(a), rb = range(b);
    return ra.first < rb.second && rb.first < ra.second;
}

// The soft focus of the pinhole (level 3) row by row, each row changed in place by
// `finish`(row, y) before it goes into dst: the samples of CIBSoftFocus::softFocus(src, dst, 3)
// without a whole enlarged blur and without a copy of src. Row y of src is read before row y of
// dst is written, so src may be dst itself (the same buffer and shape). False, with nothing
// written, where the enlargement cannot be streamed or the images share memory otherwise.
template <class Finish>
bool SoftFocusRows(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, Finish&& finish) {
    const int w = src.GetWidth(), h = src.GetHeight();
    int sw = 0, sh = 0;
    CIBSoftFocus::SmallSize(w, h, 3, sw, sh);
    const bool same = src.GetImagePtr() == dst.GetImagePtr() && src.GetWidth() == dst.GetWidth() &&
                      src.GetHeight() == dst.GetHeight() && src.GetStride() == dst.GetStride();
    const bool apart = dst.GetImagePtr() == nullptr || !Overlap(src, dst);
    if (!(same || apart) || !IB_StreamsEnlargement(sw, sh, w, h)) return false;
    bool blurred = false;
    IB_RunCorrection(&src, &dst, [&] {
        CIBEffectTool tool;
        CIBImageRAW8_8 small;
        tool.ResizeFast(src, small, sw, sh);
        tool.GaussianFiller(small, 2);
        if (!same) ib_effect::Ensure(dst, w, h);
        const int64_t n = static_cast<int64_t>(w) * CIBImageRAW8_8::kChannels;
        // Each row is finished in a row of its own and then written once, past the caches when
        // the image is large (nothing reads it again here).
        const bool stream = IBChannelTables::Streams(dst);
        std::vector<uint16_t> row(static_cast<size_t>(n));
        IB_EnlargeRows(small, w, h, [&](int y, const uint16_t* blur) {
            IB_MixRow(src.RowPtr(y), CIBSoftFocus::kSharp, blur, CIBSoftFocus::kBlur, row.data(),
                      n);
            finish(row.data(), y);
            if (stream) {
                IB_StreamRow(row.data(), dst.RowPtr(y), n);
            } else {
                std::copy(row.begin(), row.end(), dst.RowPtr(y));
            }
        });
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
    std::vector<uint16_t> table[3];
    bool ready = false;
    IB_RunCorrection(src, dst, [&] {
        const IBEffectToneTables tone(shape.contrast);
        table[0] = IB_SampleTable(tone.r);
        table[1] = IB_SampleTable(tone.g);
        table[2] = IB_SampleTable(tone.b);
        ready = true;
    });
    if (!ready) return;
    RowScratch scratch(w);
    const auto pixels = [&](uint16_t* row, int y) {
        PixelRow(row, w, y, shape, table[0].data(), table[1].data(), table[2].data(), scratch);
    };
    // Where the soft focus cannot stream its rows, src (which may be a view of dst's buffer,
    // replaced by the soft focus) is read once into the work image first.
    if (!SoftFocusRows(*src, *dst, pixels)) {
        IB_CopyInto(*src, work);
        gradeControl(work, *dst, level);
        work.Delete();
        for (int y = 0; y < h; ++y) pixels(dst->RowPtr(y), y);
    }
}

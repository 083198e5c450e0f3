// Tone adjustments: contrast and brightness, shade-off, sharpness, ground-colour removal.
#include "Function/CIBAdjustImage.h"

#include <algorithm>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IB_ADJUST_X86 1
#endif

#include "Function/IBToneUtil.h"
#include "IBVectorPaths.h"
#include "Image/CIBArray.h"
#include "Image/IBBuffer.h"

namespace {

constexpr int kTableSize = 65536;

// Reports the rows done on every odd row whenever the percentage changes from the last value
// reported (0 at the start), then 100; a false answer cancels the operation.
class RowProgress {
public:
    RowProgress(int height, CIBAdjustImage::Progress progress, void* context)
        : m_height(height), m_progress(progress), m_context(context) {}

    void Row(int y) {
        if (m_progress == nullptr || (y & 1) == 0) {
            return;
        }
        Report(static_cast<int>(static_cast<int64_t>(y) * 100 / m_height));
    }
    void Done() {
        if (m_progress != nullptr && m_last != 100) {
            Report(100);
        }
    }

private:
    void Report(int percent) {
        if (percent == m_last) {
            return;
        }
        m_last = percent;
        if (!m_progress(percent, m_context)) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
    }

    int m_height;
    CIBAdjustImage::Progress m_progress;
    void* m_context;
    int m_last = 0;
};

enum class MeanUse { ShadeOff, Sharpness };

// Writes the results of pixels [from, upTo) of a row whose windows the image's left or right
// edge clips, each from its window sums and its own pixel count d = rows x its columns.
// floor(sum / d) = trunc((sum + 0.5) x (1 / d)) in double: the true quotient of sum + 0.5 lies
// at least 0.5 / d (more than 2^-17) from an integer, the rounding of 1 / d and of the product
// moves it by less than 2^-35 (quotients stay below 2^17). Few pixels a row: one loop serves
// both paths.
void EmitClipped(const int32_t* sums, const uint16_t* src, uint16_t* dst, int from, int upTo,
                 int32_t rows, int r, int w, bool sharpen) {
    for (int p = from; p < upTo; ++p) {
        const int32_t cols = std::min(p + r, w - 1) - std::max(p - r, 0) + 1;
        const double inv = 1.0 / (rows * cols);
        for (int64_t i = 3 * int64_t{p}; i < 3 * int64_t{p} + 3; ++i) {
            const int32_t mean = static_cast<int32_t>((sums[i] + 0.5) * inv);
            dst[i] = IB_Clamp88(sharpen ? 2 * static_cast<int32_t>(src[i]) - mean : mean);
        }
    }
}

// Division of window sums by one pixel count d (2 <= d <= 2^15) as a multiplication:
// floor(s / d) = floor(s m / 2^k) with m = ceil(2^k / d), k = 31 + L and 2^(L-1) < d <= 2^L.
// With e = m d - 2^k < d, s m / 2^k = s / d + s e / (d 2^k), and the sum s of d samples stays
// below 2^16 d, so the excess stays below 2^16 d / 2^k <= 1 / d (2^k >= 2^16 d^2 for L <= 15):
// never enough to reach the next integer. m < 2^32, and s m < 2^63.
struct Divisor {
    explicit Divisor(int32_t d) {
        int l = 0;
        while ((int32_t{1} << l) < d) ++l;
        shift = 31 + l;
        multiplier = static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d);
    }
    uint32_t Divide(int32_t s) const {
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(s)) * multiplier >>
                                     shift);
    }
    uint32_t multiplier;
    int shift;
};

// The results of the interior samples [begin, end) of a row, whose windows all hold the pixel
// count of `by` (EmitClipped's results, by integer arithmetic alone).
template <bool Sharpen>
void EmitInnerPlain(const int32_t* sums, const uint16_t* src, uint16_t* dst, int64_t begin,
                    int64_t end, const Divisor& by) {
    for (int64_t i = begin; i < end; ++i) {
        const int32_t mean = static_cast<int32_t>(by.Divide(sums[i]));
        dst[i] = IB_Clamp88(Sharpen ? 2 * static_cast<int32_t>(src[i]) - mean : mean);
    }
}

#ifdef IB_ADJUST_X86
// The quotients of eight window sums: the even lanes' products shifted down by k, the odd
// lanes' by k - 32, which leaves each quotient in the upper half of its 64-bit lane.
__attribute__((target("avx2"))) inline __m256i Quotients8(const int32_t* s, __m256i m, __m128i even,
                                                          __m128i odd) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i lo = _mm256_srl_epi64(_mm256_mul_epu32(v, m), even);
    const __m256i hi = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), m), odd);
    return _mm256_blend_epi32(lo, hi, 0xAA);
}

// Sixteen samples' results: 2 x source - mean for sharpness; the signed pack limits them to
// 0 .. 65535, the minimum to 65280.
template <bool Sharpen>
__attribute__((target("avx2"))) void EmitInnerAvx2(const int32_t* sums, const uint16_t* src,
                                                   uint16_t* dst, int64_t begin, int64_t end,
                                                   const Divisor& by) {
    const __m256i m = _mm256_set1_epi32(static_cast<int32_t>(by.multiplier));
    const __m128i even = _mm_cvtsi32_si128(by.shift), odd = _mm_cvtsi32_si128(by.shift - 32);
    const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(65280));
    int64_t i = begin;
    for (; i + 16 <= end; i += 16) {
        __m256i a = Quotients8(sums + i, m, even, odd);
        __m256i b = Quotients8(sums + i + 8, m, even, odd);
        if constexpr (Sharpen) {
            const __m256i sa =
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            const __m256i sb = _mm256_cvtepu16_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8)));
            a = _mm256_sub_epi32(_mm256_add_epi32(sa, sa), a);
            b = _mm256_sub_epi32(_mm256_add_epi32(sb, sb), b);
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_min_epu16(packed, top));
    }
    EmitInnerPlain<Sharpen>(sums, src, dst, i, end, by);
}
#endif

template <bool Sharpen>
void EmitInner(const int32_t* sums, const uint16_t* src, uint16_t* dst, int64_t begin, int64_t end,
               const Divisor& by) {
#ifdef IB_ADJUST_X86
    if (IB_UseVectorPaths()) {
        EmitInnerAvx2<Sharpen>(sums, src, dst, begin, end, by);
        return;
    }
#endif
    EmitInnerPlain<Sharpen>(sums, src, dst, begin, end, by);
}

// Moves the column sums down one row: adds the row entering the window, drops the row leaving
// it (either may be absent at the top and bottom).
inline __attribute__((always_inline)) void MoveColumnsLoop(int32_t* c, const uint16_t* in,
                                                           const uint16_t* gone, int64_t n) {
    if (in != nullptr && gone != nullptr) {
        for (int64_t i = 0; i < n; ++i) c[i] += static_cast<int32_t>(in[i]) - gone[i];
    } else if (in != nullptr) {
        for (int64_t i = 0; i < n; ++i) c[i] += in[i];
    } else if (gone != nullptr) {
        for (int64_t i = 0; i < n; ++i) c[i] -= gone[i];
    }
}
IB_VECTOR_VARIANTS(MoveColumns, (int32_t * c, const uint16_t* in, const uint16_t* gone, int64_t n),
                   (c, in, gone, n))

#ifdef __SSE2__
// Window sums of pixels [x, end) along a row of column sums c, from the sums of pixel x - 1 in
// `sum`, into out[3 x ...]; returns the sums of pixel end - 1. The three sums of a pixel sit in
// one vector (its fourth lane carries the next pixel's first column sum along, unused): each
// vector load reads one column sum past the pixel, inside the zero padding at the row's end.
// Four pixels from `base` on are stored together as three whole aligned vectors (out + 3 base
// is aligned to 16 bytes), since one overlapping store per pixel costs more than the shuffles;
// the pixels around them are stored one by one, each store writing one sum past the pixel,
// which the next store overwrites and the last leaves in a spare sum. Kept apart so that the
// sums stay in registers.
__attribute__((noinline)) __m128i RunWindowSums(__m128i sum, const int32_t* c, int32_t* out, int x,
                                                int end, int r, int base) {
    auto step = [&](int64_t at) {
        __m128i v =
            _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 3 * (at + r))),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 3 * (at - r - 1))));
        // Opaque to the optimiser, so that it cannot regroup (sum + enter) - leave, which puts
        // two additions instead of one on the chain from pixel to pixel.
        asm("" : "+x"(v));
        return v;
    };
    auto one = [&](int at) {
        sum = _mm_add_epi32(sum, step(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * int64_t{at}), sum);
    };
    for (; x < end && (x - base) % 4 != 0; ++x) one(x);
    for (; x + 4 <= end; x += 4) {
        const __m128i a = _mm_add_epi32(sum, step(x));
        const __m128i b = _mm_add_epi32(a, step(x + 1));
        const __m128i e = _mm_add_epi32(b, step(x + 2));
        sum = _mm_add_epi32(e, step(x + 3));
        const __m128 pa = _mm_castsi128_ps(a), pb = _mm_castsi128_ps(b);
        const __m128 pe = _mm_castsi128_ps(e), pd = _mm_castsi128_ps(sum);
        // a0 a1 a2 b0 | b1 b2 e0 e1 | e2 d0 d1 d2
        const __m128 ab = _mm_shuffle_ps(pa, pb, _MM_SHUFFLE(0, 0, 2, 2));
        const __m128 ed = _mm_shuffle_ps(pe, pd, _MM_SHUFFLE(0, 0, 2, 2));
        float* to = reinterpret_cast<float*>(out + 3 * int64_t{x});
        _mm_store_ps(to, _mm_shuffle_ps(pa, ab, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_store_ps(to + 4, _mm_shuffle_ps(pb, pe, _MM_SHUFFLE(1, 0, 2, 1)));
        _mm_store_ps(to + 8, _mm_shuffle_ps(ed, pd, _MM_SHUFFLE(2, 1, 2, 0)));
    }
    for (; x < end; ++x) one(x);
    return sum;
}
#endif

// The local mean of every pixel over the square of side 2r + 1 centred on it, clipped to the
// image, divided by the pixels inside. Column sums over the clipped rows are kept and moved by
// one row in and one row out per row; each row then runs a sum along the column sums, so a
// pixel costs the same whatever the radius. With r at most 90 a window sum stays below 2^31.
// A row is done in pieces of kPiece pixels, each moving the column sums that its pixels reach,
// running its window sums and writing its results, so that the column sums, window sums and
// samples a piece touches stay in the first-level cache.
template <MeanUse Use>
void LocalMean(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int r, RowProgress& progress) {
    constexpr bool kSharpen = Use == MeanUse::Sharpness;
    constexpr int kPiece = 256;
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int64_t n = static_cast<int64_t>(w) * 3;
    // The column sums sit between r + 1 zero columns on either side, so the running sum along
    // a row adds and drops columns without tests at the borders.
    const int64_t pad = 3 * (static_cast<int64_t>(r) + 1);
    IBBuffer<int32_t> columns(static_cast<size_t>(n + 2 * pad));
    // The window sums of one piece, with one spare sum for the vector store of its last pixel.
    alignas(64) int32_t sums[3 * kPiece + 4];
    std::fill(columns.get(), columns.get() + n + 2 * pad, 0);
    int32_t* c = columns.get() + pad;
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const uint16_t* s = src->RowPtr(y);
        for (int64_t i = 0; i < n; ++i) c[i] += s[i];
    }
    // The interior columns share one pixel count; the clipped ones have their own.
    const int innerBegin = std::min(r + 1, w);
    const int innerEnd = std::max(innerBegin, w - r);
    for (int y = 0; y < h; ++y) {
        const uint16_t* in = y > 0 && y + r < h ? src->RowPtr(y + r) : nullptr;
        const uint16_t* gone = y > 0 && y - r - 1 >= 0 ? src->RowPtr(y - r - 1) : nullptr;
        const int32_t rows = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
        const uint16_t* sp = src->RowPtr(y);
        uint16_t* d = dst->RowPtr(y);
        const Divisor inner(rows * (2 * r + 1));
        // The columns moved so far in this row.
        int moved = 0;
        int32_t s0 = 0, s1 = 0, s2 = 0;
#ifdef __SSE2__
        __m128i sum = _mm_setzero_si128();
#endif
        for (int x0 = 0; x0 < w; x0 += kPiece) {
            const int x1 = std::min(w, x0 + kPiece);
            // Pixel x reaches column x + r.
            const int reach = std::min(w, x1 + r);
            if (in != nullptr || gone != nullptr) {
                const int64_t at = 3 * int64_t{moved};
                MoveColumns(c + at, in != nullptr ? in + at : nullptr,
                            gone != nullptr ? gone + at : nullptr, 3 * int64_t{reach - moved});
            }
            moved = reach;
            // Window sums along the piece: out[3 (x - x0) + k] for pixel x, channel k.
            int32_t* out = sums - 3 * int64_t{x0};
            int x = x0;
            if (x0 == 0) {
                for (int i = 0; i <= std::min(r, w - 1); ++i) {
                    s0 += c[3 * i];
                    s1 += c[3 * i + 1];
                    s2 += c[3 * i + 2];
                }
                out[0] = s0;
                out[1] = s1;
                out[2] = s2;
                x = 1;
#ifdef __SSE2__
                sum = _mm_setr_epi32(s0, s1, s2, 0);
#endif
            }
#ifdef __SSE2__
            sum = RunWindowSums(sum, c, out, x, x1, r, x0);
            x = x1;
#endif
            for (; x < x1; ++x) {
                const int32_t* enter = c + 3 * static_cast<int64_t>(x + r);
                const int32_t* leave = c + 3 * static_cast<int64_t>(x - r - 1);
                s0 += enter[0] - leave[0];
                s1 += enter[1] - leave[1];
                s2 += enter[2] - leave[2];
                out[3 * x] = s0;
                out[3 * x + 1] = s1;
                out[3 * x + 2] = s2;
            }
            EmitClipped(out, sp, d, x0, std::min(x1, innerBegin), rows, r, w, kSharpen);
            const int b = std::max(x0, innerBegin), e = std::min(x1, innerEnd);
            if (b < e) {
                EmitInner<kSharpen>(out, sp, d, 3 * int64_t{b}, 3 * int64_t{e}, inner);
            }
            EmitClipped(out, sp, d, std::max(x0, innerEnd), x1, rows, r, w, kSharpen);
        }
        progress.Row(y);
    }
    progress.Done();
}

template <MeanUse Use>
void RunLocalMean(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                  CIBAdjustImage::Progress progress, void* context) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int r = CIBAdjustImage::WindowRadius(w, h, level);
    RowProgress rows(h, progress, context);
    if (src->GetImagePtr() != nullptr && dst->GetImagePtr() == src->GetImagePtr()) {
        // One buffer: the windows would read pixels already written, so the work reads a copy,
        // which is also what a cancelled or failed run leaves.
        CIBImageRAW8_8 copy(dst->GetColorSpace());
        copy.Create(w, h);
        IB_CopySamples(src, &copy);
        IB_RunCorrection(&copy, dst, [&] { LocalMean<Use>(&copy, dst, r, rows); });
        return;
    }
    IB_RunCorrection(src, dst, [&] {
        if (w <= 0 || h <= 0 || src->GetImagePtr() == nullptr) {
            IB_PassThrough(src, dst);
            return;
        }
        IB_PrepareDestination(src, dst);
        LocalMean<Use>(src, dst, r, rows);
    });
}

}  // namespace

int CIBAdjustImage::WindowRadius(int width, int height, int level) {
    const int r = static_cast<int>(std::min(width, height) * static_cast<double>(level) / 1200.0);
    return r > level ? std::min(r, 90) : level;
}

void CIBAdjustImage::MakeLookUpTable(int contrast, int brightness,
                                     CIBArray<unsigned short, 256>& curve) {
    IB_RequireLevel(contrast, -100, 100);
    IB_RequireLevel(brightness, -100, 100);
    try {
        curve.RemoveAll();
        CIBArray<unsigned short, 256> made;
        for (int k = 0; k < kTableSize; ++k) {
            const int32_t x = std::clamp(k + 256 * brightness, 0, 65535) - 32768;
            int32_t y = x;
            if (contrast > 0) {
                const int32_t v = 65536 - contrast * 65535 / 100;
                y = static_cast<int32_t>(static_cast<int64_t>(x) * 65536 / v);
            } else if (contrast < 0) {
                const int32_t c = 65536 + contrast * 65535 / 100;
                y = static_cast<int32_t>(static_cast<int64_t>(x) * c / 65536);
            }
            made.Add(static_cast<unsigned short>(std::clamp(y, -32768, 32512) + 32768));
        }
        curve.Swap(made);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) {
            throw;
        }
        for (int k = 0; k < curve.GetCount(); ++k) {
            curve[k] = static_cast<unsigned short>(std::min(k, 65280));
        }
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBAdjustImage::AdjustImage(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                 const CIBArray<unsigned short, 256>& curve) {
    IB_RequireImages(src, dst);
    // Every 16-bit sample indexes the curve.
    if (curve.GetCount() < kTableSize || curve.GetData() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        IB_PrepareDestination(src, dst);
        IB_ApplySampleTable(src, dst, curve.GetData());
    });
}

void CIBAdjustImage::ShadeOff(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                              Progress progress, void* context) {
    RunLocalMean<MeanUse::ShadeOff>(src, dst, level, progress, context);
}

void CIBAdjustImage::Sharpness(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                               Progress progress, void* context) {
    RunLocalMean<MeanUse::Sharpness>(src, dst, level, progress, context);
}

void CIBAdjustImage::RemoveGroundwork(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 10);
    IB_RunCorrection(src, dst, [&] {
        IB_PrepareDestination(src, dst);
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        const double gain = level / 2097152.0;
        for (int y = 0; y < h; ++y) {
            const uint16_t* s = src->RowPtr(y);
            uint16_t* d = dst->RowPtr(y);
            for (int x = 0; x < w; ++x) {
                const double c[3] = {s[3 * x] / 256.0, s[3 * x + 1] / 256.0, s[3 * x + 2] / 256.0};
                const double g = c[0] * c[1] * c[2] * gain;
                for (int k = 0; k < 3; ++k) {
                    const double v = c[k] + g;
                    d[3 * x + k] = v > 0.0 ? static_cast<uint16_t>(std::min(255.0, v) * 256.0) : 0;
                }
            }
        }
    });
}

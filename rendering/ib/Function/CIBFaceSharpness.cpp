// Sharpening of faces through an unsharp mask over each face, following the local contrast.
#include "Function/CIBFaceSharpness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IB_SHARPEN_X86 1
#endif

#include "Function/IBFaceRegion.h"
#include "Function/UsmTable.h"
#include "IBVectorPaths.h"
#include "Image/IBMemory.h"

namespace {

constexpr int kMaxRadius = 90;
// Summed channel differences to the eight samples at which the sharpening is full.
constexpr int kFullContrast = 8 * 11520;

// Half of an edge's length, through the integer squared length.
int HalfEdge(const CIBPoint& a, const CIBPoint& b) {
    const int64_t dx = static_cast<int64_t>(b.x) - a.x;
    const int64_t dy = static_cast<int64_t>(b.y) - a.y;
    return static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy) + 0.5)) / 2;
}

int Radius(int p, int q, double growth) {
    const double area = (2.0 * q + 1) * (2.0 * p + 1) / 600 / 900;
    const int r = static_cast<int>(std::sqrt(area) * growth + 0.5);
    return std::max(1, std::min(kMaxRadius, r));
}

// An ellipse with semi-axis p along the face's top edge and q across it, and the half-extents
// of its bounding box. `ok` is false when the direction is degenerate.
struct Ellipse {
    double c = 1, s = 0;
    double p = 0, q = 0;
    int ex = 0, ey = 0;
    bool ok = true;

    Ellipse(const CIBQuadrangle& quad, int semiP, int semiQ) : p(semiP), q(semiQ) {
        const int dx = quad.topRight.x - quad.topLeft.x;
        const int dy = quad.topRight.y - quad.topLeft.y;
        if (dy == 0) {
            c = quad.topLeft.x < quad.topRight.x ? 1 : -1;
            ex = semiP;
            ey = semiQ;
        } else if (dx == 0) {
            c = 0;
            s = quad.topLeft.y < quad.topRight.y ? 1 : -1;
            ex = semiQ;
            ey = semiP;
        } else {
            const double len = IB_Distance(quad.topLeft, quad.topRight);
            if (len < 0.0001) {
                ok = false;
                return;
            }
            c = dx / len;
            s = dy / len;
            const double tx = p * p * c * c + q * q * s * s;
            const double ty = p * p * s * s + q * q * c * c;
            // The face may turn either way: the magnitude of the direction decides.
            if (std::fabs(s) < 0.0001 || tx < 0.0001 || ty < 0.0001) {
                ok = false;
                return;
            }
            ex = static_cast<int>(std::lround(std::sqrt(tx)));
            ey = static_cast<int>(std::lround(std::sqrt(ty)));
        }
    }

    // Weight at offset (k, j) from the centre; 0 outside the ellipse.
    int Weight(int k, int j) const {
        const double u = c * k + s * j;
        const double v = c * j - s * k;
        const double d2 = u * u + v * v;
        if (d2 == 0) return 255;
        const double rho = std::sqrt(d2 / (u * u / (p * p) + v * v / (q * q)));
        const double delta = std::sqrt(d2);
        if (delta > rho) return 0;
        if (delta <= 0.7 * rho) return 255;
        return static_cast<int>((rho - delta) * 255 / rho / 0.3 + 0.5);
    }
};

void ResetTable(UsmTable& table) {
    IBFree(table.mask);
    table = UsmTable{};
    table.usable = false;
    table.radius = 0;
}

void AllocateMask(UsmTable& table, int width, int height) {
    const int64_t bytes = static_cast<int64_t>(width) * height;
    if (bytes <= 0 || bytes > INT32_MAX) {
        throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
    }
    table.mask = static_cast<uint8_t*>(IBAlloc(static_cast<unsigned long>(bytes)));
    IBmemset(table.mask, 0, static_cast<unsigned long>(bytes));
    table.size = static_cast<int32_t>(bytes);
    table.capacity = static_cast<int32_t>(bytes);
    table.width = width;
    table.height = height;
}

// Runs a mask maker's body: a recoverable error marks the table not valid.
template <class Body>
void MakeGuarded(UsmTable& table, Body&& body) {
    try {
        body();
        table.usable = true;
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
        table.usable = false;
    }
}

bool UseVectors();

// Column sums of the three channels over a band of rows, for a run of columns.
struct ColumnSums {
    int c0 = 0, nc = 0;
    std::vector<uint32_t> v;
    void Init(int from, int to) {
        c0 = from;
        nc = to - from + 1;
        // One spare sum: the vector forms read a fourth lane past a column's three.
        v.assign(static_cast<size_t>(nc) * 3 + 1, 0);
    }
    // Row `row` into (add) or out of the sums of the columns ca .. cb.
    void Row(const uint16_t* row, bool add, int ca, int cb) {
        const uint16_t* p = row + 3 * static_cast<int64_t>(ca);
        uint32_t* s = v.data() + 3 * static_cast<size_t>(ca - c0);
        const int n = (cb - ca + 1) * 3;
#ifdef IB_SHARPEN_X86
        if (UseVectors()) {
            RowAvx2(p, s, n, add);
            return;
        }
#endif
        if (add) {
            for (int i = 0; i < n; ++i) s[i] += p[i];
        } else {
            for (int i = 0; i < n; ++i) s[i] -= p[i];
        }
    }
    // Row `leaving` out of the band and row `entering` into it, in one pass.
    void Slide(const uint16_t* leaving, const uint16_t* entering, int ca, int cb) {
#ifdef IB_SHARPEN_X86
        if (UseVectors()) {
            SlideAvx2(leaving + 3 * static_cast<int64_t>(ca),
                      entering + 3 * static_cast<int64_t>(ca),
                      v.data() + 3 * static_cast<size_t>(ca - c0), (cb - ca + 1) * 3);
            return;
        }
#endif
        Row(leaving, false, ca, cb);
        Row(entering, true, ca, cb);
    }
    // The sums of the columns ca .. cb over the rows from .. to, made anew.
    void Make(CIBImageRAW8_8* image, int from, int to, int ca, int cb) {
        if (ca > cb) return;
        std::fill(v.begin() + 3 * (ca - c0), v.begin() + 3 * (cb - c0 + 1), 0u);
        for (int y = from; y <= to; ++y) Row(image->RowPtr(y), true, ca, cb);
    }
    const uint32_t* At(int x) const {
        return &v[static_cast<size_t>(x - c0) * 3];
    }

#ifdef IB_SHARPEN_X86
    __attribute__((target("avx2"))) static void SlideAvx2(const uint16_t* out, const uint16_t* in,
                                                          uint32_t* s, int n) {
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i a =
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            const __m256i b =
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)));
            __m256i* at = reinterpret_cast<__m256i*>(s + i);
            _mm256_storeu_si256(at,
                                _mm256_sub_epi32(_mm256_add_epi32(_mm256_loadu_si256(at), a), b));
        }
        for (; i < n; ++i) s[i] = s[i] + in[i] - out[i];
    }
#endif

#ifdef IB_SHARPEN_X86
    __attribute__((target("avx2"))) static void RowAvx2(const uint16_t* p, uint32_t* s, int n,
                                                        bool add) {
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i in =
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            __m256i* at = reinterpret_cast<__m256i*>(s + i);
            const __m256i old = _mm256_loadu_si256(at);
            _mm256_storeu_si256(at, add ? _mm256_add_epi32(old, in) : _mm256_sub_epi32(old, in));
        }
        for (; i < n; ++i) s[i] = add ? s[i] + p[i] : s[i] - p[i];
    }
#endif
};

// Per sample of a row, the summed absolute differences to the samples r pixels away in the
// eight directions, for the samples k = base .. base + n - 1 (all eight must lie in the image).
#ifdef IB_SHARPEN_X86
// SampleContrast sixteen samples at a time; returns how many it did.
__attribute__((target("avx2"))) int SampleContrastAvx2(const uint16_t* const* q,
                                                       const uint16_t* row, int base, int n,
                                                       int* out) {
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const int k = base + i;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
        const __m256i zero = _mm256_setzero_si256();
        // Widened within the 128-bit halves: lo holds samples 0-3 and 8-11, hi 4-7 and 12-15.
        __m256i lo = zero, hi = zero;
        for (int t = 0; t < 8; ++t) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q[t] + k));
            const __m256i d = _mm256_or_si256(_mm256_subs_epu16(a, v), _mm256_subs_epu16(v, a));
            lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(d, zero));
            hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(d, zero));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}
#endif

void SampleContrast(const uint16_t* up, const uint16_t* row, const uint16_t* down, int r, int base,
                    int n, int* out) {
    const int o = 3 * r;
    const uint16_t* q[8] = {up - o, up, up + o, row - o, row + o, down - o, down, down + o};
    int i = 0;
#ifdef IB_SHARPEN_X86
    if (UseVectors()) i = SampleContrastAvx2(q, row, base, n, out);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const int k = base + i;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
        __m128i lo = zero, hi = zero;
        for (const uint16_t* p : q) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            const __m128i d = _mm_or_si128(_mm_subs_epu16(a, v), _mm_subs_epu16(v, a));
            lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(d, zero));
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(d, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), hi);
    }
#endif
    for (; i < n; ++i) {
        const int k = base + i;
        const int v = row[k];
        int acc = 0;
        for (const uint16_t* p : q) acc += std::abs(p[k] - v);
        out[i] = acc;
    }
}

// The contrast factor of a pixel with all eight samples in the image and summed differences D
// below full strength: D / (8 x 11520). Divided on the spot: a table of every D would be read
// at random and miss the cache.
inline double Interior(int64_t diff) {
    return static_cast<double>(diff) / kFullContrast;
}

// amount x contrast x mask weight of pixel x of a row: the contrast against the eight samples
// r pixels away that lie in the image (`diffs` holds the summed differences of the columns
// ix0 .. ix1 - 1, whose eight all do).
struct PixelStrength {
    const uint16_t* up = nullptr;  // row y - r, or null
    const uint16_t* row = nullptr;
    const uint16_t* down = nullptr;  // row y + r, or null
    int w = 0, r = 0, ix0 = 0, ix1 = 0;
    double amount = 1;
    const double* weights = nullptr;
    const int* diffs = nullptr;

    double operator()(int x, int mv) const {
        const uint16_t* px = row + 3 * x;
        int n = 0;
        int64_t diff = 0;
        if (x >= ix0 && x < ix1) {
            const int* a = &diffs[static_cast<size_t>(3 * (x - ix0))];
            diff = a[0] + a[1] + a[2];
            n = 9;
        } else {
            const uint16_t* rowsAt[3] = {up, row, down};
            for (const uint16_t* line : rowsAt) {
                if (line == nullptr) continue;
                for (int k = -1; k <= 1; ++k) {
                    const int xx = x + k * r;
                    if (xx < 0 || xx >= w) continue;
                    const uint16_t* q = line + 3 * xx;
                    diff +=
                        std::abs(q[0] - px[0]) + std::abs(q[1] - px[1]) + std::abs(q[2] - px[2]);
                    ++n;
                }
            }
        }
        double contrast;
        if (n == 9) {
            contrast = diff < kFullContrast ? Interior(diff) : 1.0;
        } else {
            const double norm = static_cast<double>(n - 1) * 11520;
            if (norm <= 0) {
                throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
            }
            contrast = std::min(1.0, static_cast<double>(diff) / norm);
        }
        return amount * contrast * weights[mv];
    }
};

// The per-sample inputs of one row's sharpening, sample k belonging to pixel x0 + k / 3: the
// window sum of its channel, its pixel's strength and the reciprocal of its window's count, or
// -1 where the mask leaves the pixel as it is.
struct SampleInputs {
    std::vector<uint32_t> sum;
    std::vector<double> strength, inverse;
    // One spare entry each: the vector forms write a fourth lane past a pixel's three.
    explicit SampleInputs(int pixels)
        : sum(3 * static_cast<size_t>(pixels) + 1),
          strength(3 * static_cast<size_t>(pixels) + 1),
          inverse(3 * static_cast<size_t>(pixels) + 1) {}
};

// out = e limited to 0 .. 65280 for e = trunc((v - mean) x strength + v + 0.5) and mean =
// trunc((sum + 0.5) x inverse), the integer quotient of the window (a remainder moves the
// quotient by at least 1 / count, far more than the reciprocal's rounding).
inline uint16_t SharpSample(int v, uint32_t sum, double strength, double inverse) {
    const int mean = static_cast<int>((sum + 0.5) * inverse);
    return IB_Sample88(static_cast<int>((v - mean) * strength + v + 0.5));
}

// Samples k0 .. k1 - 1 of a row whose sample 0 is in[0] and out[0].
void ApplyPlain(const uint16_t* in, uint16_t* out, const SampleInputs& s, int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
        if (s.inverse[k] < 0) continue;
        out[k] = SharpSample(in[k], s.sum[k], s.strength[k], s.inverse[k]);
    }
}

#ifdef IB_SHARPEN_X86
// SharpSample for four samples v with the same operations in the same order, as int32. The mean's
// product is positive, so its truncation is a floor; kept in double, the mean and v - mean are
// the same integers the plain form converts. The limits come before the truncation, which
// gives the plain form's results and keeps large values from wrapping.
__attribute__((target("avx2"))) inline __m128i Sharpened4(__m128i v, __m128i sums, __m256d strength,
                                                          __m256d inverse) {
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d value = _mm256_cvtepi32_pd(v);
    // Window sums stay below 2^31, so the signed conversion reads them exactly.
    const __m256d mean =
        _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(sums), half), inverse));
    const __m256d moved = _mm256_mul_pd(_mm256_sub_pd(value, mean), strength);
    const __m256d e = _mm256_add_pd(_mm256_add_pd(moved, value), half);
    // max gives its second operand for NaN: 0, as the plain form's limit does.
    return _mm256_cvttpd_epi32(
        _mm256_min_pd(_mm256_max_pd(e, _mm256_setzero_pd()), _mm256_set1_pd(65280.0)));
}

__attribute__((target("avx2"))) inline __m128i Load4(const uint16_t* p) {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// SharpSample for four samples at in and out; a sample whose inverse is negative keeps out's
// value.
__attribute__((target("avx2"))) inline void Sharp4(const uint16_t* in, uint16_t* out, __m128i sums,
                                                   __m256d strength, __m256d inverse) {
    const __m256d keep = _mm256_cmp_pd(inverse, _mm256_setzero_pd(), _CMP_LT_OQ);
    const __m128i limited = Sharpened4(Load4(in), sums, strength, inverse);
    // The four 64-bit lane masks narrowed to 32 bits.
    const __m128i keep32 = _mm_castps_si128(_mm256_castps256_ps128(_mm256_permutevar8x32_ps(
        _mm256_castpd_ps(keep), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7))));
    const __m128i chosen = _mm_blendv_epi8(limited, Load4(out), keep32);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(chosen, chosen));
}

// ApplyPlain over samples k0 .. k1 - 1, four at a time.
__attribute__((target("avx2"))) void ApplyAvx2(const uint16_t* in, uint16_t* out,
                                               const SampleInputs& s, int k0, int k1) {
    int k = k0;
    for (; k + 4 <= k1; k += 4) {
        Sharp4(in + k, out + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.sum[k])),
               _mm256_loadu_pd(&s.strength[k]), _mm256_loadu_pd(&s.inverse[k]));
    }
    for (; k < k1; ++k) {
        if (s.inverse[k] < 0) continue;
        out[k] = SharpSample(in[k], s.sum[k], s.strength[k], s.inverse[k]);
    }
}

// The inputs of the pixels x = xa .. xb - 1 of a row whose windows lie wholly in the image and
// whose eight contrast samples do too, with the operations of the plain loop: the window sums
// slide by one column (`sum` holds those of pixel xa - 1 and returns those of xb - 1), the
// count, and so its reciprocal, is the same for all.
struct InteriorRun {
    const uint32_t* cols;  // column sums of column c0 onwards, three per column
    int c0, r;
    const uint8_t* m;  // mask values, indexed by image column
    const int* diffs;  // summed sample differences from column ix0 onwards
    int ix0, x0;       // x0: the pixel of input 0
    double amount, inverse;
    const double* weights;
    // Fetched ahead while the pixels are worked on, the row the column sums take in next and
    // the next output row, both indexed by sample from pixel x0 (null where there is none).
    const uint16_t* nextIn;
    const uint16_t* nextOut;
};

// Four pixels at a time are sharpened at once into out (sample 0 is pixel x0's); the rest get
// their inputs. Returns the first pixel left to apply from the inputs.
__attribute__((target("avx2"))) int PrepareInteriorAvx2(const InteriorRun& run, int xa, int xb,
                                                        uint32_t* sum, SampleInputs& inputs,
                                                        const uint16_t* in, uint16_t* out) {
    __m128i window = _mm_setr_epi32(static_cast<int>(sum[0]), static_cast<int>(sum[1]),
                                    static_cast<int>(sum[2]), 0);
    const __m256d inverse = _mm256_set1_pd(run.inverse), skip = _mm256_set1_pd(-1.0);
    const __m256d full = _mm256_set1_pd(kFullContrast), one = _mm256_set1_pd(1.0);
    const __m256d amount = _mm256_set1_pd(run.amount), top = _mm256_set1_pd(255.0);
    const auto slide = [&](int x) {
        const __m128i entering =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.cols + 3 * (x + run.r - run.c0)));
        const __m128i leaving = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(run.cols + 3 * (x - run.r - 1 - run.c0)));
        window = _mm_add_epi32(_mm_sub_epi32(window, leaving), entering);
        return window;
    };
    int x = xa;
    // Four pixels at a time: their strengths side by side, spread over their twelve samples, and
    // their window sums regrouped from one vector per pixel to one per four samples. Pointers
    // step along (the run's fields in locals: the stores to out could otherwise alias them).
    const size_t k0 = 3 * static_cast<size_t>(xa - run.x0);
    const uint32_t* entering = run.cols + 3 * (xa + run.r - run.c0);
    const uint32_t* leaving = run.cols + 3 * (xa - run.r - 1 - run.c0);
    const int* d = run.diffs + 3 * (xa - run.ix0);
    const uint8_t* weights = run.m + xa;
    const uint16_t* from = in + k0;
    uint16_t* to = out + k0;
    // Rows to fetch ahead; without one the current row is touched again, which costs nothing.
    const char* aheadIn =
        reinterpret_cast<const char*>(run.nextIn != nullptr ? run.nextIn + k0 : from);
    const char* aheadOut =
        reinterpret_cast<const char*>(run.nextOut != nullptr ? run.nextOut + k0 : to);
    for (; x + 4 <= xb; x += 4, entering += 12, leaving += 12, d += 12, weights += 4, from += 12,
                        to += 12, aheadIn += 24, aheadOut += 24) {
        _mm_prefetch(aheadIn, _MM_HINT_T0);
        _mm_prefetch(aheadOut, _MM_HINT_T0);
        const auto step = [&](int i) {
            window = _mm_add_epi32(
                _mm_sub_epi32(window,
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + 3 * i))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + 3 * i)));
            return window;
        };
        const __m128i w0 = step(0), w1 = step(1), w2 = step(2), w3 = step(3);
        const __m128i s0 = _mm_blend_epi32(w0, _mm_slli_si128(w1, 12), 0x8);
        const __m128i s1 = _mm_blend_epi32(_mm_srli_si128(w1, 4), _mm_slli_si128(w2, 8), 0xC);
        const __m128i s2 = _mm_blend_epi32(_mm_srli_si128(w2, 8), _mm_slli_si128(w3, 4), 0xE);
        // Each pixel's three summed differences: lanes 0 and 3 of the sums of three shifted
        // loads are pixels x and x + 1 (x + 2 and x + 3 from six samples on).
        const auto at = [d](int i) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        };
        const __m128i near = _mm_add_epi32(_mm_add_epi32(at(0), at(1)), at(2));
        const __m128i far = _mm_add_epi32(_mm_add_epi32(at(6), at(7)), at(8));
        const __m128i diff = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(near), _mm_castsi128_ps(far), _MM_SHUFFLE(3, 0, 3, 0)));
        uint32_t masks;
        std::memcpy(&masks, weights, 4);
        const __m128i mv = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(masks)));
        // D / (8 x 11520) limited to 1 (the rule's full strength), and the weight m / 255.
        const __m256d contrast = _mm256_min_pd(_mm256_div_pd(_mm256_cvtepi32_pd(diff), full), one);
        const __m256d weight = _mm256_div_pd(_mm256_cvtepi32_pd(mv), top);
        const __m256d factor = _mm256_mul_pd(_mm256_mul_pd(amount, contrast), weight);
        const __m256d f0 = _mm256_permute4x64_pd(factor, 0x40);
        const __m256d f1 = _mm256_permute4x64_pd(factor, 0xA5);
        const __m256d f2 = _mm256_permute4x64_pd(factor, 0xFE);
        // A zero byte among the four weights (rare inside a row's span): those pixels keep
        // out's values.
        if (((masks - 0x01010101u) & ~masks & 0x80808080u) != 0) {
            const __m256d none = _mm256_castsi256_pd(
                _mm256_cvtepi32_epi64(_mm_cmpeq_epi32(mv, _mm_setzero_si128())));
            const __m256d reciprocal = _mm256_blendv_pd(inverse, skip, none);
            Sharp4(from, to, s0, f0, _mm256_permute4x64_pd(reciprocal, 0x40));
            Sharp4(from + 4, to + 4, s1, f1, _mm256_permute4x64_pd(reciprocal, 0xA5));
            Sharp4(from + 8, to + 8, s2, f2, _mm256_permute4x64_pd(reciprocal, 0xFE));
            continue;
        }
        const __m128i e0 = Sharpened4(Load4(from), s0, f0, inverse);
        const __m128i e1 = Sharpened4(Load4(from + 4), s1, f1, inverse);
        const __m128i e2 = Sharpened4(Load4(from + 8), s2, f2, inverse);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi32(e0, e1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 8), _mm_packus_epi32(e2, e2));
    }
    const int applied = x;
    for (; x < xb; ++x) {
        const size_t k = 3 * static_cast<size_t>(x - run.x0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&inputs.sum[k]), slide(x));
        const int mv = run.m[x];
        if (mv == 0) {
            _mm256_storeu_pd(&inputs.inverse[k], skip);
            continue;
        }
        const int* d = &run.diffs[static_cast<size_t>(3 * (x - run.ix0))];
        const int64_t diff = d[0] + d[1] + d[2];
        const double contrast = std::min(Interior(diff), 1.0);
        const double factor = run.amount * contrast * run.weights[mv];
        _mm256_storeu_pd(&inputs.strength[k], _mm256_set1_pd(factor));
        _mm256_storeu_pd(&inputs.inverse[k], inverse);
    }
    alignas(16) uint32_t last[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), window);
    sum[0] = last[0];
    sum[1] = last[1];
    sum[2] = last[2];
    return applied;
}
#endif

// Narrows x0 .. x1 - 1 to the columns from the first to the last nonzero weight m[x] (x0 >= x1
// when there is none).
void MaskSpan(const uint8_t* m, int& x0, int& x1) {
    int a = x0, b = x1;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (a + 16 <= b) {
        const int nonzero = ~_mm_movemask_epi8(_mm_cmpeq_epi8(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + a)), zero)) &
                            0xFFFF;
        if (nonzero != 0) {
            a += __builtin_ctz(static_cast<unsigned>(nonzero));
            break;
        }
        a += 16;
    }
#endif
    while (a < b && m[a] == 0) ++a;
#ifdef __SSE2__
    while (b - 16 >= a) {
        const int nonzero =
            ~_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + b - 16)), zero)) &
            0xFFFF;
        if (nonzero != 0) {
            b -= __builtin_clz(static_cast<unsigned>(nonzero)) - 16;
            break;
        }
        b -= 16;
    }
#endif
    while (b > a && m[b - 1] == 0) --b;
    x0 = a;
    x1 = b;
}

bool UseVectors() {
#ifdef IB_SHARPEN_X86
    return IB_UseVectorPaths();
#else
    return false;
#endif
}

// Each row's span of changed pixels, and the columns whose sums it keeps: those some row at or
// before it and some row at or after it read (all of them in place, where the sums keep reading
// the rows as they were when they entered). Each column is then made once and dropped once,
// however the spans vary.
struct RowPlan {
    std::vector<int> spanFrom, spanTo, keepFrom, keepTo;
};

RowPlan PlanRows(const UsmTable& table, int w, int x0, int y0, int x1, int y1, bool inPlace) {
    const int r = table.radius;
    RowPlan plan;
    plan.spanFrom.resize(static_cast<size_t>(y1 - y0));
    plan.spanTo.resize(plan.spanFrom.size());
    plan.keepFrom.resize(plan.spanFrom.size());
    plan.keepTo.resize(plan.spanFrom.size());
    std::vector<int>& spanFrom = plan.spanFrom;
    std::vector<int>& spanTo = plan.spanTo;
    for (int y = y0; y < y1; ++y) {
        int sx0 = x0, sx1 = x1;
        MaskSpan(table.mask + static_cast<int64_t>(y - table.y) * table.width - table.x, sx0, sx1);
        spanFrom[y - y0] = sx0;
        spanTo[y - y0] = sx1;
    }
    const int maskRows = y1 - y0;
    const auto reads = [&](int i, int& lo, int& hi) {
        if (inPlace) {
            lo = std::max(0, x0 - r);
            hi = std::min(w - 1, x1 - 1 + r);
        } else if (spanFrom[i] < spanTo[i]) {
            lo = std::min(lo, std::max(0, spanFrom[i] - r));
            hi = std::max(hi, std::min(w - 1, spanTo[i] - 1 + r));
        }
    };
    for (int i = 0, lo = INT32_MAX, hi = INT32_MIN; i < maskRows; ++i) {
        reads(i, lo, hi);
        plan.keepFrom[i] = lo;
        plan.keepTo[i] = hi;
    }
    for (int i = maskRows - 1, lo = INT32_MAX, hi = INT32_MIN; i >= 0; --i) {
        reads(i, lo, hi);
        plan.keepFrom[i] = std::max(plan.keepFrom[i], lo);
        plan.keepTo[i] = std::min(plan.keepTo[i], hi);
    }
    return plan;
}

// The column sums over a row's window of rows: which rows and which columns they hold now.
struct ColumnWindow {
    ColumnSums cols;
    int rowsFrom = 0, rowsTo = -1;
    // The columns whose sums are up to date (none yet).
    int keptFrom = 0, keptTo = -1;

    // To the rows from .. to and the columns keepA .. keepB: the kept columns that were up to
    // date slide by a row; the others are made anew.
    void Advance(CIBImageRAW8_8* src, int from, int to, int keepA, int keepB) {
        const int slideA = std::max(keptFrom, keepA), slideB = std::min(keptTo, keepB);
        if (slideA <= slideB) {
            if (from > rowsFrom && to > rowsTo) {
                cols.Slide(src->RowPtr(rowsFrom), src->RowPtr(to), slideA, slideB);
            } else {
                if (from > rowsFrom) cols.Row(src->RowPtr(rowsFrom), false, slideA, slideB);
                if (to > rowsTo) cols.Row(src->RowPtr(to), true, slideA, slideB);
            }
            cols.Make(src, from, to, keepA, std::min(keepB, slideA - 1));
            cols.Make(src, from, to, std::max(keepA, slideB + 1), keepB);
        } else {
            cols.Make(src, from, to, keepA, keepB);
        }
        keptFrom = keepA;
        keptTo = keepB;
        rowsFrom = from;
        rowsTo = to;
    }
};

// One row of the mask's box: its mask values (indexed by image column), the span of pixels it
// changes, the number of rows its windows sum, and its input and output from pixel x0 on with
// the rows fetched ahead (null where there is none).
struct SharpenRow {
    const uint8_t* m;
    int sx0, sx1;
    uint32_t rows;
    const uint16_t* in;
    uint16_t* out;
    const uint16_t* nextIn;
    const uint16_t* nextOut;
};

// The inputs of the row's pixels sx0 .. sx1 - 1 into `inputs` (sample 0 is pixel x0's), each
// pixel applied at once in place. With the vector forms, the interior run is sharpened into out
// as it goes; answers the first pixel after it (the row's interior start where there is none).
int PrepareRow(const ColumnSums& cols, const PixelStrength& strength, const SharpenRow& row, int x0,
               bool vectors, bool inPlace, SampleInputs& inputs) {
    const int w = strength.w;
    const int r = strength.r;
    const int sx0 = row.sx0, sx1 = row.sx1;
    const uint8_t* m = row.m;
    const double* weights = strength.weights;
    const int* sampleDiffs = strength.diffs;
#ifndef IB_SHARPEN_X86
    (void)vectors;
#endif
    // Running window sums over the columns max(0, x - r) .. min(w - 1, x + r), kept in
    // locals: the loop runs once per pixel of the mask's box.
    int left = std::max(0, sx0 - r);
    int right = std::min(w - 1, sx0 + r);
    uint32_t sum0 = 0, sum1 = 0, sum2 = 0;
    uint32_t lastCount = 0;
    double inverse = 0;
    for (int cx = left; cx <= right; ++cx) {
        const uint32_t* col = cols.At(cx);
        sum0 += col[0];
        sum1 += col[1];
        sum2 += col[2];
    }
    uint32_t* sums = inputs.sum.data();
    double* strengths = inputs.strength.data();
    double* inverses = inputs.inverse.data();
    const int ix0 = strength.ix0, ix1 = strength.ix1;
    const double amount = strength.amount;
    // The pixels whose window and contrast samples all lie in the image.
    const int xa = std::max({sx0 + 1, r + 1, ix0}), xb = std::min({sx1, w - r, ix1});
    int fusedTo = xa;
    for (int x = sx0; x < sx1; ++x) {
#ifdef IB_SHARPEN_X86
        if (vectors && x == xa && xa < xb) {
            const uint32_t count = static_cast<uint32_t>(2 * r + 1) * row.rows;
            if (count != lastCount) {
                lastCount = count;
                inverse = 1.0 / count;
            }
            const InteriorRun run{cols.v.data(), cols.c0, r,       m,          sampleDiffs, ix0, x0,
                                  amount,        inverse, weights, row.nextIn, row.nextOut};
            uint32_t window[3] = {sum0, sum1, sum2};
            fusedTo = PrepareInteriorAvx2(run, xa, xb, window, inputs, row.in, row.out);
            sum0 = window[0];
            sum1 = window[1];
            sum2 = window[2];
            left = xb - 1 - r;
            right = xb - 1 + r;
            x = xb - 1;
            continue;
        }
#endif
        if (x > sx0) {
            if (x - r - 1 >= 0) {
                const uint32_t* col = cols.At(x - r - 1);
                sum0 -= col[0];
                sum1 -= col[1];
                sum2 -= col[2];
                left = x - r;
            }
            if (x + r <= w - 1) {
                const uint32_t* col = cols.At(x + r);
                sum0 += col[0];
                sum1 += col[1];
                sum2 += col[2];
                right = x + r;
            }
        }
        const size_t k = 3 * static_cast<size_t>(x - x0);
        const int mv = m[x];
        if (mv == 0) {
            inverses[k] = inverses[k + 1] = inverses[k + 2] = -1;
            continue;
        }
        double factor;
        if (x >= ix0 && x < ix1) {
            // The common case of strength(x, mv), all eight samples in the image.
            const int* d = &sampleDiffs[static_cast<size_t>(3 * (x - ix0))];
            const int64_t diff = d[0] + d[1] + d[2];
            // At and above full strength the quotient is at least 1: the limit gives 1 as
            // the rule does, without a branch that the photo decides.
            const double contrast = std::min(Interior(diff), 1.0);
            factor = amount * contrast * weights[mv];
        } else {
            factor = strength(x, mv);
        }
        const uint32_t count = static_cast<uint32_t>(right - left + 1) * row.rows;
        if (count != lastCount) {
            lastCount = count;
            inverse = 1.0 / count;
        }
        sums[k] = sum0;
        sums[k + 1] = sum1;
        sums[k + 2] = sum2;
        strengths[k] = strengths[k + 1] = strengths[k + 2] = factor;
        inverses[k] = inverses[k + 1] = inverses[k + 2] = inverse;
        if (inPlace) {
            ApplyPlain(row.in, row.out, inputs, static_cast<int>(k), static_cast<int>(k) + 3);
        }
    }
    return fusedTo;
}

// The prepared inputs of a row's span sx0 .. sx1 - 1 applied to out, but for the pixels
// xa .. fusedTo - 1 that the vector forms wrote already.
void ApplyRow(const SharpenRow& row, const SampleInputs& inputs, int x0, int xa, int fusedTo,
              bool vectors) {
    const int lo = 3 * (row.sx0 - x0), hi = 3 * (row.sx1 - x0);
#ifdef IB_SHARPEN_X86
    if (vectors) {
        const int fusedFrom = std::max(lo, std::min(3 * (xa - x0), hi));
        const int fusedEnd = std::max(fusedFrom, 3 * (fusedTo - x0));
        ApplyAvx2(row.in, row.out, inputs, lo, fusedFrom);
        ApplyAvx2(row.in, row.out, inputs, fusedEnd, hi);
        return;
    }
#else
    (void)xa;
    (void)fusedTo;
    (void)vectors;
#endif
    ApplyPlain(row.in, row.out, inputs, lo, hi);
}

void Sharpen(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const UsmTable& table, bool vectors) {
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const int r = table.radius;
    // The part of the mask inside the image.
    const int x0 = table.x;
    const int y0 = table.y;
    const int x1 = std::min(w, table.x + table.width);
    const int y1 = std::min(h, table.y + table.height);
    if (x0 >= x1 || y0 >= y1) return;

    // The mask weights m / 255.
    double weights[256];
    for (int i = 0; i < 256; ++i) weights[i] = i / 255.0;

    std::vector<int> sampleDiffs(static_cast<size_t>(3) * (x1 - x0));
    SampleInputs inputs(x1 - x0);
    // In place, a pixel's contrast near the image's edge reads neighbours of its own row that
    // are already sharpened: each pixel is then written as soon as its inputs are known, one
    // after the other.
    const bool inPlace = src->GetImagePtr() == dst->GetImagePtr();
    if (inPlace) vectors = false;

    const RowPlan plan = PlanRows(table, w, x0, y0, x1, y1, inPlace);
    ColumnWindow window;
    window.cols.Init(std::max(0, x0 - r), std::min(w - 1, x1 - 1 + r));
    window.rowsFrom = std::max(0, y0 - r);
    window.rowsTo = std::min(h - 1, y0 + r);

    PixelStrength strength;
    strength.w = w;
    strength.r = r;
    strength.amount = table.amount;
    strength.weights = weights;
    strength.diffs = sampleDiffs.data();
    for (int y = y0; y < y1; ++y) {
        window.Advance(src, std::max(0, y - r), std::min(h - 1, y + r), plan.keepFrom[y - y0],
                       plan.keepTo[y - y0]);
        // Only the pixels from the row's first to its last nonzero weight change.
        const int sx0 = plan.spanFrom[y - y0], sx1 = plan.spanTo[y - y0];
        if (sx0 >= sx1) continue;
        const uint16_t* s = src->RowPtr(y);
        strength.row = s;
        strength.up = y - r >= 0 ? src->RowPtr(y - r) : nullptr;
        strength.down = y + r < h ? src->RowPtr(y + r) : nullptr;
        // Columns whose eight contrast samples all lie in the image.
        strength.ix0 = 0;
        strength.ix1 = 0;
        if (strength.up != nullptr && strength.down != nullptr) {
            strength.ix0 = std::max(x0, r);
            strength.ix1 = std::min(x1, w - r);
        }
        const int cx0 = std::max(strength.ix0, sx0), cx1 = std::min(strength.ix1, sx1);
        if (cx0 < cx1) {
            SampleContrast(strength.up, s, strength.down, r, 3 * cx0, 3 * (cx1 - cx0),
                           sampleDiffs.data() + 3 * (cx0 - strength.ix0));
        }
        const SharpenRow row{table.mask + static_cast<int64_t>(y - table.y) * table.width - table.x,
                             sx0,
                             sx1,
                             static_cast<uint32_t>(window.rowsTo - window.rowsFrom + 1),
                             s + 3 * x0,
                             dst->RowPtr(y) + 3 * x0,
                             y + 1 + r < h ? src->RowPtr(y + 1 + r) + 3 * x0 : nullptr,
                             y + 1 < y1 ? dst->RowPtr(y + 1) + 3 * x0 : nullptr};
        const int fusedTo = PrepareRow(window.cols, strength, row, x0, vectors, inPlace, inputs);
        if (inPlace) continue;
        const int xa = std::max({sx0 + 1, r + 1, strength.ix0});
        ApplyRow(row, inputs, x0, xa, fusedTo, vectors);
    }
}

}  // namespace

void CIBFaceSharpness::CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBFaceArray* faces,
                                          int level, UsmTable& table) {
    if (image == nullptr || faces == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RequireLevel(level, 1, 10);
    ResetTable(table);
    MakeGuarded(table, [&] {
        if (faces->GetCount() < 1) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        const int w = image->GetWidth();
        const int h = image->GetHeight();
        table.amount = 1.0;
        AllocateMask(table, w, h);
        table.x = 0;
        table.y = 0;
        const double growth = (level - 1) * 14 / 9.0 + 1;
        int failed = 0;
        for (int i = 0; i < faces->GetCount(); ++i) {
            const CIBFacePosition* face = faces->GetAt(i);
            if (face == nullptr || !IBQuadrangle_IsValid(face, w, h, nullptr)) continue;
            const int a = HalfEdge(face->topLeft, face->topRight);
            const int b = HalfEdge(face->topLeft, face->bottomLeft);
            if (static_cast<int64_t>(a) * b == 0) {
                ++failed;
                continue;
            }
            const int p = static_cast<int>(std::sqrt(9.0 * a * a + 4.0 * b * b) / 3 + 0.5);
            const int q = static_cast<int>(1.5 * p + 0.5);
            const Ellipse e(*face, p, q);
            if (!e.ok) {
                ++failed;
                continue;
            }
            table.radius = Radius(p, q, growth);
            if (static_cast<int64_t>(p) * q == 0) {
                ++failed;
                continue;
            }
            const int cx = (face->topLeft.x + face->bottomRight.x) / 2;
            const int cy = (face->topLeft.y + face->bottomRight.y) / 2;
            const int kTo = std::min(e.ex, w - 1 - cx);
            const int jTo = std::min(e.ey, h - 1 - cy);
            for (int j = -std::min(cy, e.ey); j <= jTo; ++j) {
                uint8_t* row = table.mask + static_cast<int64_t>(cy + j) * w + cx;
                for (int k = -std::min(cx, e.ex); k <= kTo; ++k) {
                    const int weight = e.Weight(k, j);
                    if (weight > row[k]) row[k] = static_cast<uint8_t>(weight);
                }
            }
        }
        if (failed == faces->GetCount()) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
    });
}

void CIBFaceSharpness::CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBQuadrangle* region,
                                          CIBUSMTARGET target, int level, UsmTable& table) {
    if (image == nullptr || region == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RequireLevel(level, 1, 10);
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (!IBQuadrangle_IsValid(region, w, h, nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    ResetTable(table);
    MakeGuarded(table, [&] {
        const int q = HalfEdge(region->topLeft, region->bottomLeft);
        const int p = HalfEdge(region->topLeft, region->topRight);
        if (static_cast<int64_t>(p) * q == 0) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        int step;
        if (target == CIBUSMTARGET_FACE) {
            step = 14;
        } else if (target == CIBUSMTARGET_REGION) {
            step = 9;
        } else {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        table.amount = 1.0;
        table.radius = Radius(p, q, (level - 1) * step / 9.0 + 1);
        const Ellipse e(*region, p, q);
        if (!e.ok) {
            throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
        }
        const int cx = (region->topLeft.x + region->bottomRight.x) / 2;
        const int cy = (region->topLeft.y + region->bottomRight.y) / 2;
        // Cut to the image: a quadrangle that is not a parallelogram can put its ellipse's box
        // past an edge, where the mask could not be applied.
        const int mx0 = std::max(0, cx - e.ex);
        const int my0 = std::max(0, cy - e.ey);
        const int mx1 = std::min(w - 1, cx + e.ex);
        const int my1 = std::min(h - 1, cy + e.ey);
        if (mx0 > mx1 || my0 > my1) {
            throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
        }
        AllocateMask(table, mx1 - mx0 + 1, my1 - my0 + 1);
        table.x = mx0;
        table.y = my0;
        for (int y = my0; y <= my1; ++y) {
            uint8_t* row = table.mask + static_cast<int64_t>(y - my0) * table.width - mx0;
            for (int x = mx0; x <= mx1; ++x) {
                row[x] = static_cast<uint8_t>(e.Weight(x - cx, y - cy));
            }
        }
    });
}

void CIBFaceSharpness::CIBFaceSharpnessCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                               UsmTable* table) {
    IB_RequireImages(src, dst);
    IB_RunGuarded(src, dst, [&] {
        if (table == nullptr || !table->usable || table->mask == nullptr) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        // The mask may end one pixel beyond the image; that column or row is not applied.
        if (src->GetWidth() != dst->GetWidth() || src->GetHeight() != dst->GetHeight() ||
            table->x < 0 || table->y < 0 ||
            static_cast<int64_t>(table->x) + table->width >
                static_cast<int64_t>(dst->GetWidth()) + 1 ||
            static_cast<int64_t>(table->y) + table->height >
                static_cast<int64_t>(dst->GetHeight()) + 1) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        if (table->amount <= 0) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        if (table->radius < 1 || table->radius > kMaxRadius || table->width <= 0 ||
            table->height <= 0 ||
            static_cast<int64_t>(table->width) * table->height > table->size) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        Sharpen(src, dst, *table, UseVectors());
    });
}

// Backlight correction: its measurement and its luminance curve.
#include "Function/CIBBackLight.h"

#include <algorithm>
#include <cmath>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Separate from the SSE2 test because the AVX2 code carries its own target attribute: it is
// compiled into any x86 build and chosen at run time.
#define IB_BACKLIGHT_X86 1
#endif

#include "Function/IBFaceRegion.h"
#include "IBVectorPaths.h"
#include "Image/CIBArray.h"
#include "Image/IBMath.h"

namespace {

// One entry per 16-bit sample value, so a luma can index the curve and the gain table without a
// range check.
constexpr int kCurveSize = 65536;
// 255 in 8.8 form (255 * 256). Samples can hold values up to 65535, so results are limited to this
// separately.
constexpr int kWhite = 65280;

using Curve = CIBArray<unsigned short, 256>;

// The weights add up to 1, so the result stays within the 16-bit range and can index a curve
// directly. The fraction is cut off, not rounded, and the vector versions must cut in the same
// way.
int Luma(const uint16_t* p) {
    return static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
}

void Fail(CIBException::CIBEx_t code) {
    throw CIBException(code);
}

// Runs a measurement: a recoverable error leaves both averages -1.
template <class Body>
void Measure(int& average, int& subject, Body&& body) {
    try {
        body();
    } catch (const CIBException& e) {
        // Errors that cannot be recovered from go on to the caller unchanged; the others become
        // the -1 pair, which MakeCurveParams later refuses.
        if (!e.canRecoveryException()) throw;
        average = -1;
        subject = -1;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

// A curve that already has the right size keeps its old values, so callers must overwrite the
// entries afterwards, as FillIdentity and BLC_GenerateCurve do.
void MakeEntries(Curve* curve) {
    if (curve->GetCount() == kCurveSize) return;
    curve->RemoveAll();
    for (int i = 0; i < kCurveSize; ++i) curve->Add(0);
}

void FillIdentity(Curve* curve) {
    MakeEntries(curve);
    unsigned short* c = curve->GetData();
    for (int i = 0; i < kCurveSize; ++i) c[i] = static_cast<unsigned short>(std::min(i, kWhite));
}

// Reads 65536 entries without looking at the count, so the caller has to check the size first. One
// differing entry is enough to answer false.
bool IsIdentity(const Curve* curve) {
    const unsigned short* c = curve->GetData();
    for (int i = 0; i < kCurveSize; ++i) {
        if (c[i] != std::min(i, kWhite)) return false;
    }
    return true;
}

// A curve value as stored: +128, truncated, limited to 0..65280 (a value that is not a number
// counts as black).
unsigned short Store(double v) {
    v += 128;
    // Written as a negated comparison because comparisons with NaN are false. Both limits come
    // before the cast to int, which is undefined for NaN and for values out of range.
    if (!(v >= 0)) return 0;
    if (v >= kWhite) return kWhite;
    return static_cast<unsigned short>(static_cast<int>(v));
}

// Draws the arc of the circle tangent to two lines between its contact points.
void DrawArc(std::vector<double>& line, double k1, double k2, double x0, double y0, double half) {
    double cx, cy, r, xa, xb;
    CIBBackLight::CalcContactPoint(k1, k2, x0, y0, half, cx, cy, r, xa, xb);
    // Contact points outside the curve, or NaN, leave the corner sharp. The test also protects the
    // indices below: at most 65280 + 128 = 65408, inside the 65536 entries.
    if (!(xa >= 0 && xa <= kWhite && xb >= 0 && xb <= kWhite)) return;
    const int from = static_cast<int>(xa + 128);
    const int to = static_cast<int>(xb + 128);
    for (int x = from; x < to; ++x) {
        const double dx = x - cx;
        // Takes the upper half of the circle, which suits a corner where the slope drops. The 128
        // offset can carry x slightly past the circle, so the radicand is held at 0 to keep the
        // root from giving NaN.
        line[static_cast<size_t>(x)] = std::sqrt(std::max(0.0, r * r - dx * dx)) + cy;
    }
}

// Builds three lines: from the origin to x = o, through the subject point (b, d) up to x = n, then
// on to white, and rounds the two corners. With b = 20000 and d = 30000, o is 12320, n is 27680
// and the slopes are about 1.62, 1.3 and 0.67.
void LinesAndArcs(int b, int d, std::vector<double>& line) {
    // Above 57599 the step of 7680 would reach white or pass it, so the upper corner falls on the
    // subject itself.
    const int n = b > 57599 ? b : b + 7680;
    double p = 1.3;
    // The middle line rises by 1.3 unless that leaves the last line a slope under 0.6, which would
    // flatten the highlights. The test for n at white comes first because the division would
    // otherwise be by zero.
    if (n != kWhite && (kWhite - ((n - b) * 1.3 + d)) / (kWhite - n) < 0.6) p = 1;
    // BLC_GenerateCurve sends subjects of 11520 or more here, so o is at least 3840 and can be
    // divided by.
    const int o = b - 7680;
    double t = p;
    // Falls back to slope 1 when the steeper middle line would meet the lower corner below the
    // identity. The next test does the same when the first line would be flatter than the middle
    // one, so that the curve bends downward there.
    if (d - 7680 * p < o) t = 1;
    if ((d - 7680 * t) / o < t) t = 1;
    const double w = (d - 7680 * t) / o;
    for (int x = 0; x <= o; ++x) line[static_cast<size_t>(x)] = x * w;
    // Solved to pass through (b, d): at x = b the terms in t cancel and d remains.
    for (int x = o + 1; x <= n; ++x) line[static_cast<size_t>(x)] = x * t + (d - b * t);
    // The entries the making reads back are the lines' own values.
    const double atO = o * w;
    const double atN = n * t + (d - b * t);
    double c = 0;
    if (n <= 65279) {
        // The line runs from the upper corner to (65280, 65280). The branch condition keeps n
        // below white, so the divisor is at least 1.
        c = (kWhite - atN) / (kWhite - n);
        for (int x = n + 1; x < kCurveSize; ++x) {
            line[static_cast<size_t>(x)] = x * c + (1 - c) * kWhite;
        }
    } else {
        for (int x = n + 1; x < kCurveSize; ++x) line[static_cast<size_t>(x)] = kWhite;
    }
    double half = 7680;
    // An arc is drawn only where the slope falls by more than 0.01. This also stays clear of the
    // near-parallel case in CalcContactPoint, whose failure would abandon the whole curve.
    if (w > t + 0.01 && atO <= 65279) {
        // Limited to the distance from the origin to the corner, so the first contact point cannot
        // lie before the start of the line.
        half = std::min(std::sqrt(static_cast<double>(o) * o + atO * atO), 7680.0);
        DrawArc(line, w, t, o, atO, half);
    }
    if (t > c + 0.01 && atN <= 65279) {
        // Limited to the distance to white as well as to the first arc's length. For b up to 57599
        // the corners are 15360 apart in x and each arc uses less than 7680 of that, so the two do
        // not overlap.
        const double half2 = std::min(std::sqrt(static_cast<double>(kWhite - n) * (kWhite - n) +
                                                (kWhite - atN) * (kWhite - atN)),
                                      half);
        DrawArc(line, t, c, n, atN, half2);
    }
}

// Averages two curves that both pass through (b, d): a power curve, and a line from the origin
// continued to white. BLC_GenerateCurve uses it for subjects below 11520.
void PowerAndLines(int b, int d, std::vector<double>& curve) {
    const double lnD = IBlog(d / 65280.0);
    const double lnB = IBlog(b / 65280.0);
    // A logarithm near zero means a value next to white, where the exponent would be close to 0 or
    // grow without limit.
    if (std::fabs(lnD) < 0.0001 || std::fabs(lnB) < 0.0001) {
        Fail(CIBException::IBEX_NOT_COMPUTABLE);
    }
    // Chosen so that (b / 65280) ^ gamma = d / 65280. For b = 6528 and d = 16320 it is ln 0.25 /
    // ln 0.1, about 0.602.
    const double gamma = lnD / lnB;
    // With b below 11520, n stays under 19200, so the division by kWhite - n further down is never
    // by zero.
    const int n = b + 7680;
    const double k = static_cast<double>(d) / b;
    std::vector<double> r(kCurveSize);
    for (int x = 0; x <= n; ++x) r[static_cast<size_t>(x)] = x * k;
    const double atN = n * k;
    const double c = (kWhite - atN) / (kWhite - n);
    for (int x = n + 1; x < kCurveSize; ++x) r[static_cast<size_t>(x)] = x * c + (1 - c) * kWhite;
    if (k > c + 0.01) {
        DrawArc(r, k, c, n, atN,
                std::min(std::sqrt(static_cast<double>(n) * n + atN * atN), 7680.0));
    }
    for (int x = 0; x < kCurveSize; ++x) {
        const double q = IBpow(x / 65280.0, gamma) * kWhite;
        const double v = r[static_cast<size_t>(x)];
        // The weights change at b from half and half to three parts power curve and one part line.
        // Both curves equal d there and the arc starts above b, so the change makes no step.
        curve[static_cast<size_t>(x)] = x < b ? (v + q) * 0.5 : (3 * q + v) * 0.25;
    }
}

uint16_t Limit(int v) {
    return static_cast<uint16_t>(std::max(0, std::min(kWhite, v)));
}

// One pixel through the curve: the luma mapped, the chroma scaled by the gain of its luma.
void MapPixel(const uint16_t* s, uint16_t* out, const unsigned short* curve, const double* gains) {
    const int r = s[0], g = s[1], b = s[2];
    const int luma = Luma(s);
    // Luma is truncated, so a pixel such as (0, 0, 8), with a weighted sum of 0.912, counts as 0
    // and comes out black.
    if (luma == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const double yp = curve[luma];
    const double gain = gains[luma];
    // Chroma is cut to a whole number before the gain and again after adding 0.5. Both cuts go
    // toward zero, so -3 at gain 1 becomes -2.5 and then -2. The vector versions repeat both cuts
    // to give equal results.
    const int cr =
        static_cast<int>(static_cast<int>(0.5 * r - 0.4187 * g - 0.0813 * b) * gain + 0.5);
    const int cb =
        static_cast<int>(static_cast<int>(-0.1687 * r - 0.3312 * g + 0.5 * b) * gain + 0.5);
    out[0] = Limit(static_cast<int>(yp + 1.401978 * cr));
    out[1] = Limit(static_cast<int>(yp - 0.34412 * cb - 0.71411 * cr));
    out[2] = Limit(static_cast<int>(yp + 1.771973 * cb));
}

#ifdef __SSE2__
// Two pixels at once: the same double operations in the same order, two lanes wide.
void MapPixelPair(const uint16_t* s, uint16_t* out, const unsigned short* curve,
                  const double* gains) {
    // _mm_set_pd takes the high lane first, so lane 0 is the first pixel and lane 1 the second.
    const __m128d r = _mm_set_pd(s[3], s[0]);
    const __m128d g = _mm_set_pd(s[4], s[1]);
    const __m128d b = _mm_set_pd(s[5], s[2]);
    auto mul = [](double k, __m128d v) { return _mm_mul_pd(_mm_set1_pd(k), v); };
    // Going through 32-bit integers cuts toward zero just as the int casts in MapPixel do.
    auto trunc = [](__m128d v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); };
    const __m128i lumas =
        _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(mul(0.299, r), mul(0.587, g)), mul(0.114, b)));
    const int l0 = _mm_cvtsi128_si32(lumas);
    const int l1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(lumas, 1));
    const __m128d yp = _mm_set_pd(curve[l1], curve[l0]);
    const __m128d gain = _mm_set_pd(gains[l1], gains[l0]);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d cr = trunc(_mm_add_pd(
        _mm_mul_pd(trunc(_mm_sub_pd(_mm_sub_pd(mul(0.5, r), mul(0.4187, g)), mul(0.0813, b))),
                   gain),
        half));
    const __m128d cb = trunc(_mm_add_pd(
        _mm_mul_pd(trunc(_mm_add_pd(_mm_sub_pd(mul(-0.1687, r), mul(0.3312, g)), mul(0.5, b))),
                   gain),
        half));
    const __m128i ro = _mm_cvttpd_epi32(_mm_add_pd(yp, mul(1.401978, cr)));
    const __m128i go =
        _mm_cvttpd_epi32(_mm_sub_pd(_mm_sub_pd(yp, mul(0.34412, cb)), mul(0.71411, cr)));
    const __m128i bo = _mm_cvttpd_epi32(_mm_add_pd(yp, mul(1.771973, cb)));
    const int l[2] = {l0, l1};
    const __m128i o[3] = {ro, go, bo};
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 3; ++k) {
            const int v = _mm_cvtsi128_si32(p == 0 ? o[k] : _mm_shuffle_epi32(o[k], 1));
            // Repeats MapPixel's black case. Both pixels were loaded before this first write, so
            // working in place is possible here too.
            out[3 * p + k] = l[p] == 0 ? 0 : Limit(v);
        }
    }
}
#endif

#ifdef IB_BACKLIGHT_X86
// The attribute enables AVX2 for this function while the rest of the file keeps the build's
// baseline. Code marked this way may run only after the processor has been checked, as
// CIBCorrectBackLight does through IB_UseVectorPaths.
__attribute__((target("avx2"))) inline __m256d Times(double k, __m256d v) {
    return _mm256_mul_pd(_mm256_set1_pd(k), v);
}

// Cut toward zero, as a conversion to int and back cuts the in-range values here (a zero may
// keep a minus sign, which no later sum or product shows).
__attribute__((target("avx2"))) inline __m256d Truncated(__m256d v) {
    return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Limited to 0 ... kWhite, and 0 where `black` is set.
__attribute__((target("avx2"))) inline __m128i Limited(__m256d v, __m128i black) {
    const __m128i i = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(v), _mm_set1_epi32(kWhite)),
                                    _mm_setzero_si128());
    // A lane of the mask is all ones where luma is 0, and and-not clears exactly those lanes.
    return _mm_andnot_si128(black, i);
}

// One channel of four pixels from their twelve samples (eight in `low`, four in `high`), picked
// by byte shuffles.
__attribute__((target("avx2"))) inline __m256d Channel(__m128i low, __m128i high, __m128i fromLow,
                                                       __m128i fromHigh) {
    // The zero bytes widen each 16-bit sample to a 32-bit integer. The two shuffles fill different
    // lanes, so a plain OR joins them.
    return _mm256_cvtepi32_pd(
        _mm_or_si128(_mm_shuffle_epi8(low, fromLow), _mm_shuffle_epi8(high, fromHigh)));
}

// Four pixels at once, for as many whole fours as the row holds; answers the pixels done. The
// same double operations in the same order as MapPixel (no fused multiply-add), four lanes
// wide, with the samples taken apart and put back together by byte shuffles.
__attribute__((target("avx2"))) int MapRowAvx2(const uint16_t* s, uint16_t* d, int w,
                                               const unsigned short* curve, const double* gains) {
    const __m256d half = _mm256_set1_pd(0.5);
    constexpr char z = -128;  // a shuffle index that gives a zero byte
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        // The twelve samples of four pixels, apart by channel.
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        // Loads just eight bytes, the last four samples of the group, so reading does not run past
        // the fourth pixel at the end of a row.
        const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 3 * x + 8));
        // low holds R0 G0 B0 R1 G1 B1 R2 G2 and high holds B2 R3 G3 B3. Red therefore sits at
        // bytes 0, 6 and 12 of low and at byte 2 of high; green and blue follow the same layout.
        const __m256d r =
            Channel(low, high, _mm_setr_epi8(0, 1, z, z, 6, 7, z, z, 12, 13, z, z, z, z, z, z),
                    _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, 2, 3, z, z));
        const __m256d g =
            Channel(low, high, _mm_setr_epi8(2, 3, z, z, 8, 9, z, z, 14, 15, z, z, z, z, z, z),
                    _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, 4, 5, z, z));
        const __m256d b =
            Channel(low, high, _mm_setr_epi8(4, 5, z, z, 10, 11, z, z, z, z, z, z, z, z, z, z),
                    _mm_setr_epi8(z, z, z, z, z, z, z, z, 0, 1, z, z, 6, 7, z, z));
        const __m128i lumas = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_add_pd(Times(0.299, r), Times(0.587, g)), Times(0.114, b)));
        alignas(16) int32_t l[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), lumas);
        const __m256d yp =
            _mm256_cvtepi32_pd(_mm_setr_epi32(curve[l[0]], curve[l[1]], curve[l[2]], curve[l[3]]));
        const __m256d gain = _mm256_setr_pd(gains[l[0]], gains[l[1]], gains[l[2]], gains[l[3]]);
        const __m256d cr = Truncated(_mm256_add_pd(
            _mm256_mul_pd(Truncated(_mm256_sub_pd(_mm256_sub_pd(Times(0.5, r), Times(0.4187, g)),
                                                  Times(0.0813, b))),
                          gain),
            half));
        const __m256d cb = Truncated(_mm256_add_pd(
            _mm256_mul_pd(Truncated(_mm256_add_pd(
                              _mm256_sub_pd(Times(-0.1687, r), Times(0.3312, g)), Times(0.5, b))),
                          gain),
            half));
        // Stands in for the early return of MapPixel: these lanes are forced to 0 after the
        // arithmetic has run.
        const __m128i black = _mm_cmpeq_epi32(lumas, _mm_setzero_si128());
        const __m128i ro = Limited(_mm256_add_pd(yp, Times(1.401978, cr)), black);
        const __m128i go = Limited(
            _mm256_sub_pd(_mm256_sub_pd(yp, Times(0.34412, cb)), Times(0.71411, cr)), black);
        const __m128i bo = Limited(_mm256_add_pd(yp, Times(1.771973, cb)), black);
        // Back to R,G,B order: r0..r3 g0..g3 and b0..b3 as 16-bit samples, interleaved.
        const __m128i rg = _mm_packus_epi32(ro, go);
        const __m128i bb = _mm_packus_epi32(bo, bo);
        const __m128i first = _mm_or_si128(
            _mm_shuffle_epi8(rg, _mm_setr_epi8(0, 1, 8, 9, z, z, 2, 3, 10, 11, z, z, 4, 5, 12, 13)),
            _mm_shuffle_epi8(bb, _mm_setr_epi8(z, z, z, z, 0, 1, z, z, z, z, 2, 3, z, z, z, z)));
        const __m128i last = _mm_or_si128(
            _mm_shuffle_epi8(rg, _mm_setr_epi8(z, z, 6, 7, 14, 15, z, z, z, z, z, z, z, z, z, z)),
            _mm_shuffle_epi8(bb, _mm_setr_epi8(4, 5, z, z, z, z, 6, 7, z, z, z, z, z, z, z, z)));
        // Sixteen bytes and then eight make exactly four pixels, so nothing beyond them is
        // written. The group was fully loaded before, which lets source and destination be one
        // row.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x + 8), last);
    }
    return x;
}
#endif

}  // namespace

void CIBBackLight::CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFaceArray* faces, int& average,
                                          int& faceAverage) {
    // Checked outside Measure, so a null argument reaches the caller as an exception instead of
    // turning into -1 averages.
    if (image == nullptr || faces == nullptr) {
        Fail(CIBException::IBEX_INVALID_ARGUMENT);
    }
    Measure(average, faceAverage, [&] {
        if (faces->GetCount() < 1) Fail(CIBException::IBEX_NOT_COMPUTABLE);
        CIBFaceArray inner;
        for (int i = 0; i < faces->GetCount(); ++i) {
            const CIBFacePosition* f = faces->GetAt(i);
            // An unusable face is skipped and the others still count; the measurement fails only
            // if none is left.
            if (f == nullptr ||
                !IBQuadrangle_IsValid(f, image->GetWidth(), image->GetHeight(), nullptr)) {
                continue;
            }
            // The quadrangle through the midpoints of the four edges.
            const CIBPoint h{(f->topRight.x - f->topLeft.x) / 2,
                             (f->topRight.y - f->topLeft.y) / 2};
            const CIBPoint v{(f->bottomRight.x - f->topRight.x) / 2,
                             (f->bottomRight.y - f->topRight.y) / 2};
            CIBFacePosition q;
            q.topLeft = {f->topLeft.x + h.x, f->topLeft.y + h.y};
            q.topRight = {f->topRight.x + v.x, f->topRight.y + v.y};
            // Uses half of the right edge for the left side too, so the point is the exact
            // midpoint when those edges are parallel. A face from (0, 0) to (100, 80) gives the
            // diamond (50, 0), (100, 40), (0, 40), (50, 80).
            q.bottomLeft = {f->topLeft.x + v.x, f->topLeft.y + v.y};
            q.bottomRight = {f->bottomRight.x - h.x, f->bottomRight.y - h.y};
            inner.InsertAt(inner.GetCount(), q);
        }
        if (inner.GetCount() == 0) Fail(CIBException::IBEX_NOT_COMPUTABLE);
        CIBAverageLuminanceMain(image, &inner, average, faceAverage);
    });
}

void CIBBackLight::CIBGetAverageLuminance(CIBImageRAW8_8* image, CIBFacePosition* region,
                                          int& average, int& regionAverage) {
    if (image == nullptr || region == nullptr) {
        Fail(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const IBQuadExtent e = IB_QuadExtent(*region);
    // The subtraction is done in 64 bits because corners far apart could overflow an int.
    if (static_cast<int64_t>(e.maxX) - e.minX <= 1 || static_cast<int64_t>(e.maxY) - e.minY <= 1) {
        Fail(CIBException::IBEX_INVALID_ARGUMENT);
    }
    Measure(average, regionAverage, [&] {
        // The middle half of the region.
        const CIBPoint& tl = region->topLeft;
        const CIBPoint& tr = region->topRight;
        const CIBPoint& bl = region->bottomLeft;
        const CIBPoint& br = region->bottomRight;
        const CIBPoint q{(tr.x - tl.x) / 4, (tr.y - tl.y) / 4};
        // The x part has the opposite sign to the step down the right edge, which is why p.x is
        // subtracted at the top corners and added at the bottom ones. A region from (0, 0) to
        // (100, 80) shrinks to (25, 20) to (75, 60).
        const CIBPoint p{(tr.x - br.x) / 4, (br.y - tr.y) / 4};
        CIBFacePosition m;
        m.topLeft = {tl.x + q.x - p.x, tl.y + q.y + p.y};
        m.topRight = {tr.x - q.x - p.x, tr.y - q.y + p.y};
        m.bottomLeft = {bl.x + q.x + p.x, bl.y + q.y - p.y};
        m.bottomRight = {br.x - q.x + p.x, br.y - q.y - p.y};
        CIBFaceArray one;
        one.InsertAt(0, m);
        CIBAverageLuminanceMain(image, &one, average, regionAverage);
    });
}

void CIBBackLight::CIBAverageLuminanceMain(CIBImageRAW8_8* image, CIBFaceArray* quadrangles,
                                           int& average, int& subjectAverage) {
    if (image == nullptr || !IB_HasPixels(image)) {
        Fail(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const uint16_t* row = image->RowPtr(y);
        for (int x = 0; x < w; ++x) sum += Luma(row + 3 * x) / 65280.0;
    }
    average = static_cast<int>(sum / (static_cast<double>(w) * h) * 65280);
    // Without quadrangles the subject is taken to be as bright as the whole image.
    const int n = quadrangles == nullptr ? 0 : quadrangles->GetCount();
    if (n == 0) {
        subjectAverage = average;
        return;
    }
    double subject = 0;
    for (int i = 0; i < n; ++i) {
        CIBFacePosition q = quadrangles->ElementAt(i);
        // Each quadrangle weighs the same whatever its area. One that cannot be measured throws
        // and ends the whole measurement, so the callers prepare the list beforehand.
        subject += GetFaceBrightnessAvg(image, &q) / 65280.0;
    }
    subjectAverage = static_cast<int>(subject / n * 65280);
}

int CIBBackLight::GetFaceBrightnessAvg(CIBImageRAW8_8* image, CIBFacePosition* quadrangle) {
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    CIBQuadrangle q;
    if (!IBQuadrangle_IsValid(quadrangle, w, h, &q)) {
        Fail(CIBException::IBEX_NOT_COMPUTABLE);
    }
    const CIBPoint tl = q.topLeft, tr = q.topRight, bl = q.bottomLeft, br = q.bottomRight;
    // x on an edge at row y, y on an edge at column x (integer interpolation).
    auto xAt = [](const CIBPoint& a, const CIBPoint& b, int y, bool leftmost) -> int64_t {
        // A level edge has no single x for a row, so its outer end is used, which also avoids
        // dividing by zero.
        if (a.y == b.y) return leftmost ? std::min(a.x, b.x) : std::max(a.x, b.x);
        // Rows beyond the edge's ends follow the extended line; the other pair of edges then cuts
        // off the excess. The 64-bit product cannot overflow for image-sized coordinates.
        return a.x + (static_cast<int64_t>(y) - a.y) * (b.x - a.x) / (b.y - a.y);
    };
    auto yAt = [](const CIBPoint& a, const CIBPoint& b, int x) -> int64_t {
        return a.y + (static_cast<int64_t>(x) - a.x) * (b.y - a.y) / (b.x - a.x);
    };
    double sum = 0;
    int64_t count = 0;
    const int yTo = std::max(bl.y, br.y);
    for (int y = std::min(tl.y, tr.y); y < yTo; ++y) {
        const int64_t from = std::max<int64_t>(0, xAt(tl, bl, y, true));
        const int64_t to = std::min<int64_t>(w, xAt(tr, br, y, false));
        const uint16_t* row = image->RowPtr(y);
        for (int64_t x = from; x < to; ++x) {
            const int xi = static_cast<int>(x);
            const int64_t top = std::max<int64_t>(0, yAt(tl, tr, xi));
            const int64_t bottom = std::min<int64_t>(h, yAt(bl, br, xi));
            // The side edges alone do not bound a tilted shape. In the diamond (50, 0), (100, 40),
            // (0, 40), (50, 80), row 20 has its right limit at 125, but at x = 80 the top edge is
            // at 24, so that pixel is left out.
            if (y < top || y >= bottom) continue;
            sum += Luma(row + 3 * x) / 65280.0;
            ++count;
        }
    }
    if (count == 0) Fail(CIBException::IBEX_NOT_COMPUTABLE);
    return static_cast<int>(sum / static_cast<double>(count) * 65280);
}

CIBBackLight::CurveParams CIBBackLight::MakeCurveParams(int a, int b, int level) {
    // Also stops the -1 averages of a failed measurement.
    if (a < 0 || a > kWhite || b < 0 || b > kWhite) {
        Fail(CIBException::IBEX_NOT_COMPUTABLE);
    }
    CurveParams p{};
    if (a <= 5119) {
        p.gain = 1.3;
    } else if (a > 46079) {
        p.gain = 1.0;
    } else {
        // Falls from about 1.3 to about 1.0 across the range, so it meets the fixed values on both
        // sides almost without a step: the darker the image, the stronger the gain.
        p.gain = 1.338 - 0.3 * a / 40960;
    }
    if (b <= 7679) {
        p.subjectLevel = 51200;
    } else if (b <= 15359) {
        p.subjectLevel = 65280 - 1.83 * b;
    } else if (b <= 33279) {
        p.subjectLevel = 44800 - 0.5 * b;
    } else {
        p.subjectLevel = 28160;
        // Fades the gain out for brighter subjects: the full amount at 33280, none from 48640 on.
        p.gain = b > 48639 ? 1.0 : 1 + (p.gain - 1) * (48640 - b) / 15360;
    }
    // The level scales the distance from 25600, by 0.4 at level 1, 1 at level 5 and 1.75 at level
    // 10. With a = 25600, b = 12800 and level 5, the gain is 1.1505, the subject level 41856 and
    // the target 24205.
    const int d = static_cast<int>(
        ((0.15 * level + 0.25) * (p.subjectLevel * p.gain - 25600) + 25600) * b / 25600 + 128);
    // Kept in 16 bits: a very bright subject wraps below itself and is not brightened.
    p.target = static_cast<uint16_t>(d);
    // Catches the wrapped case: b = 65280 with gain 1 at level 5 gives 71936, kept as 6400, which
    // is below b.
    if (p.target < b) {
        Fail(CIBException::IBEX_NOT_COMPUTABLE);
    }
    return p;
}

void CIBBackLight::CIBMakeBLCGammaCurve(int average, int faceAverage, Curve* curve, int level) {
    if (curve == nullptr) {
        Fail(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // Stands before the try block, so a wrong level reaches the caller and does not end in an
    // identity curve.
    IB_RequireLevel(level, 1, 10);
    try {
        const CurveParams p = MakeCurveParams(average, faceAverage, level);
        curve->RemoveAll();
        MakeEntries(curve);
        // MakeCurveParams has already limited faceAverage to 0 to 65280, so the cast loses
        // nothing.
        BLC_GenerateCurve(static_cast<unsigned short>(faceAverage), p.target, curve);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
        // Failed measurements end here: the -1 averages give an identity curve, which
        // CIBCorrectBackLight recognises and answers by passing the image through.
        FillIdentity(curve);
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBBackLight::BLC_GenerateCurve(unsigned short subject, unsigned short target, Curve* curve) {
    if (curve == nullptr || target == 0) {
        Fail(CIBException::IBEX_NOT_COMPUTABLE);
    }
    std::vector<double> values(kCurveSize);
    // The three-line form needs room for a lower corner 7680 below the subject; darker subjects
    // take the power blend.
    if (subject >= 11520) {
        LinesAndArcs(subject, target, values);
    } else {
        PowerAndLines(subject, target, values);
    }
    // The curve is touched only after the values have been computed, so a failure above leaves its
    // entries as they were.
    MakeEntries(curve);
    unsigned short* c = curve->GetData();
    for (int i = 0; i < kCurveSize; ++i) c[i] = Store(values[static_cast<size_t>(i)]);
}

void CIBBackLight::CalcContactPoint(double k1, double k2, double x0, double y0, double half,
                                    double& cx, double& cy, double& r, double& xa, double& xb) {
    // Horizontal share of a length measured along the line: the whole of it at slope 0, about
    // 0.707 of it at slope 1.
    const double d1 = half / std::sqrt(k1 * k1 + 1);
    const double d2 = half / std::sqrt(k2 * k2 + 1);
    xa = x0 - d1;
    const double ya = y0 - d1 * k1;
    xb = x0 + d2;
    if (std::fabs(k1) < 0.0001) {
        Fail(CIBException::IBEX_NOT_COMPUTABLE);
    }
    // For a flat second line the radius at the contact point is vertical, so the centre lies
    // straight below it. A falling line is handled in the same way, which also avoids dividing by
    // k2 = 0.
    if (k2 <= 0) {
        cx = x0 + half;
    } else {
        if (std::fabs(k1 - k2) < 0.0001) Fail(CIBException::IBEX_NOT_COMPUTABLE);
        // The centre is where the perpendiculars at the two contact points cross. Parallel lines
        // have no such crossing, hence the test before it.
        cx = (xb / k2 + d2 * k2 + y0 - (xa / k1 + ya)) * (k2 * k1 / (k1 - k2));
    }
    cy = -cx / k1 + xa / k1 + ya;
    r = std::sqrt((cy - ya) * (cy - ya) + (cx - xa) * (cx - xa));
}

void CIBBackLight::CIBCorrectBackLight(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, Curve* curve) {
    IB_RequireImages(src, dst);
    IB_RunGuarded(src, dst, [&] {
        // IsIdentity and the pixel loops index the curve without checks, so its size must be
        // settled here.
        if (curve == nullptr || curve->GetCount() < kCurveSize) {
            Fail(CIBException::IBEX_NOT_COMPUTABLE);
        }
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        if (dst->GetWidth() != w || dst->GetHeight() != h) {
            Fail(CIBException::IBEX_INVALID_ARGUMENT);
        }
        // The colour round trip would move samples by a unit even where the curve does not.
        if (IsIdentity(curve)) {
            IB_PassThrough(src, dst);
            return;
        }
        const unsigned short* c = curve->GetData();
        // The chroma gain depends on the luma alone: one division per luma value, not per
        // pixel.
        std::vector<double> gains(kCurveSize, 0.0);
        for (int i = 1; i < kCurveSize; ++i) {
            // Chroma follows the luminance gain at 40 percent: a luma of 10000 lifted to 20000 has
            // gain 2, so its chroma is scaled by 1.4. Entry 0 stays 0 and is not divided; pixels
            // of luma 0 are written as black.
            gains[static_cast<size_t>(i)] = static_cast<double>(c[i]) / i * 0.4 + 0.6;
        }
#ifdef IB_BACKLIGHT_X86
        const bool wide = IB_UseVectorPaths();
#endif
        for (int y = 0; y < h; ++y) {
            const uint16_t* s = src->RowPtr(y);
            uint16_t* d = dst->RowPtr(y);
            int x = 0;
#ifdef IB_BACKLIGHT_X86
            // Each loop goes on from the x where the one before stopped. The three versions
            // compute the same values, so the result does not depend on where a row is split.
            if (wide) x = MapRowAvx2(s, d, w, c, gains.data());
#endif
#ifdef __SSE2__
            for (; x + 2 <= w; x += 2) MapPixelPair(s + 3 * x, d + 3 * x, c, gains.data());
#endif
            // Takes the odd last pixel after the pair loop, or the whole row when no vector code
            // is compiled in.
            for (; x < w; ++x) MapPixel(s + 3 * x, d + 3 * x, c, gains.data());
        }
    });
}

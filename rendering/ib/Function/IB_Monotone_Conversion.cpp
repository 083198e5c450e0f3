// Monochrome (negative angle) or toned conversion.
#include "Function/IB_Monotone_Conversion.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Function/IBToneUtil.h"
#include "IBVectorPaths.h"
#include "Image/IBBuffer.h"

// The samples of the plain form must be the ones of separate multiplications and additions.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// Truncated toward zero, then limited to 0 .. 65280 (results stay far inside the int range).
inline uint16_t Sample(double v) {
    const int32_t t = static_cast<int32_t>(v);
    return static_cast<uint16_t>(t < 0 ? 0 : (t > 65280 ? 65280 : t));
}

// The plain form: tones n pixels of a row. The luminance 0.3125 R' + 0.5625 G' + 0.125 B'
// (R' = R / 256) is computed as S / 4096 with the integer S = 5 R + 9 G + 2 B: the same double,
// since every term and their sum are exact.
void ToneRow(const uint16_t* __restrict p, uint16_t* __restrict q, int n, double su, double cv) {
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

// The fast form. In exact arithmetic each channel of the plain form is an affine function of S,
// v(S) = k S + m with k > 0. The plain doubles stay within 2^-35 of v (a dozen roundings of
// values below 2^9 before the exact scaling by 256), and t = fl(fl(S kd) + (md - 0.5)) stays
// within 2^-35 of v - 0.5 (kd, md: k and m rounded to doubles; S kd below 2^17). So wherever v
// lies farther than kGuard from every integer, the truncated plain sample and round-to-nearest(t)
// both equal floor(v) (limited to 0 .. 65280 the same way below zero). The few S that come that
// close to an integer are found per call from the crossings of v; when there is any, the call
// takes the plain form.
constexpr double kGuard = 0x1p-32;
constexpr int32_t kLargestSum = 16 * 65535;

struct FastForm {
    double k[3], m[3];  // per channel, m already lowered by 0.5
    bool exact = false;
};

// True when some S in 0 .. kLargestSum brings k S + m within kGuard of an integer n, given the
// doubles nearest to k and m (the nearest S to each crossing, its distance computed in doubles
// within 2^-35, so twice the guard misses none). Only n from 1 to 65280 matter: on either side of
// 0 both forms give 0, on either side of 65281 both 65280.
bool ComesClose(double k, double m) {
    const double inverse = 1.0 / k;
    bool close = false;
    for (int n = 1; n <= 65280; ++n) {
        const double s = static_cast<int32_t>((n - m) * inverse + 0.5);
        close |= s >= 0 && s <= kLargestSum && std::fabs(s * k + m - n) <= 2 * kGuard;
    }
    return close;
}

FastForm MakeFastForm(double su, double cv) {
    const long double s = su, c = cv;
    const long double g = (2 * c + 5 * s) / 9;
    const long double k[3] = {(1 + s * 100 / 255) / 16, (1 - g * 100 / 255) / 16,
                              (1 + c * 100 / 255) / 16};
    const long double m[3] = {2560 * s, -2560 * g, 2560 * c};
    FastForm f;
    f.exact = true;
    for (int ch = 0; ch < 3; ++ch) {
        const double kd = static_cast<double>(k[ch]), md = static_cast<double>(m[ch]);
        f.k[ch] = kd;
        f.m[ch] = md - 0.5;
        if (ComesClose(kd, md)) f.exact = false;
    }
    return f;
}

// A byte shuffle that puts 16-bit word from[i] of a 128-bit lane into word i (-1: zero), in both
// lanes.
__attribute__((target("avx2"))) __m256i WordShuffle(const int (&from)[8]) {
    alignas(16) int8_t b[16];
    for (int i = 0; i < 8; ++i) {
        b[2 * i] = static_cast<int8_t>(from[i] < 0 ? -128 : 2 * from[i]);
        b[2 * i + 1] = static_cast<int8_t>(from[i] < 0 ? -128 : 2 * from[i] + 1);
    }
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    return _mm256_set_m128i(m, m);
}

// 16 pixels per step: each 128-bit lane holds 8 pixels (24 words, three loads). The channels are
// taken apart by byte shuffles, S comes from signed 16-bit multiply-adds of the samples less
// 32768 (the 16 x 32768 taken off returns through a constant pair 64 x 8192), and each double
// becomes an integer by adding 1.5 x 2^52, which rounds it to the nearest integer in the low 32
// bits.
__attribute__((target("avx2"))) void FastRow(const uint16_t* __restrict p, uint16_t* __restrict q,
                                             int n, const FastForm& f) {
    constexpr int Z = -1;
    const __m256i split[3][3] = {
        {WordShuffle({0, 3, 6, Z, Z, Z, Z, Z}), WordShuffle({Z, Z, Z, 1, 4, 7, Z, Z}),
         WordShuffle({Z, Z, Z, Z, Z, Z, 2, 5})},
        {WordShuffle({1, 4, 7, Z, Z, Z, Z, Z}), WordShuffle({Z, Z, Z, 2, 5, Z, Z, Z}),
         WordShuffle({Z, Z, Z, Z, Z, 0, 3, 6})},
        {WordShuffle({2, 5, Z, Z, Z, Z, Z, Z}), WordShuffle({Z, Z, 0, 3, 6, Z, Z, Z}),
         WordShuffle({Z, Z, Z, Z, Z, 1, 4, 7})}};
    // The results arrive in the word order of pixels 0 1 4 5 2 3 6 7 of each lane.
    constexpr int A = 0, B = 1, C = 4, D = 5, E = 2, F = 3, G = 6, H = 7;
    const __m256i join[3][3] = {
        {WordShuffle({A, Z, Z, B, Z, Z, C, Z}), WordShuffle({Z, A, Z, Z, B, Z, Z, C}),
         WordShuffle({Z, Z, A, Z, Z, B, Z, Z})},
        {WordShuffle({Z, D, Z, Z, E, Z, Z, F}), WordShuffle({Z, Z, D, Z, Z, E, Z, Z}),
         WordShuffle({C, Z, Z, D, Z, Z, E, Z})},
        {WordShuffle({Z, Z, G, Z, Z, H, Z, Z}), WordShuffle({F, Z, Z, G, Z, Z, H, Z}),
         WordShuffle({Z, F, Z, Z, G, Z, Z, H})}};
    __m256d k[3], m[3];
    for (int c = 0; c < 3; ++c) {
        k[c] = _mm256_set1_pd(f.k[c]);
        m[c] = _mm256_set1_pd(f.m[c]);
    }
    const __m256d round = _mm256_set1_pd(6755399441055744.0);
    const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(65280));
    const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i weightsRG = _mm256_set1_epi32((9 << 16) | 5);
    const __m256i weightsB = _mm256_set1_epi32((8192 << 16) | 2);
    const __m256i restore = _mm256_set1_epi16(64);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i* a = reinterpret_cast<const __m128i*>(p + 3 * i);
        const __m128i* b = a + 3;
        const __m256i in[3] = {_mm256_loadu2_m128i(b, a), _mm256_loadu2_m128i(b + 1, a + 1),
                               _mm256_loadu2_m128i(b + 2, a + 2)};
        __m256i ch[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i x = _mm256_or_si256(_mm256_shuffle_epi8(in[0], split[c][0]),
                                              _mm256_shuffle_epi8(in[1], split[c][1]));
            ch[c] =
                _mm256_xor_si256(_mm256_or_si256(x, _mm256_shuffle_epi8(in[2], split[c][2])), flip);
        }
        // Pixels 0 1 2 3 and 4 5 6 7 of each lane.
        const __m256i low =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(ch[0], ch[1]), weightsRG),
                             _mm256_madd_epi16(_mm256_unpacklo_epi16(ch[2], restore), weightsB));
        const __m256i high =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(ch[0], ch[1]), weightsRG),
                             _mm256_madd_epi16(_mm256_unpackhi_epi16(ch[2], restore), weightsB));
        const __m256d s[4] = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(low)),
                              _mm256_cvtepi32_pd(_mm256_castsi256_si128(high)),
                              _mm256_cvtepi32_pd(_mm256_extracti128_si256(low, 1)),
                              _mm256_cvtepi32_pd(_mm256_extracti128_si256(high, 1))};
        __m256i out[3];
        for (int c = 0; c < 3; ++c) {
            __m256 r[4];
            for (int j = 0; j < 4; ++j) {
                r[j] = _mm256_castpd_ps(
                    _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(s[j], k[c]), m[c]), round));
            }
            const __m256i lo = _mm256_castps_si256(_mm256_shuffle_ps(r[0], r[1], 0x88));
            const __m256i hi = _mm256_castps_si256(_mm256_shuffle_ps(r[2], r[3], 0x88));
            out[c] =
                _mm256_min_epu16(_mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8), top);
        }
        __m128i* oa = reinterpret_cast<__m128i*>(q + 3 * i);
        __m128i* ob = oa + 3;
        for (int v = 0; v < 3; ++v) {
            const __m256i x = _mm256_or_si256(_mm256_shuffle_epi8(out[0], join[v][0]),
                                              _mm256_shuffle_epi8(out[1], join[v][1]));
            _mm256_storeu2_m128i(ob + v, oa + v,
                                 _mm256_or_si256(x, _mm256_shuffle_epi8(out[2], join[v][2])));
        }
    }
    for (; i < n; ++i) {
        const double s = 5 * p[3 * i] + 9 * p[3 * i + 1] + 2 * p[3 * i + 2];
        for (int c = 0; c < 3; ++c) {
            const double t = std::nearbyint(s * f.k[c] + f.m[c]);
            q[3 * i + c] = static_cast<uint16_t>(t < 0 ? 0 : (t > 65280 ? 65280 : t));
        }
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
        const FastForm fast = MakeFastForm(su, cv);
        const bool quick = fast.exact && IB_UseVectorPaths();
        const auto tone = [&](const uint16_t* p, uint16_t* q, int n) {
            if (quick) {
                FastRow(p, q, n, fast);
            } else {
                ToneRow(p, q, n, su, cv);
            }
        };
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        if (src->GetImagePtr() != dst->GetImagePtr()) {
            for (int y = 0; y < h; ++y) tone(src->RowPtr(y), dst->RowPtr(y), w);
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
                tone(piece.get(), at, n);
            }
        }
    });
}

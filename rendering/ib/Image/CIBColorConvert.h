// Conversion between sRGB and Adobe RGB on normalised doubles (1.0 = full scale).
#pragma once

#include <cmath>
#include <cstdint>

#include "Image/CIBImageBase.h"

// Conversion between sRGB and Adobe RGB on normalised doubles (1.0 = full scale), and the
// normalisation, quantisation and clamp that every pixel loop carrying it applies. No profiles:
// fixed curves and fixed matrices, computed in double precision. The two matrices are not
// inverses of each other; they are used exactly as written.
namespace IBColor {

// sRGB curve, decoding direction (negative values take the linear branch).
inline double DecodeSRGB(double x) {
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Adobe RGB curve, decoding direction. A negative value has no real power and gives NaN.
inline double DecodeAdobe(double x) {
    return std::pow(x, 2.2);
}

// Adobe RGB curve, encoding direction, limited to [0, 1].
inline double EncodeAdobe(double c) {
    if (c >= 1.0) return 1.0;
    if (c <= 0.0) return 0.0;
    return std::pow(c, 0.45454545454545453);
}

// sRGB curve, encoding direction, extended to negatives by symmetry; not limited.
inline double EncodeSRGB(double v) {
    if (v < -0.0031308) return -1.055 * std::pow(-v, 0.4166666666666667) + 0.055;
    if (v <= 0.0031308) return 12.92 * v;
    return 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

// Linear sRGB to encoded Adobe RGB, in place.
inline void LinearSRGBToAdobe(double& r, double& g, double& b) {
    const double R = 0.7152 * r + 0.2848 * g;
    const double G = g - 0.0001 * b;
    const double B = 0.0412 * g + 0.9591 * b;
    r = EncodeAdobe(R);
    g = EncodeAdobe(G);
    b = EncodeAdobe(B);
}

// Linear Adobe RGB to encoded sRGB, in place; each sum left to right as written.
inline void LinearAdobeToSRGB(double& r, double& g, double& b) {
    const double R = 1.3978 * r - 0.3982 * g - 0.0001 * b;
    const double G = 0.0004 * r + g;
    const double B = 0.0001 * r - 0.0429 * g + 1.0427 * b;
    r = EncodeSRGB(R);
    g = EncodeSRGB(G);
    b = EncodeSRGB(B);
}

// Stored sample of FracBits fraction bits to a normalised double.
template <int FracBits>
inline double Normalise(int32_t v) {
    if constexpr (FracBits == 0) {
        return v / 255.0;
    } else if constexpr (FracBits == 8) {
        return (v * 0.00390625) / 255.0;
    } else {
        static_assert(FracBits == 6);
        return (v * 0.015625) / 255.0;
    }
}

// Normalised converted value to a stored sample of FracBits fraction bits, clamped to
// [0, full scale]. NaN (from a negative Adobe RGB sample) gives 0.
template <int FracBits>
inline int32_t QuantiseClamp(double c) {
    constexpr int32_t full = 255 << FracBits;
    double x = c * 255.0;
    if constexpr (FracBits == 8) {
        x = x * 256.0;
    } else if constexpr (FracBits == 6) {
        x = x * 64.0;
    }
    x += 0.5;
    if (std::isnan(x)) return 0;
    if (x >= static_cast<double>(full)) return full;  // truncation could only reach full scale
    if (x <= 0.0) return 0;
    const int32_t q = static_cast<int32_t>(x);
    return q <= 0 ? 0 : q;
}

// Integer clamp to [0, full scale] of the equal-space paths.
template <int32_t FullScale>
inline int32_t Clamp(int32_t v) {
    v = v >= FullScale ? FullScale : v;
    return v <= 0 ? 0 : v;
}

// The two supported directions, chosen once per call.
enum class Direction { None, SRGBToAdobe, AdobeToSRGB, Unsupported };

inline Direction DirectionOf(CIBImageBase::colorSpace_t src, CIBImageBase::colorSpace_t dst) {
    if (src == dst) return Direction::None;
    if (src == CIBImageBase::CS_SRGB && dst == CIBImageBase::CS_ADOBE_RGB) {
        return Direction::SRGBToAdobe;
    }
    if (src == CIBImageBase::CS_ADOBE_RGB && dst == CIBImageBase::CS_SRGB) {
        return Direction::AdobeToSRGB;
    }
    return Direction::Unsupported;
}

// Decoding table for an 8-bit source: entry v is the decoded value of v / 255.0, bit-identical
// to decoding per pixel. 256 power evaluations per call instead of three per pixel.
struct DecodeTable8 {
    double v[256];
    explicit DecodeTable8(Direction d) {
        for (int i = 0; i < 256; ++i) {
            const double x = Normalise<0>(i);
            v[i] = d == Direction::SRGBToAdobe ? DecodeSRGB(x) : DecodeAdobe(x);
        }
    }
};

}  // namespace IBColor

// Converts one pixel of normalised doubles between sRGB (0) and Adobe RGB (2) in place; any
// other pair throws CIBException(17). Called only when the two spaces differ.
void CIB_ConvertColorSpace(CIBImageBase::colorSpace_t src, CIBImageBase::colorSpace_t dst,
                           double& r, double& g, double& b);

// The pixel measures of red-eye detection, on 8-bit R, G, B; integer divisions truncate.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"

// The pixel measures of red-eye detection, on 8-bit R, G, B; integer divisions truncate.
namespace ibredeye {

// Saturation in percent: ((max - min) x 255 / max) x 100 / 255, 0 for a grey pixel.
inline int SatPercent(int r, int g, int b) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    if (mx == mn) return 0;
    return (mx - mn) * 255 / mx * 100 / 255;
}

// Hue 0..359; a grey pixel has hue 0. Each product is divided on its own.
inline int Hue(int r, int g, int b) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    const int d = mx - mn;
    if (d == 0) return 0;
    int h;
    if (r == mx) {
        h = g * 60 / d - b * 60 / d;
    } else if (g < b) {
        h = r * 60 / d - g * 60 / d + 240;
    } else {
        h = b * 60 / d - r * 60 / d + 120;
    }
    return h < 0 ? h + 360 : h;
}

inline int Luma(int r, int g, int b) {
    return (313524 * r + 615514 * g + 119538 * b) >> 20;
}

inline int ValuePercent(int r, int g, int b) {
    return (std::max(r, std::max(g, b)) * 3289700) >> 23;
}

inline bool RedDominant(int r, int g, int b) {
    return r > g && r > b;
}

inline bool RedHue(int h) {
    return h < 21 || h > 329;
}

// (R - G) / R, for G < R.
inline double Redness(int r, int g) {
    return static_cast<double>(r - g) / r;
}

// Sum of the hue bins a + 1 to 359 - a: the hues away from red.
inline int64_t NonRedSum(const int32_t* hist, int a) {
    int64_t sum = 0;
    for (int i = std::max(0, a + 1); i <= 359 - a; ++i) sum += hist[i];
    return sum;
}

// Everything the judgement and the feature values measure of one candidate.
struct Measure {
    CIBRect rect{};  // after the widening of a tall candidate
    int w = 0, h = 0, cx = 0, cy = 0;
    IBRedEyeRings rings{};

    // Surround redness.
    double centreRedness = 0.0;
    double blockRedness[8] = {};

    // The rectangle.
    int n = 0;
    int meanS = 0, meanY = 0, maxS = 0, minS = 0, maxY = 0, minY = 0;
    int64_t hueTotal = 0, hueRed = 0;
    int redMeanR = 0, redDevR = 0;
    int darkMeanY = 0;
    int hueMeanS = 0, hueMaxS = 0, hueMinS = 0;
    int maxSStep = 0;
    int meanRStep = 0;

    // First ring pass.
    int blockCount[4][8] = {};
    int blockMeanY[4][8] = {};
    int ringMeanY[4] = {};
    int ring1LumaRange = 0;
    int ring1RGRange = 0;
    int ring2LumaSpread = 0;

    // Second and third passes.
    int blockMeanS[4][8] = {};
    int64_t ring2LowSat = 0;
    int64_t ringCount[4] = {};
    int ringMeanS[4] = {};
    int64_t jointCount[4] = {};
    int jointMeanS[4] = {};
    int64_t ring4NonRed = 0;     // ring-4 hue bins away from red
    int64_t ring4SatNonRed = 0;  // the same over its saturated pixels around the rectangle

    // Edge pass.
    int edgeMean[4] = {}, edgeMax[4] = {}, edgeMin[4] = {};
    int centroidX[4] = {}, centroidY[4] = {};
    double innerDensity = 0.0, densityRatio = 0.0;
};

// Widens a taller-than-wide rectangle to a square-ish one and lays out its rings; false when the
// widened rectangle would leave the image (or the rectangle is not inside it).
bool Shape(const CIBImagesRAW8_0* image, CIBRect& rect, Measure& m);
void Surround(const CIBImagesRAW8_0* image, Measure& m);
void RectStats(const CIBImagesRAW8_0* image, Measure& m);
void RingLuma(const CIBImagesRAW8_0* image, Measure& m);
void RingSaturation(const CIBImagesRAW8_0* image, const CIBRedEyeParam& p, Measure& m);
// Writes the ring-4 box of the map with the thresholded edge map.
void RingEdges(const CIBImagesRAW8_0* image, CIBImageY8* map, Measure& m);

}  // namespace ibredeye

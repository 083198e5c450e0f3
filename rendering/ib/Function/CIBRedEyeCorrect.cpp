/*
 * Removes red from a pupil inside the ellipse inscribed in a scaled rectangle. One pass over the
 * source finds the ellipse's largest saturation and luma; a second pass uses them to normalise
 * each pixel, lowers its luma and chroma, and writes it back through YCbCr. Strength fades toward
 * the rim, toward grey pixels and, for luma, toward the brightest ones. The destination is written
 * only inside the ellipse, so it must already hold the photo.
 */
#include "Function/CIBRedEyeCorrect.h"

#include <algorithm>
#include <cmath>

#include "Function/CIBRedEyeParam.h"
#include "Image/CIBException.h"

namespace {

constexpr double kLumaStrength[3] = {0.3, 0.5, 1.0};
constexpr double kChromaStrength[3] = {0.5, 0.8, 1.0};

// x to the power n by repeated multiplication; 1 for n <= 0.
double Power(double x, int n) {
    // With an exponent of 0 the result is 1, so a factor 1 - Power(...) becomes 0 and switches
    // that correction off.
    double r = 1.0;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

double SatPercent(double r, double g, double b) {
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    // Grey and black leave here, so mx is above 0 in the division. Example: 200, 50, 50 gives 75.
    if (mx == mn) return 0.0;
    return (mx - mn) * 255.0 / mx * 100.0 / 255.0;
}

uint16_t ToSample(double v) {
    // The 8.8 result is truncated and held to 0 .. 65280, which also catches the negative values
    // the colour conversion can produce.
    const int s = static_cast<int>(v * 256.0);
    return s < 1 ? 0 : (s > 65279 ? 65280 : static_cast<uint16_t>(s));
}

struct Ellipse {
    int cx, cy, rx, ry;
    int x0, x1, y0, y1;  // the pixels considered, x1 and y1 exclusive

    // ((x - cx) / rx)^2 + ((y - cy) / ry)^2
    double E(int x, int y) const {
        const double dx = static_cast<double>(x - cx) / rx;
        const double dy = static_cast<double>(y - cy) / ry;
        return dx * dx + dy * dy;
    }
};

}  // namespace

void CIBRedEyeCorrect::SetLevelStrengths(CIBRedEyeParam* param, int level) {
    if (param == nullptr || level < 1 || level > 3) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    param->lumaStrength = kLumaStrength[level - 1];
    param->chromaStrength = kChromaStrength[level - 1];
}

void CIBRedEyeCorrect::RedEyePrv_CorrectOneRedEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                  const CIBRect* rect,
                                                  const CIBRedEyeParam* param) {
    if (src == nullptr || dst == nullptr || rect == nullptr || param == nullptr ||
        dst->GetWidth() != src->GetWidth() || dst->GetHeight() != src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBRedEyeParam& p = *param;
    const int ew = static_cast<int>((rect->x2 - rect->x1) * p.correctScale + 0.5);
    const int eh = static_cast<int>((rect->y2 - rect->y1) * p.correctScale + 0.5);
    // A smaller size would make rx or ry 0 and E() divide by zero. A reversed rectangle gives a
    // negative size and ends here too.
    if (ew < 2 || eh < 2) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    Ellipse el;
    el.cx = (rect->x1 + rect->x2) / 2;
    el.cy = (rect->y1 + rect->y2) / 2;
    el.rx = ew / 2;
    el.ry = eh / 2;
    el.x0 = std::max(0, el.cx - el.rx);
    // The exclusive bound reaches past the rim column cx + rx; E() rejects the surplus pixels.
    el.x1 = std::min(src->GetWidth(), el.cx + ew);
    el.y0 = std::max(0, el.cy - el.ry);
    el.y1 = std::min(src->GetHeight(), el.cy + eh);

    // The largest saturation and luma inside the ellipse.
    double smax = 0.0, ymax = 0.0;
    for (int y = el.y0; y < el.y1; ++y) {
        const uint16_t* row = src->RowPtr(y);
        for (int x = el.x0; x < el.x1; ++x) {
            if (el.E(x, y) > 1.0) continue;
            const double r = row[3 * x] / 256.0, g = row[3 * x + 1] / 256.0,
                         b = row[3 * x + 2] / 256.0;
            smax = std::max(smax, SatPercent(r, g, b));
            ymax = std::max(ymax, 0.299 * r + 0.587 * g + 0.114 * b);
        }
    }
    // Both maxima are divisors below. A wholly grey or black ellipse, or one outside the image,
    // has nothing to normalise by.
    if (smax < 0.0001 || ymax < 0.0001) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }

    const double a = p.lumaStrength;
    const double bStrength = p.chromaStrength;
    for (int y = el.y0; y < el.y1; ++y) {
        const uint16_t* in = src->RowPtr(y);
        uint16_t* out = dst->RowPtr(y);
        for (int x = el.x0; x < el.x1; ++x) {
            const double e = el.E(x, y);
            if (e > 1.0) continue;
            const uint16_t* s = in + 3 * x;
            if (s[0] == 0 && s[1] == 0 && s[2] == 0) continue;
            const double r = s[0] / 256.0, g = s[1] / 256.0, b = s[2] / 256.0;
            const double rho = std::sqrt(e);
            // 0 for the most saturated pixel and 1 for grey, so grey reflections in the eye keep
            // their values.
            const double u = 1.0 - SatPercent(r, g, b) / smax;
            const double Y = 0.299 * r + 0.587 * g + 0.114 * b;
            const double Cb = -0.1687 * r - 0.3312 * g + 0.5 * b + 128.0;
            const double Cr = 0.5 * r - 0.4187 * g - 0.0813 * b + 128.0;
            // Example with all exponents 2: Y / ymax = 0.5, u = 0, rho = 0.5 and a = 0.5 give 0.75
            // x 1 x 0.75 x 0.5 = 0.28.
            const double kY =
                Clamp((1.0 - Power(Y / ymax, p.lumaLevelExp)) * (1.0 - Power(u, p.lumaSatExp)) *
                          (1.0 - Power(rho, p.lumaRadiusExp)) * a,
                      0.0, 1.0);
            const double kC = Clamp((1.0 - Power(u, p.chromaSatExp)) *
                                        (1.0 - Power(rho, p.chromaRadiusExp)) * bStrength,
                                    0.0, 1.0);
            const double Y2 = Clamp(Y * (1.0 - kY), 0.0, 255.0);
            // 128 is neutral chroma, so only the distance from it shrinks: kC = 0.8 turns Cr 200
            // into 142.4.
            const double Cb2 = Clamp(128.0 + (1.0 - kC) * (Cb - 128.0), 0.0, 255.0);
            const double Cr2 = Clamp(128.0 + (1.0 - kC) * (Cr - 128.0), 0.0, 255.0);
            uint16_t* o = out + 3 * x;
            o[0] = ToSample(Y2 + 1.401978 * (Cr2 - 128.0));
            o[1] = ToSample(Y2 - 0.34412 * (Cb2 - 128.0) - 0.71411 * (Cr2 - 128.0));
            o[2] = ToSample(Y2 + 1.771973 * (Cb2 - 128.0));
        }
    }
}

// The correction of one red eye, shared by the automatic and the manual entries.
#include "Function/RedEye/CIBRedEyeCorrect.h"

#include <algorithm>
#include <cmath>

#include "Function/RedEye/CIBRedEyeParam.h"
#include "Image/CIBException.h"

namespace {

// Indexed by level - 1, for levels 1 to 3.
constexpr double kLumaStrength[3] = {0.3, 0.5, 1.0};
constexpr double kChromaStrength[3] = {0.5, 0.8, 1.0};

// x to the power n by repeated multiplication; 1 for n <= 0.
double Power(double x, int n) {
    double r = 1.0;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Saturation as a percentage of the largest component: 200, 50, 50 gives 75. Equal components
// return early, which also keeps black from dividing by zero.
double SatPercent(double r, double g, double b) {
    const double mx = std::max(r, std::max(g, b));
    const double mn = std::min(r, std::min(g, b));
    if (mx == mn) return 0.0;
    return (mx - mn) * 255.0 / mx * 100.0 / 255.0;
}

// Converts a value on the 0 to 255 scale to 8.8, truncating the part below 1/256 and limiting the
// result to 0 .. 65280, which is 255 x 256.
uint16_t ToSample(double v) {
    const int s = static_cast<int>(v * 256.0);
    return s < 1 ? 0 : (s > 65279 ? 65280 : static_cast<uint16_t>(s));
}

// E divides by rx and ry, so both must be at least 1. The pixel bounds are only a frame around the
// ellipse; callers still test E against 1 for each pixel.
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

// The golden-eye correction's constants.
constexpr double kGoldenScale = 1.5;               // the ellipse over the rectangle
constexpr double kInnerZone = 1.0 / kGoldenScale;  // the rectangle's own ellipse, in ellipse radii
constexpr double kPupilDarkness = 0.25;            // target luma: this share of the zone's mean
constexpr double kCatchLightLuma = 235.0;
constexpr double kCatchLightRimLuma = 170.0;  // the small pattern's four neighbours
constexpr double kSmallEyeAxis = 8.0;         // larger semi-axis below this: the small pattern

// Components on the 8-bit scale, with 128 as neutral chroma. They stay unrounded and unlimited
// until StoreYCC.
struct YCC {
    double y, cb, cr;
};

YCC ToYCC(double r, double g, double b) {
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.1687 * r - 0.3312 * g + 0.5 * b + 128.0,
            0.5 * r - 0.4187 * g - 0.0813 * b + 128.0};
}

// An 8-bit value shifted into an 8.8 sample.
uint16_t ToShiftedByte(double v) {
    // Rounds half up after limiting, so 254.5 becomes 255 and is stored as 65280. The low byte of
    // the sample is always 0.
    const double rounded = std::floor(Clamp(v, 0.0, 255.0) + 0.5);
    return static_cast<uint16_t>(static_cast<int>(rounded) << 8);
}

void StoreYCC(uint16_t* o, const YCC& c) {
    o[0] = ToShiftedByte(c.y + 1.401978 * (c.cr - 128.0));
    o[1] = ToShiftedByte(c.y - 0.34412 * (c.cb - 128.0) - 0.71411 * (c.cr - 128.0));
    o[2] = ToShiftedByte(c.y + 1.771973 * (c.cb - 128.0));
}

}  // namespace

// Measures the source over the inner ellipse first, then corrects the larger one pixel by pixel.
// Pixels that need no change are not written, so dst must already hold the picture. Here x2 and y2
// belong to the rectangle, unlike in RedEyePrv_CorrectOneRedEye, and a rectangle with x1 equal to
// x2 is one pixel wide.
void CIBRedEyeCorrect::RedEyePrv_ManualCorrectGoldenEyeFunc(CIBImageRAW8_8* src,
                                                            CIBImageRAW8_8* dst,
                                                            const CIBRect* rect) {
    if (src == nullptr || dst == nullptr || rect == nullptr || dst->GetWidth() != src->GetWidth() ||
        dst->GetHeight() != src->GetHeight() || rect->x2 < rect->x1 || rect->y2 < rect->y1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int width = src->GetWidth();
    const int height = src->GetHeight();
    // Sides counted inclusively; the ellipse's semi-axes are 1.5 times half of them.
    const double rx = kGoldenScale * (static_cast<double>(rect->x2) - rect->x1 + 1.0) / 2.0;
    // For x1 = 100 and x2 = 119 the side is 20, rx is 15 and cx is 109.5, so the columns run from
    // 95 to 124.
    const double ry = kGoldenScale * (static_cast<double>(rect->y2) - rect->y1 + 1.0) / 2.0;
    const double cx = (static_cast<double>(rect->x1) + rect->x2) / 2.0;
    const double cy = (static_cast<double>(rect->y1) + rect->y2) / 2.0;
    // An ellipse that leaves the image is refused rather than clipped, which is why the loops
    // below index rows and columns without limits.
    if (cx - rx < 0.0 || cy - ry < 0.0 || cx + rx > width - 1.0 || cy + ry > height - 1.0) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int x0 = static_cast<int>(std::ceil(cx - rx)), x1 = static_cast<int>(std::floor(cx + rx));
    const int y0 = static_cast<int>(std::ceil(cy - ry)), y1 = static_cast<int>(std::floor(cy + ry));
    auto radius2 = [&](int x, int y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy;
    };
    auto rgb = [](const uint16_t* s, double& r, double& g, double& b) {
        // Only the whole 8-bit level is used; the fraction of the 8.8 sample is dropped.
        r = s[0] >> 8;
        g = s[1] >> 8;
        b = s[2] >> 8;
    };

    // The strongest red excess and the mean luma of the rectangle's own ellipse.
    double excessMax = 0.0, lumaSum = 0.0;
    int64_t zonePixels = 0;
    for (int y = y0; y <= y1; ++y) {
        const uint16_t* row = src->RowPtr(y);
        for (int x = x0; x <= x1; ++x) {
            // radius2 is a squared distance, so the zone's limit is squared as well: (1 / 1.5)^2
            // is about 0.444.
            if (radius2(x, y) > kInnerZone * kInnerZone) continue;
            double r, g, b;
            rgb(row + 3 * x, r, g, b);
            excessMax = std::max(excessMax, r - (g + b) / 2.0);
            lumaSum += ToYCC(r, g, b).y;
            ++zonePixels;
        }
    }
    // Both values are divisors further down. Without any red excess there is nothing to correct,
    // and the caller gets an exception with dst untouched.
    if (zonePixels == 0 || excessMax <= 0.0) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    const double target = kPupilDarkness * lumaSum / static_cast<double>(zonePixels);

    // The catch-light: a bright neutral spot at the centre pixel, a disc of an eighth of the
    // larger semi-axis on a large eye.
    const int lx = static_cast<int>(std::floor(cx)), ly = static_cast<int>(std::floor(cy));
    const double axis = std::max(rx, ry);
    // The axis includes the scale of 1.5: a longer side of 10 pixels gives 7.5 and takes the small
    // pattern, 11 gives 8.25 and takes the disc.
    const bool smallEye = axis < kSmallEyeAxis;
    const double lightRadius = axis / kSmallEyeAxis;

    for (int y = y0; y <= y1; ++y) {
        const uint16_t* in = src->RowPtr(y);
        uint16_t* out = dst->RowPtr(y);
        for (int x = x0; x <= x1; ++x) {
            const double rho2 = radius2(x, y);
            if (rho2 > 1.0) continue;
            double r, g, b;
            rgb(in + 3 * x, r, g, b);
            // Red share: none up to half the strongest excess, all of it at the strongest.
            const double share =
                Clamp((r - (g + b) / 2.0 - excessMax / 2.0) / (excessMax / 2.0), 0.0, 1.0);
            // Fades the correction out towards the rim. With excessMax 100, a pixel with excess 75
            // has share 0.5, and at rho2 = 0.36 k becomes 0.32.
            const double k = share * (1.0 - rho2);
            double light = 0.0;
            if (!smallEye) {
                const double d = std::hypot(x - lx, y - ly) / lightRadius;
                light = d < 1.0 ? 1.0 - d * d : 0.0;
            }
            // Skipping keeps the full 8.8 precision of untouched pixels, which StoreYCC would
            // round to whole levels.
            if (k <= 0.0 && light <= 0.0) continue;
            YCC c = ToYCC(r, g, b);
            // Only darkens: luma already below the target stays. With luma 100, target 20 and k =
            // 0.5 the result is 60.
            c.y -= k * std::max(0.0, c.y - target);
            c.cb = 128.0 + (1.0 - k) * (c.cb - 128.0);
            c.cr = 128.0 + (1.0 - k) * (c.cr - 128.0);
            // The light is blended in after the darkening, so at its centre (light = 1) the pixel
            // becomes exactly the neutral catch-light whatever k was.
            c.y += light * (kCatchLightLuma - c.y);
            c.cb += light * (128.0 - c.cb);
            c.cr += light * (128.0 - c.cr);
            StoreYCC(out + 3 * x, c);
        }
    }
    // Drawn after the loop, which would otherwise write corrected pixels over the pattern.
    if (smallEye) {
        // The fixed pattern: a bright centre with dimmer neighbours left, right, up and down.
        StoreYCC(dst->RowPtr(ly) + 3 * lx, YCC{kCatchLightLuma, 128.0, 128.0});
        const int around[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& step : around) {
            const int x = lx + step[0], y = ly + step[1];
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            StoreYCC(dst->RowPtr(y) + 3 * x, YCC{kCatchLightRimLuma, 128.0, 128.0});
        }
    }
}

// Sets just the two strengths; the other fields of param keep their values.
void CIBRedEyeCorrect::SetLevelStrengths(CIBRedEyeParam* param, int level) {
    if (param == nullptr || level < 1 || level > 3) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    param->lumaStrength = kLumaStrength[level - 1];
    param->chromaStrength = kChromaStrength[level - 1];
}

// A first pass finds the ellipse's largest saturation and luma, a second scales each pixel's
// correction by them. Pixels outside the ellipse and black ones are not written, so dst must
// already hold the picture. Each pixel is read before it is written and the maxima are complete by
// then, so one buffer can serve as both.
void CIBRedEyeCorrect::RedEyePrv_CorrectOneRedEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                  const CIBRect* rect,
                                                  const CIBRedEyeParam* param) {
    if (src == nullptr || dst == nullptr || rect == nullptr || param == nullptr ||
        dst->GetWidth() != src->GetWidth() || dst->GetHeight() != src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBRedEyeParam& p = *param;
    // The rectangle's x2 and y2 are exclusive here. With a correctScale of 1.5, a width of 20
    // gives ew = 30 and rx = 15.
    const int ew = static_cast<int>((rect->x2 - rect->x1) * p.correctScale + 0.5);
    const int eh = static_cast<int>((rect->y2 - rect->y1) * p.correctScale + 0.5);
    // Guarantees semi-axes of at least 1 after the halving, as Ellipse::E needs. Empty and
    // reversed rectangles end here too when correctScale is positive.
    if (ew < 2 || eh < 2) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    Ellipse el;
    el.cx = (rect->x1 + rect->x2) / 2;
    el.cy = (rect->y1 + rect->y2) / 2;
    el.rx = ew / 2;
    el.ry = eh / 2;
    el.x0 = std::max(0, el.cx - el.rx);
    // Reaches further than cx + rx, which costs a few extra tests but drops no column; E decides
    // what belongs to the ellipse.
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
    // Both maxima are divisors below. A fully grey or black ellipse, or one with no pixel inside
    // the image, ends here before anything is written.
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
            // 0 for the most saturated pixel of the ellipse, 1 for a grey one.
            const double u = 1.0 - SatPercent(r, g, b) / smax;
            const double Y = 0.299 * r + 0.587 * g + 0.114 * b;
            const double Cb = -0.1687 * r - 0.3312 * g + 0.5 * b + 128.0;
            const double Cr = 0.5 * r - 0.4187 * g - 0.0813 * b + 128.0;
            // Each factor lies between 0 and 1. The first is 0 at the brightest pixel, so
            // highlights keep their luma; the others favour saturated pixels and fade to 0 at the
            // rim. With exponents of 2, strength 1 and all three ratios at 0.5, kY is 0.75^3,
            // about 0.42. An exponent of 0 makes its factor 0 and switches the darkening off.
            const double kY =
                Clamp((1.0 - Power(Y / ymax, p.lumaLevelExp)) * (1.0 - Power(u, p.lumaSatExp)) *
                          (1.0 - Power(rho, p.lumaRadiusExp)) * a,
                      0.0, 1.0);
            // Has no luma factor, so a bright reddish highlight loses colour even where its luma
            // is kept.
            const double kC = Clamp((1.0 - Power(u, p.chromaSatExp)) *
                                        (1.0 - Power(rho, p.chromaRadiusExp)) * bStrength,
                                    0.0, 1.0);
            // Luma shrinks towards 0 and chroma towards the neutral 128: with kC = 0.5 a Cr of 180
            // becomes 154.
            const double Y2 = Clamp(Y * (1.0 - kY), 0.0, 255.0);
            const double Cb2 = Clamp(128.0 + (1.0 - kC) * (Cb - 128.0), 0.0, 255.0);
            const double Cr2 = Clamp(128.0 + (1.0 - kC) * (Cr - 128.0), 0.0, 255.0);
            uint16_t* o = out + 3 * x;
            // The conversion back can leave 0 .. 255 even with limited inputs; ToSample limits it
            // again and keeps the 8.8 fraction.
            o[0] = ToSample(Y2 + 1.401978 * (Cr2 - 128.0));
            o[1] = ToSample(Y2 - 0.34412 * (Cb2 - 128.0) - 0.71411 * (Cr2 - 128.0));
            o[2] = ToSample(Y2 + 1.771973 * (Cb2 - 128.0));
        }
    }
}

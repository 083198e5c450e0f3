// Hue angles and the tone and saturation mapping of one colour within the gamut edge.
#include "Function/AutoRevivo/IICCToneControl.h"

#include <algorithm>
#include <cmath>

#include "Function/AutoRevivo/IICCGamutEdges.h"
#include "Image/CIBException.h"

namespace {

// Maps one colour through a tone table with the gamut edge of its hue as the limit.
// IICC_GamutTablesFor picks the cusp tables, and ToneSaturationControl reads them by hue and
// changes Y, Cb and Cr in place. Darkening stops after Y; a lift is blended with the edge limits
// before the chroma is raised.
constexpr int kLast = 65535;

int ToneAt(const int* table, double index) {
    // Indexes past either end of the table read its end entries.
    if (!(index > 0.0)) return table[0];
    if (index >= kLast) return table[kLast];
    return table[static_cast<int>(index)];
}

double RoundHalfAway(double v) {
    return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

}  // namespace

IICCGamutTables IICC_GamutTablesFor(int colorSpace) {
    if (colorSpace == 0) return {GmtEdgeLineS_sRGB, GmtEdgeLineY_sRGB};
    if (colorSpace == 2) return {GmtEdgeLineS_aRGB, GmtEdgeLineY_aRGB};
    throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
}

void ToneSaturationControl(const double* sTable, const double* yTable, const int* toneTable,
                           double& Y, double& Cb, double& Cr) {
    const double f = Y * 256.0;
    const double t = ToneAt(toneTable, f) / 256.0;
    if (Y > t) {
        Y = t;
        return;
    }
    const double C = std::sqrt(Cb * Cb + Cr * Cr);
    // Scaling by 4 keeps quarter units through the cast: 0.5 and 0.5 become (2, 2) and keep their
    // angle instead of collapsing to (0, 0).
    const int h = GetHue(static_cast<int>(Cb * 4.0), static_cast<int>(Cr * 4.0));
    const double Yc = yTable[h];
    const double Sc = sTable[h];
    const double D = Sc - C;

    // The edge is a triangle: without chroma it spans 0 to 255, and at the cusp chroma both limits
    // meet in Yc.
    const double Yu = (Yc - 255.0) / Sc * C + 255.0;
    const double Yl = C * Yc / Sc;
    const double Yu2 = Yu + 0.2 * (Yu - Yl);

    const double Tu =
        (ToneAt(toneTable, RoundHalfAway(Yu * 256.0)) * D + C * Yu * 256.0) / Sc / 256.0;
    const double Tl =
        (ToneAt(toneTable, RoundHalfAway(Yl * 256.0)) * D + C * Yl * 256.0) / Sc / 256.0;

    const double v = ToneAt(toneTable, f + 0.5);
    // A lift of more than 6400, which is 25 levels, raises the base too, so a colour at the cusp
    // stays 25 levels behind the curve and not further.
    const double u = v - f > 6400.0 ? v - 6400.0 : f;
    double g = (u * C + D * v) / Sc / 256.0;

    const double Lo = std::min(Tl, (Yl + Yu) / 2.0);
    const double Hi = std::min(Tu, Yu2);
    if (Tu - Tl > 0.001) {
        const double r = (g - Tl) / (Tu - Tl);
        g = (1.0 - r) * Lo + r * Hi;
    }
    const double Yout = g <= 0.0 ? 0.0 : std::min(g, 255.0);

    const double L = std::min(std::clamp(Lo, 0.0, 255.0), Yc);
    const double Cl = std::min(std::clamp(L / (Yc / Sc), 0.0, Sc), 2.0 * C);
    double slope = 0.0;
    double icpt = 0.0;
    if (std::fabs(C - Cl) > 0.001) {
        slope = (Hi - L) / (C - Cl);
        icpt = L - Cl * slope;
    }
    double gain1 = 1.0;
    if (C > 0.001 && std::fabs(slope) > 0.001) {
        gain1 = std::max(((g - icpt) / slope) / C, 1.0);
    }
    // Chroma follows 40 percent of the luminance ratio: a lift by 1.5 gives 1.2. The maximum below
    // keeps the chroma from shrinking.
    const double gain2 = std::fabs(Y) > 0.001 ? (Yout / Y) * 0.4 + 0.6 : 1.0;
    const double gain = std::max({gain1, gain2, 1.0});
    Y = Yout;
    Cb *= gain;
    Cr *= gain;
}

// Hue angles and the tone and saturation mapping of one colour within the gamut edge.
#pragma once

#include "Function/Sensing/IICSAtanTable.h"

// Angle of the vector (a, b) in whole degrees 0..359, from +a towards +b, by the arctangent
// table: exact for the table's sample points, rounded down between them.
constexpr int GetHue(int a, int b) {
    if (a == 0) return b == 0 ? 0 : (b < 0 ? 270 : 90);
    if (b == 0) return a < 0 ? 180 : 0;
    const int A = a < 0 ? -a : a;
    const int B = b < 0 ? -b : b;
    const int d = B / A;
    int e = 0;
    if (d >= 120) {
        e = 90;
    } else if (d >= 39) {
        e = 89;
    } else if (d >= 23) {
        e = 88;
    } else if (d >= 17) {
        e = 87;
    } else if (d >= 13) {
        e = 86;
    } else if (d >= 11) {
        e = 85;
    } else if (d >= 9) {
        e = 84;
    } else {
        switch (d) {
            case 0:
                e = iAtan[B * 64 / A];
                break;
            case 1:
                e = iAtan[64 + (B - A) * 32 / A];
                break;
            case 2:
                e = iAtan[96 + (B - 2 * A) * 16 / A];
                break;
            case 3:
                e = iAtan[112 + (B - 3 * A) * 8 / A];
                break;
            case 4:
                e = iAtan[120 + (B - 4 * A) * 4 / A];
                break;
            case 5:
                e = iAtan[124 + (B - 5 * A) * 4 / A];
                break;
            case 6:
                e = iAtan[128 + (2 * B - 12 * A) / A];
                break;
            case 7:
                e = iAtan[130 + (2 * B - 14 * A) / A];
                break;
            default:
                e = iAtan[132 + (2 * B - 16 * A) / A];
                break;
        }
    }
    if (a > 0) return b > 0 ? e : (e == 0 ? 0 : 360 - e);
    return b > 0 ? 180 - e : 180 + e;
}

// Tone mapping of one colour (Y 0..255, signed Cb and Cr) through an 8.8 tone table of 65536
// entries, with the chroma kept inside the colour space's gamut edge (sTable and yTable: the
// cusp chroma and luminance per hue). A darkening level only lowers Y; a brightening one lifts
// Y less towards the gamut edge and raises the chroma so that the colour keeps its place
// relative to the edge.
void ToneSaturationControl(const double* sTable, const double* yTable, const int* toneTable,
                           double& Y, double& Cb, double& Cr);

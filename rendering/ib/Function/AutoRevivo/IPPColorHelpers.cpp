// Colour routines exported for outside use, with plain linkage.
#include "Function/AutoRevivo/IPPColorHelpers.h"

#include <algorithm>
#include <cstdint>

#include "Function/AutoRevivo/IICCToneControl.h"
#include "Function/AutoRevivo/IPPTransferTables.h"

namespace {

// One grid family: points per axis, step, index stride per input axis, and whether the entry's
// bytes come out reversed.
struct Grid {
    int points;
    int step;
    int stride[3];
    bool reversed;
};

// Grid points sit at multiples of the step, the last at 256 for 17 and 33 points, so input 255
// stops just short of it; with 16 points it is 255 itself.
constexpr Grid kG17 = {17, 16, {289, 17, 1}, false};
constexpr Grid kG16 = {16, 17, {256, 16, 1}, false};
constexpr Grid kG33 = {33, 8, {1, 33, 1089}, true};

// 30841 is just above 2^19 / 17, so the shift gives the exact quotient over 0..255: 254 gives 14,
// 255 gives 15.
int CellOf(const Grid& grid, int v) {
    if (grid.step == 17) return (v * 30841) >> 19;
    return v / grid.step;
}

// Takes non-negative sums only. 2021161081 is 2^35 / 17 rounded up, and sums up to 17 * 255 + 8 =
// 4343 need the 64-bit product.
int Divide(const Grid& grid, int numerator) {
    if (grid.step == 17) {
        return static_cast<int>((static_cast<int64_t>(numerator) * 2021161081) >> 35);
    }
    return numerator / grid.step;
}

void Interpolate(const Grid& grid, int x, int y, int z, short* out1, short* out2, short* out3,
                 const unsigned char* table) {
    const int in[3] = {std::clamp(x, 0, 255), std::clamp(y, 0, 255), std::clamp(z, 0, 255)};
    int base = 0;
    int f[3];
    for (int a = 0; a < 3; ++a) {
        // An input whose cell would have no upper neighbour takes the last cell with the full
        // fraction, so it lands on the last grid point.
        const int cell = std::min(CellOf(grid, in[a]), grid.points - 2);
        // With 16 points, 255 falls in cell 15, is held to 14 and leaves 255 - 238 = 17, the whole
        // step.
        f[a] = in[a] - cell * grid.step;
        base += cell * grid.stride[a];
    }
    int axis[3] = {0, 1, 2};
    // The largest fraction's axis is walked first, which picks one of the cell's six tetrahedra
    // and keeps the four weights below non-negative, with sum S. On a tie the corner between the
    // equal axes has weight 0, so their order cannot change the result.
    std::sort(axis, axis + 3, [&](int p, int q) { return f[p] > f[q] || (f[p] == f[q] && p < q); });
    const int f1 = f[axis[0]];
    const int f2 = f[axis[1]];
    const int f3 = f[axis[2]];
    const int p000 = base;
    const int pa = p000 + grid.stride[axis[0]];
    const int pb = pa + grid.stride[axis[1]];
    const int p111 = pb + grid.stride[axis[2]];
    const int S = grid.step;
    short* outs[3] = {out1, out2, out3};
    for (int c = 0; c < 3; ++c) {
        const int byte = grid.reversed ? 2 - c : c;
        const int v = (S - f1) * table[3 * p000 + byte] + (f1 - f2) * table[3 * pa + byte] +
                      (f2 - f3) * table[3 * pb + byte] + f3 * table[3 * p111 + byte] + S / 2;
        *outs[c] = static_cast<short>(Divide(grid, v));
    }
}

// Zero maps to index 512 and an 8-bit level spans four entries, so Y = 255 without chroma gives
// 1532. At -8396800 the index is exactly 0; anything lower would be negative.
int YccIndex(int v) {
    if (v < -8396800) return 0;
    return std::min(((v + 8192) >> 14) + 512, 1951);
}

int EncodeAdobe(int linear) {
    return gamma_10bit_i22[std::clamp(linear >> 16, 0, 4080)] >> 2;
}

// Bits 16 to 21 are the fraction between two entries: v = 10485760 gives entry 130 and w = 32,
// half way to 131. k stops at 512 because k + 1 is read too.
int EncodeSYCC(int v) {
    const int index = (v >> 22) + gamma_10_22_sYCC_ZERO;
    const int k = std::clamp(index, 0, 512);
    const int w = (v >> 16) & 63;
    return gamma_10_22_sYCC[k] + (gamma_10_22_sYCC[k + 1] - gamma_10_22_sYCC[k]) * w / 64;
}

}  // namespace

extern "C" {

int IPP_GetHue(int a, int b) {
    return GetHue(a, b);
}

void IPP_3DLUTEXTG17(int x, int y, int z, short* out1, short* out2, short* out3,
                     const unsigned char* table) {
    Interpolate(kG17, x, y, z, out1, out2, out3, table);
}

void IPP_3DLUTEXTG16(int x, int y, int z, short* out1, short* out2, short* out3,
                     const unsigned char* table) {
    Interpolate(kG16, x, y, z, out1, out2, out3, table);
}

void IPP_3DLUTEXTG33BGR(int x, int y, int z, short* out1, short* out2, short* out3,
                        const unsigned char* table) {
    Interpolate(kG33, x, y, z, out1, out2, out3, table);
}

void IPP_sYCC8toaRGB8(int Y, int Cb, int Cr, short* R, short* G, short* B) {
    const int r = gamma_YCC2RGB[YccIndex(65536 * Y + 91880 * Cr)];
    const int g = gamma_YCC2RGB[YccIndex(65536 * Y - 22552 * Cb - 46800 * Cr)];
    const int b = gamma_YCC2RGB[YccIndex(65536 * Y + 116128 * Cb)];
    *R = static_cast<short>(EncodeAdobe(46872 * r + 18664 * g + 2 * b));
    *G = static_cast<short>(EncodeAdobe(65538 * g - 3 * r - 7 * b));
    *B = static_cast<short>(EncodeAdobe(2700 * g + 62856 * b - 3 * r));
}

// The luma weights total 65535, those of Cb and Cr only 8 and 1, so grey input gives chroma close
// to 0.
void IPP_aRGB8tosYCC8(int R, int G, int B, short* Y, short* Cb, short* Cr) {
    const int r = gamma_22_10_Normal[std::clamp(R, 0, 255)];
    const int g = gamma_22_10_Normal[std::clamp(G, 0, 255)];
    const int b = gamma_22_10_Normal[std::clamp(B, 0, 255)];
    const int sr = EncodeSYCC(91603 * r - 26094 * g - 5 * b);
    const int sg = EncodeSYCC(65533 * g + 24 * r + 2 * b);
    const int sb = EncodeSYCC(68336 * b - 2812 * g + 4 * r);
    *Y = static_cast<short>((19595 * sr + 38469 * sg + 7471 * sb + 524288) >> 22);
    *Cb = static_cast<short>((32768 * sb - 11055 * sr - 21705 * sg + 524288) >> 22);
    *Cr = static_cast<short>((32768 * sr - 27439 * sg - 5328 * sb + 524288) >> 22);
}
}

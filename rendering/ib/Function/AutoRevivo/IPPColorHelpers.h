// Colour routines exported for outside use, with plain linkage.
#pragma once

#include "IBExport.h"

// Colour routines exported for outside use, with plain linkage.
extern "C" {
// Angle of (a, b) in whole degrees 0..359, from +a towards +b.
CIB_EXPORT int IPP_GetHue(int a, int b);
// Tetrahedral interpolation in a byte table of three bytes per grid point; inputs 0..255
// (limited to that range). 17 points per axis (index 289 i + 17 j + k), 16 points (256 i +
// 16 j + k) and 33 points (i + 33 j + 1089 k, bytes stored B, G, R).
CIB_EXPORT void IPP_3DLUTEXTG17(int x, int y, int z, short* out1, short* out2, short* out3,
                                const unsigned char* table);
CIB_EXPORT void IPP_3DLUTEXTG16(int x, int y, int z, short* out1, short* out2, short* out3,
                                const unsigned char* table);
CIB_EXPORT void IPP_3DLUTEXTG33BGR(int x, int y, int z, short* out1, short* out2, short* out3,
                                   const unsigned char* table);
// 8-bit sYCC (Cb and Cr signed) to 8-bit Adobe RGB, and back.
CIB_EXPORT void IPP_sYCC8toaRGB8(int Y, int Cb, int Cr, short* R, short* G, short* B);
CIB_EXPORT void IPP_aRGB8tosYCC8(int R, int G, int B, short* Y, short* Cb, short* Cr);
}

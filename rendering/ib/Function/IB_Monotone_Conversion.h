// Monochrome (negative angle) or toned conversion.
#pragma once

#include "Image/CIBImageClasses.h"

// Monochrome (negative angle) or toned conversion: every pixel becomes its luminance
// (5 R + 9 G + 2 B) / 16 plus, for an angle of 0 or more (reduced modulo 360), a tint of that hue
// whose strength grows with the luminance. Works pixel by pixel, so src and dst may be one
// buffer.
void IB_Monotone_Conversion(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int angle);

#pragma once

#include "Image/CIBImageClasses.h"

// Monochrome (negative angle) or toned conversion, the angle in degrees setting the hue.
void IB_Monotone_Conversion(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int angle);

// Applies the automatic fix's lookup tables (and its dynamic-range mask) to the picture.
#pragma once

#include "Image/CIBImageClasses.h"

class CIBParamPrv;

// Applies the automatic fix's lookup tables (and its dynamic-range mask) to the picture. Source
// and destination may be one buffer. Null arguments are code 3; tables that were never made are
// code 16, after which the picture passes through.
void CIB_AutoRevivo_Correction(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv);

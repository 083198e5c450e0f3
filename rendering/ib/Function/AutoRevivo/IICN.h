// The noise-reduction chain.
#pragma once

#include <array>
#include <cstdint>

#include "IBExport.h"
#include "Image/CIBImageClasses.h"

class CIBParamPrv;

// The noise-reduction chain: a flat-area mask from the grey analysis image, then a blend of
// the picture with a box-filtered copy (smoothing flat areas, sharpening detailed ones) and a
// swap of similar pixels inside a window. No stage runs it; the two entry points are offered.

// Parameters of the blend and the swap: thresholds p0..p7, the level and the strength.
struct stIICN_PARAM {
    int32_t p[8];
    int32_t level;
    double strength;
};

// Fixed pseudo-random partner choices of the pixel swap (values 0..32767), read cyclically.
constexpr int kIICN_RandCount = 20000;
extern const std::array<uint16_t, kIICN_RandCount> IICN_Rand;

// Sensing: the flat-area mask of the grey analysis image. Null arguments are code 3; a short
// side below 32 (or another recoverable failure) leaves `mask` without pixels.
CIB_EXPORT void IB_SensingMain_NR(CIBImageY8* grey, CIBImageY8* mask, CIBParamPrv* prv);
// Correction: with job 18 at a level other than 0, the chain; otherwise nothing. A recoverable
// failure leaves the destination a copy of the source.
CIB_EXPORT void IB_CorrectionMain_NR(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv);

void IICN_Sensing(CIBImageY8* grey, CIBImageY8* mask, CIBParamPrv* prv);
// Flatness of every pixel (max - min of the four 4 x 4 corner-block means and the 3 x 3 mean);
// low values are flat. `flat` gets the grey image's size. Code 16 below 7 x 7.
void IICN_JudgeArea_Flat(CIBImageY8* grey, CIBImageY8* flat);
// The flat-area mask of a flatness image, made like the dynamic-range mask.
void IICN_Flat_MakeMask(CIBImageY8* flat, CIBImageY8* mask, CIBParamPrv* prv);
// Code 16 when the masks the run needs are missing.
void IICN_Init(CIBParamPrv* prv);
void IICN_Main(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv);

// Box window of the blur (and of the swap) for an image size and level: odd, at most 90.
int IICN_BoxWindow(int width, int height, int level, int base, int perLevel);
// k x k box mean of every channel into the band of `dst` that the window covers, the band's
// edge rows and columns repeated outwards. Code 16 when k exceeds the short side.
void IICN_Filter_AveALL(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level);
void IICN_GetParam_Ave(stIICN_PARAM* param);
// dst (holding the box mean) becomes src moved towards it by the flatness and mask weights.
void IICN_Filter_Mask(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBImageY8* drcMask,
                      CIBImageY8* flatMask, const stIICN_PARAM* param);
void IICN_GetParam_SimpleDNR(stIICN_PARAM* param);
// Swaps pixels of `img` with partners drawn from `rand` (count values) when all channels lie
// within the threshold of the masks' weight.
void IICN_Filter_SimpleDNR(CIBImageRAW8_8* img, CIBImageY8* drcMask, CIBImageY8* flatMask,
                           const stIICN_PARAM* param, const uint16_t* rand, int count);

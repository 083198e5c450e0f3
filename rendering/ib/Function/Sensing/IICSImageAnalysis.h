// The scene analysis of the automatic photo fix.
#pragma once

#include <cstdint>

#include "Records/IICSSceneRecords.h"

// The scene analysis of the automatic photo fix: three passes over two analysis images (R,G,B,
// then Y,Cb,Cr twice, the second time with chroma and hue) for the whole image and the 6 x 6
// grid, into an _ANALYSIS_INFO.

// One image as the analysis reads it: 3 bytes per pixel, rows `stride` bytes apart.
struct _IICS_IMAGEINFO {
    int32_t width;
    int32_t height;
    int32_t stride;
    const uint8_t* pixels;
};

// Image 1 gives only its size to the record; image 2 is the R,G,B image, image 3 its Y,Cb,Cr
// copy (bytes Y, Cb + 128, Cr + 128).
struct _IICS_ANALYSISINPUT {
    static constexpr unsigned long kWorkBytes = 39616;

    _IICS_IMAGEINFO image1;
    _IICS_IMAGEINFO image2;
    _IICS_IMAGEINFO image3;
    void* work;  // kWorkBytes of scratch space for the histograms
};

enum _IICS_ANARESULTTYPE : int32_t {
    IICS_ANARESULT_WHOLE = 0,
    IICS_ANARESULT_PART = 1,
};

// What one pass hands between the area loop and the histogram builders.
struct _COLORSPASEINFO {
    int32_t outputType;  // 0: the R,G,B pass, which also counts the cube
    int32_t colorType;   // the conversion code: 1 R,G,B; 2 Y,Cb,Cr; 8 with chroma and hue
    _IICS_IMAGEINFO area;
    int32_t* histogram;  // the work buffer
    int32_t* cube;
    // Near-grey, red-, green- and blue-dominant percentages of the area (R,G,B pass, whole
    // image).
    int16_t colorPercent[4];
    // Shares in percent of the eight octants and of the eight axis and diagonal sectors of the
    // (Cb, Cr) plane (Y,Cb,Cr pass, whole image).
    double octantShare[8];
    double sectorShare[8];
    bool countColors;  // colour counting and colour directions are kept for the whole image only
};

// The input of the histogram statistics and their results.
struct _HST_INFO {
    static constexpr int kMaxChannels = 7;

    int32_t pixelCount;
    int32_t channelCount;
    int32_t colorType;
    const int32_t* bins;     // per channel
    const int32_t* offsets;  // per channel, subtracted from maximum, minimum and mean
    const int32_t* histogram;

    _ANALYSIS_CHANNEL channel[kMaxChannels];
    // The luminance cut-off levels and the mean Cb and Cr of their pixels (conversion code 2).
    int32_t brightLevel;
    int32_t brightCb;
    int32_t brightCr;
    int32_t darkLevel;
    int32_t darkCb;
    int32_t darkCr;
};

// Clears the record and runs the three passes. Failures come from the memory helpers only.
void IICS_ImageAnalysis(const _IICS_ANALYSISINPUT* input, _ANALYSIS_INFO* info);
// Measures every area of a grid of `columns` x `rows` over the scratch record's image.
void IICS_ImageAnalysis_Part(_COLORSPASEINFO* space, _ANALYSIS_INFO* info, _IICS_ANARESULTTYPE type,
                             int columns, int rows, int pass);
// The histograms of the scratch record's area by conversion code.
void IICS_ColorSpaceChange(_COLORSPASEINFO* space);
void IICS_sRGB_to_sRGB_HST(_COLORSPASEINFO* space);
void IICS_sYCbCr_to_sYCbCr_HST(_COLORSPASEINFO* space);
void IICS_sYCbCr_to_sYCbCrDIPS_HST(_COLORSPASEINFO* space);
// Channel statistics and (code 2) the luminance cut-offs. Sums are formed in 64 bits.
void HST_CalHistogram(_HST_INFO* hst);

// Square root of a non-negative integer by decimal long division: mode 0 rounded to the nearest
// integer (0 below 1), mode 1 scaled by 1024 (truncated).
int IICS_DIPSSQRT(int value, int mode);
// Hue of (cb, cr) in whole degrees from the +Cr axis towards +Cb, 0..359; -100 for (0, 0).
int IICS_DIPSGet_Hue(int cb, int cr);

// The analysis's memory and math helpers.
void* IICS_esd_memset(void* dst, int value, unsigned long count);
void* IICS_esd_memcpy(void* dst, unsigned long dstSize, const void* src, unsigned long count);
double IICS_esd_sqrt(double x);
double IICS_esd_abs(double x);

// Arguments of the mask builder of the dynamic-range correction.
#pragma once

#include <cstdint>

#include "Image/CIBImageClasses.h"

// Arguments of the mask builder of the dynamic-range correction (also used for the flat-area
// mask of the noise reduction). The block keeps the record with which each mask was last made.
struct IICC_DRC_MaskArg {
    // Work area: the blurred source (srcHeight x srcStride bytes), then the block-average and
    // blurred images of the 1/8 and the 1/64 level.
    void* workBuffer;
    uint32_t workSize;
    const uint8_t* srcPixels;
    uint16_t srcWidth;
    uint16_t srcHeight;
    uint16_t srcStride;
    // The whole destination and the part of it that is covered, with its offset.
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t coveredWidth;
    int32_t coveredHeight;
    int32_t dstOffsetX;
    int32_t dstOffsetY;
    int32_t transpose;  // always 0 here
    uint8_t* dstPixels;
    uint32_t dstSize;
    int32_t dstStride;      // bytes from one destination row to the next
    int32_t maxLineLength;  // 65535
    // Outputs.
    int32_t subsampling;
    int32_t producedWidth;
    int32_t producedHeight;
};

// Builds the three-level blurred luminance mask. 1 on success, 0 when an argument is missing,
// the work area is too small or the destination cannot hold the mask even subsampled.
int IICC_DRC_MakeMaskImage(IICC_DRC_MaskArg* arg);

// Makes `mask` at the size of `source` with IICC_DRC_MakeMaskImage inside a work area of its
// own, filling `record` as it is used (no transpose, no offset, lines up to 65535). Code 16
// when the mask cannot be made.
void IICC_DRC_MakeMaskOf(CIBImageY8* source, CIBImageY8* mask, IICC_DRC_MaskArg* record);

#pragma once

#include <cstdint>

// Arguments of the mask builder of the dynamic-range correction (also used for the flat-area
// mask of the noise reduction). The block keeps the record with which each mask was last made.
struct IICC_DRC_MaskArg {
    void* workBuffer;
    uint32_t workSize;
    const uint8_t* srcPixels;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t srcStride;
    int32_t dstWidth;
    int32_t dstHeight;
    uint8_t* dstPixels;
    uint32_t dstSize;
    int32_t limit;
};

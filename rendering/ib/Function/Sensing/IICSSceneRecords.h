#pragma once

#include <cstdint>

// Records of the scene analysis and the scene judge of the automatic photo fix. Their layouts
// are stored byte for byte in correction records, so they are fixed here; the analysis and the
// judge that fill them live with the automatic fix.

// One channel's statistics of the whole-image analysis: three 16-bit values and two 32-bit
// values.
struct _ANALYSIS_CHANNEL {
    int16_t value16[3];
    int32_t value32[2];
};
static_assert(sizeof(_ANALYSIS_CHANNEL) == 16);

// The scene-analysis record: the ten channel groups of the whole image, then 32-bit words (the
// six that complete the whole-image block first, then the grid parts, faces and histograms).
struct _ANALYSIS_INFO {
    static constexpr int kChannelGroups = 10;
    static constexpr int kWholeImageWords = 6;
    static constexpr int kWords = (17160 - kChannelGroups * 16) / 4;

    _ANALYSIS_CHANNEL channel[kChannelGroups];
    int32_t words[kWords];
};
static_assert(sizeof(_ANALYSIS_INFO) == 17160);

// The scene judge's output: the scene, its confidence, the analysis it was judged from, the 6 x 6
// table of part results, further results, and a valid flag as the last word.
struct _IICS_OUTPUTINFO {
    static constexpr int kResultWords = 39;

    int32_t sceneId;
    int32_t confidence;
    _ANALYSIS_INFO* analysisInfo;
    int32_t partTable[6 * 6];
    int32_t results[kResultWords];
    int32_t valid;
};
static_assert(sizeof(_IICS_OUTPUTINFO) == 320);

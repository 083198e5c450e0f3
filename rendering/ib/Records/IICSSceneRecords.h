// Records of the scene analysis and the scene judge of the automatic photo fix.
#pragma once

#include <cstddef>
#include <cstdint>

// Records of the scene analysis and the scene judge of the automatic photo fix. Their layouts
// are stored byte for byte in correction records, so every offset is fixed here.

// The statistics of one channel of an analysed area. Maximum, minimum and mean are stored minus
// the channel's offset, so Cb and Cr are signed.
struct _ANALYSIS_CHANNEL {
    int16_t max;
    int16_t min;
    int16_t mean;
    int16_t padding;
    int32_t variance;
    int32_t spare;
};
static_assert(sizeof(_ANALYSIS_CHANNEL) == 16);
static_assert(offsetof(_ANALYSIS_CHANNEL, mean) == 4);
static_assert(offsetof(_ANALYSIS_CHANNEL, variance) == 8);
static_assert(offsetof(_ANALYSIS_CHANNEL, spare) == 12);

// The measurements of the whole image or of one part of the 6 x 6 grid.
struct _ANALYSIS_BLOCK {
    // Index of each channel's statistics. The last four are measured for the whole image only.
    enum : int {
        kR = 0,
        kG = 1,
        kB = 2,
        kY = 3,
        kCb = 4,
        kCr = 5,
        kChroma = 6,
        kHue = 7,
        kCrLevelSums = 8,  // over the per-level sums of Cr, read as a histogram
        kCbLevelSums = 9,  // the same over Cb
        kChannels = 10,
    };

    _ANALYSIS_CHANNEL channel[kChannels];
    int32_t brightLevel;  // the luminance level that cuts off the brightest 0.5 %
    int32_t brightCb;     // mean Cb and Cr of the pixels at that level (parts only)
    int32_t brightCr;
    int32_t darkLevel;  // the level that cuts off the darkest 0.5 %
    int32_t darkCb;
    int32_t darkCr;
};
static_assert(sizeof(_ANALYSIS_BLOCK) == 184);
static_assert(offsetof(_ANALYSIS_BLOCK, channel) + _ANALYSIS_BLOCK::kY * 16 == 48);
static_assert(offsetof(_ANALYSIS_BLOCK, channel) + _ANALYSIS_BLOCK::kCbLevelSums * 16 == 144);
static_assert(offsetof(_ANALYSIS_BLOCK, brightLevel) == 160);
static_assert(offsetof(_ANALYSIS_BLOCK, brightCb) == 164);
static_assert(offsetof(_ANALYSIS_BLOCK, brightCr) == 168);
static_assert(offsetof(_ANALYSIS_BLOCK, darkLevel) == 172);
static_assert(offsetof(_ANALYSIS_BLOCK, darkCb) == 176);
static_assert(offsetof(_ANALYSIS_BLOCK, darkCr) == 180);

// One measured face: its quadrangle in face-image pixels and the statistics of its region.
struct _ANALYSIS_FACE {
    int32_t weight;  // always 100
    // Top-left x, y, top-right x, y, bottom-left x, y, bottom-right x, y (low 16 bits).
    int16_t corner[8];
    int32_t yMax;
    int32_t yMin;
    int32_t yMean;
    int32_t cbMax;
    int32_t cbMin;
    int32_t cbMean;
    int32_t crMax;
    int32_t crMin;
    int32_t crMean;
};
static_assert(sizeof(_ANALYSIS_FACE) == 56);
static_assert(offsetof(_ANALYSIS_FACE, corner) == 4);
static_assert(offsetof(_ANALYSIS_FACE, yMax) == 20);
static_assert(offsetof(_ANALYSIS_FACE, crMean) == 52);

// The pixels of one luminance level and the sums of their Cr and Cb.
struct _ANALYSIS_LEVEL {
    int32_t count;
    int32_t countAgain;
    int32_t crSum;  // pixels at level 0 or 255 add nothing to the two sums
    int32_t cbSum;
};
static_assert(sizeof(_ANALYSIS_LEVEL) == 16);

// The scene-analysis record.
struct _ANALYSIS_INFO {
    static constexpr int kGrid = 6;
    static constexpr int kFaces = 10;
    static constexpr int kChromaBins = 324;
    static constexpr int kHueBins = 360;
    static constexpr int kCubeSide = 9;

    _ANALYSIS_BLOCK whole;
    _ANALYSIS_BLOCK part[kGrid][kGrid];  // [row][column] from the top left
    int32_t faceCount;                   // at most kFaces
    _ANALYSIS_FACE face[kFaces];
    int32_t faceSize;  // percent of the image diagonal
    int32_t width;     // of the analysed image
    int32_t height;
    uint8_t reserved[8];
    // Percentages of the whole image's pixels.
    int16_t greyPercent;
    int16_t redPercent;
    int16_t greenPercent;
    int16_t bluePercent;
    double concentration;  // percent of the pixels in the two most taken colour directions
    _ANALYSIS_LEVEL level[256];
    int32_t chromaHistogram[kChromaBins];
    int32_t hueHistogram[kHueBins];  // one bin per degree
    // Index ((R + 16) >> 5) * 81 + ((G + 16) >> 5) * 9 + ((B + 16) >> 5).
    int32_t cube[kCubeSide * kCubeSide * kCubeSide];
    uint8_t padding[4];
};
static_assert(sizeof(_ANALYSIS_INFO) == 17160);
static_assert(offsetof(_ANALYSIS_INFO, whole) == 0);
static_assert(offsetof(_ANALYSIS_INFO, part) == 184);
static_assert(sizeof(_ANALYSIS_INFO::part[0]) == 1104);
static_assert(offsetof(_ANALYSIS_INFO, faceCount) == 6808);
static_assert(offsetof(_ANALYSIS_INFO, face) == 6812);
static_assert(offsetof(_ANALYSIS_INFO, faceSize) == 7372);
static_assert(offsetof(_ANALYSIS_INFO, width) == 7376);
static_assert(offsetof(_ANALYSIS_INFO, height) == 7380);
static_assert(offsetof(_ANALYSIS_INFO, reserved) == 7384);
static_assert(offsetof(_ANALYSIS_INFO, greyPercent) == 7392);
static_assert(offsetof(_ANALYSIS_INFO, redPercent) == 7394);
static_assert(offsetof(_ANALYSIS_INFO, greenPercent) == 7396);
static_assert(offsetof(_ANALYSIS_INFO, bluePercent) == 7398);
static_assert(offsetof(_ANALYSIS_INFO, concentration) == 7400);
static_assert(offsetof(_ANALYSIS_INFO, level) == 7408);
static_assert(offsetof(_ANALYSIS_INFO, chromaHistogram) == 11504);
static_assert(offsetof(_ANALYSIS_INFO, hueHistogram) == 12800);
static_assert(offsetof(_ANALYSIS_INFO, cube) == 14240);
static_assert(offsetof(_ANALYSIS_INFO, padding) == 17156);

// The mean colour of one judged face.
struct _IICS_OUTPUTFACE {
    int16_t y;
    int16_t cb;
    int16_t cr;
    int16_t spare[3];
};
static_assert(sizeof(_IICS_OUTPUTFACE) == 12);

// The scene judge's output. The analysis pointer is set anew by every step that reads through
// it: a restored or adopted block carries the address of another block's record.
struct _IICS_OUTPUTINFO {
    static constexpr int kParts = 6 * 6;
    static constexpr int kFaces = 10;

    int32_t sceneId;     // the part vote's scene, or 10 (do not correct)
    int32_t confidence;  // of the part vote
    _ANALYSIS_INFO* analysisInfo;
    int32_t partScene[kParts];  // row by row
    int16_t faceCount;
    int16_t spare0;
    _IICS_OUTPUTFACE face[kFaces];
    int32_t wholeScene;  // the whole-image judge, recorded only
    int32_t wholeConfidence;
    int32_t partVoteScene;  // before the grey check
    int32_t partVoteConfidence;
    int32_t weight;  // correction weight in percent
    // Y, Cb and Cr means of the representative part.
    int16_t representativeY;
    int16_t representativeCb;
    int16_t representativeCr;
    int16_t spare1[3];
    int32_t valid;
};
static_assert(sizeof(_IICS_OUTPUTINFO) == 320);
static_assert(offsetof(_IICS_OUTPUTINFO, confidence) == 4);
static_assert(offsetof(_IICS_OUTPUTINFO, analysisInfo) == 8);
static_assert(offsetof(_IICS_OUTPUTINFO, partScene) == 16);
static_assert(offsetof(_IICS_OUTPUTINFO, faceCount) == 160);
static_assert(offsetof(_IICS_OUTPUTINFO, face) == 164);
static_assert(offsetof(_IICS_OUTPUTINFO, wholeScene) == 284);
static_assert(offsetof(_IICS_OUTPUTINFO, wholeConfidence) == 288);
static_assert(offsetof(_IICS_OUTPUTINFO, partVoteScene) == 292);
static_assert(offsetof(_IICS_OUTPUTINFO, partVoteConfidence) == 296);
static_assert(offsetof(_IICS_OUTPUTINFO, weight) == 300);
static_assert(offsetof(_IICS_OUTPUTINFO, representativeY) == 304);
static_assert(offsetof(_IICS_OUTPUTINFO, representativeCb) == 306);
static_assert(offsetof(_IICS_OUTPUTINFO, representativeCr) == 308);
static_assert(offsetof(_IICS_OUTPUTINFO, valid) == 316);

// The scene classification of the automatic photo fix.
#pragma once

#include <cstdint>

#include "Function/Sensing/IICSImageAnalysis.h"
#include "Records/IICSSceneRecords.h"

// The scene classification of the automatic photo fix: feature vectors of the whole image and
// of the 36 grid parts against tables of class vectors (nearest class by Euclidean distance), a
// vote of the parts by scene, and the scene output record.

// Scene codes.
enum : int32_t {
    IICS_SCENE_STANDARD = 0,
    IICS_SCENE_PORTRAIT = 1,
    IICS_SCENE_NIGHT_FACES = 2,
    IICS_SCENE_LANDSCAPE_FACES = 3,
    IICS_SCENE_NIGHT = 4,
    IICS_SCENE_LANDSCAPE = 5,
    IICS_SCENE_UNDER_EXPOSURE = 6,
    IICS_SCENE_NO_CORRECTION = 10,
};

// One feature vector (features 0..100) and the class vector it is being compared with.
struct _VECTOR_INFO {
    static constexpr int kMaxDimensions = 8;

    int32_t dimensions;
    uint8_t feature[kMaxDimensions];
    const uint8_t* classVector;
};

// A set of class tables.
struct _V_ALL_CLASS_INFO {
    int32_t classCount;
    int32_t dimensions;
    // Per feature: the channel statistics (0 R, 1 G, 2 B, 9 Y, 10 Cb, 11 Cr, 14 none) ...
    const int32_t* colorSpaceTable;
    // ... and the value (0 maximum, 1 minimum, 2 mean, 13 faces present, 14 face size, 18 range,
    // 19 bright cut-off).
    const int32_t* analysisDataTable;
    const uint8_t* classAxisTable;  // classCount x dimensions
    const int32_t* classSceneTable;
    const uint8_t* classRatioTable;  // vote ratio in percent
};

struct _V_CLASSIFY_RESULT {
    int32_t classCount;
    int32_t nearest;
    int32_t nearestDistance;  // divided by the dimension count
    int32_t nearestScene;
    int32_t nearestRatio;
    int32_t second;  // the nearest class of another scene
    int32_t secondDistance;
    int32_t secondScene;
    int32_t secondRatio;
    int32_t confidence;
};
static_assert(sizeof(_V_CLASSIFY_RESULT) == 40);

// The votes of the 36 parts.
struct _SCENEJUDGE_RESULTINFO {
    static constexpr int kParts = 36;
    // The statistics kept per part, in this order.
    enum : int {
        kYMean,
        kCbMean,
        kCrMean,
        kRMean,
        kGMean,
        kBMean,
        kBrightLevel,
        kYRange,
        kCbRange,
        kCrRange,
        kValues,
    };

    int32_t part[kParts][kValues];
    int32_t scene[kParts];
    uint8_t ratio[kParts];
    int32_t confidence[kParts];
    int32_t voteConfidence;
    int32_t representative;
    int32_t voteScene;
    int32_t weight;
};
static_assert(sizeof(_SCENEJUDGE_RESULTINFO) == 1780);
static_assert(offsetof(_SCENEJUDGE_RESULTINFO, scene) == 1440);
static_assert(offsetof(_SCENEJUDGE_RESULTINFO, ratio) == 1584);
static_assert(offsetof(_SCENEJUDGE_RESULTINFO, confidence) == 1620);
static_assert(offsetof(_SCENEJUDGE_RESULTINFO, voteConfidence) == 1764);
static_assert(offsetof(_SCENEJUDGE_RESULTINFO, weight) == 1776);

// The library's class tables: 98 whole-image classes of 6 features, 603 part classes of 8.
extern const _V_ALL_CLASS_INFO IICS_WholeImageClasses;
extern const _V_ALL_CLASS_INFO IICS_PartClasses;

// The whole classification of `info` into `out` with the given table sets. The analysis
// pointer and the valid flag of `out` are left to the caller. Nothing is raised here.
void IICS_ImageVectorClassification(_ANALYSIS_INFO* info, _IICS_OUTPUTINFO* out,
                                    const _V_ALL_CLASS_INFO* wholeClasses,
                                    const _V_ALL_CLASS_INFO* partClasses);
// The largest face diagonal in percent of the image diagonal, written to info->faceSize.
void IICS_ImageAnalysis_FaceSize(_ANALYSIS_INFO* info);
// Classifies each area of the grid and records its vote.
void IICS_IVC_Part(const _ANALYSIS_INFO* info, const _V_ALL_CLASS_INFO* classes,
                   _SCENEJUDGE_RESULTINFO* votes, _IICS_ANARESULTTYPE type, int columns, int rows);
// The feature vector of the whole image (type 0) or of part (row, column) (type 1).
void IICS_IVC_Init(const _ANALYSIS_INFO* info, const _V_ALL_CLASS_INFO* classes,
                   _VECTOR_INFO* vector, _IICS_ANARESULTTYPE type, int row, int column);
// Nearest class and nearest class of another scene, with the confidence.
void IICS_IVC_Main(const _V_ALL_CLASS_INFO* classes, _VECTOR_INFO* vector,
                   _V_CLASSIFY_RESULT* result);
// Euclidean distance of the vector to its class vector, truncated.
int IICS_IVC_Proc(const _VECTOR_INFO* vector);
// The whole-image judge: the nearest class's scene relabelled by the presence of faces.
int IICS_SceneJudge(const _ANALYSIS_INFO* info, const _V_CLASSIFY_RESULT* whole);
// The part vote: the winning scene, recorded with its confidence, representative part and
// weight.
int IICS_SceneJudgePart(_SCENEJUDGE_RESULTINFO* votes);
// An almost entirely grey image is not corrected.
void IICS_SceneJudge_Extra(const _ANALYSIS_INFO* info, int* scene);
// The correction weights of the three scenes that have one, from the vote sums; each also picks
// the representative part.
int IICS_CalcWeightforLandScape(_SCENEJUDGE_RESULTINFO* votes, int portrait, int night,
                                int landscape, int underExposure);
int IICS_CalcWeightforNightScape(_SCENEJUDGE_RESULTINFO* votes, int portrait, int night,
                                 int landscape, int underExposure);
int IICS_CalcWeightforUnderExp(_SCENEJUDGE_RESULTINFO* votes, int portrait, int night,
                               int landscape, int underExposure);

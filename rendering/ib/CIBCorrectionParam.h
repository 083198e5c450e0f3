// The records in which a host keeps the whole correction state of one photo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "CIBExif.h"
#include "IBExport.h"
#include "Image/CIBGeometry.h"

// The records in which a host keeps the whole correction state of one photo. Each layout holds
// the one before it and adds its own block of fields; the blocks are plain, fixed-size records
// of little-endian integers that a host may copy out of the process and back unchanged, so
// their sizes and offsets are fixed below.

// One face: the quadrangle's corners (top-left, top-right, bottom-left, bottom-right), the eyes,
// the mouth and the score.
struct CIBCorrectionFaceSlot {
    CIBPoint corners[4];
    CIBPoint firstEye;
    CIBPoint secondEye;
    CIBPoint mouth;
    int32_t score;
};

// One job entry, with the number of data words it carries.
struct CIBCorrectionJobSlot {
    static constexpr int kDataWords = 23;

    int32_t jobId;
    int32_t level;
    CIBPoint corners[4];  // every coordinate -1 when the entry carries no position
    int32_t dataCount;
    int32_t data[kDataWords];
    int32_t state;  // non-zero: a fixed entry
};

struct CIBCorrectionParamFields100 {
    static constexpr int kFaces = 300;
    static constexpr int kRects = 256;
    static constexpr int kJobs = 1000;
    static constexpr int kTableValues = 33 * 33 * 33 * 3;  // room for a 33-node table
    static constexpr int kTableBytes = 17 * 17 * 17 * 3 * 2;
    static constexpr int kUnset = -1;  // a count of -1: that detection has not run

    int32_t fixedHistory;
    int32_t faceCount;
    CIBCorrectionFaceSlot faces[kFaces];
    int32_t aifRedEyeCount;
    CIBRect aifRedEyeRects[kRects];
    int32_t redEyeCount;
    CIBRect redEyeRects[kRects];
    int32_t sceneId;
    int32_t sceneConfidence;
    int32_t jobCount;
    CIBCorrectionJobSlot jobs[kJobs];
    int32_t tableLengthA;  // bytes, kTableBytes when the table is stored, else 0
    int32_t tableLengthB;
    uint16_t tableA[kTableValues];  // node values, most significant byte first
    uint16_t tableB[kTableValues];
    uint8_t drcFlag;
    uint8_t reserved0[3];
    CIBExif exif;
    int32_t reserved1;
    double noiseStrength;
};

struct CIBCorrectionParamFields200 {
    static constexpr int kStatGroups = 8;
    static constexpr int kStatWords = 5;
    static constexpr int kAnalysisWords = 6;
    static constexpr int kJudgeWords = 36;

    int32_t statistics[kStatGroups][kStatWords];
    int32_t analysisWords[kAnalysisWords];
    int32_t faceLuminance;
    int32_t judgeTable[kJudgeWords];
    int32_t drcWeight;
    int32_t faceBlurScores[CIBCorrectionParamFields100::kFaces];
};

struct CIBCorrectionParamFields300 {
    static constexpr int kFaces = CIBCorrectionParamFields100::kFaces;

    int32_t faceKinds[kFaces];
    int32_t faceAttrFirst[kFaces];
    int32_t faceAttrSecond[kFaces];
    int32_t faceAttrThird[kFaces];
    int32_t secondFaceCount;
    CIBCorrectionFaceSlot secondFaces[kFaces];
    int32_t secondFaceKinds[kFaces];
};

struct CIBCorrectionParamFields400 {
    int32_t boundColorSpace;
};

static_assert(sizeof(CIBPoint) == 8 && sizeof(CIBRect) == 16);
static_assert(sizeof(CIBCorrectionFaceSlot) == 15 * 4);
static_assert(sizeof(CIBCorrectionJobSlot) == 35 * 4);
static_assert(offsetof(CIBCorrectionJobSlot, dataCount) == 40);
static_assert(offsetof(CIBCorrectionJobSlot, state) == 136);
static_assert(offsetof(CIBCorrectionParamFields100, faces) == 8);
static_assert(offsetof(CIBCorrectionParamFields100, aifRedEyeCount) == 18008);
static_assert(offsetof(CIBCorrectionParamFields100, redEyeCount) == 22108);
static_assert(offsetof(CIBCorrectionParamFields100, sceneId) == 26208);
static_assert(offsetof(CIBCorrectionParamFields100, jobCount) == 26216);
static_assert(offsetof(CIBCorrectionParamFields100, jobs) == 26220);
static_assert(offsetof(CIBCorrectionParamFields100, tableLengthA) == 166220);
static_assert(offsetof(CIBCorrectionParamFields100, tableA) == 166228);
static_assert(offsetof(CIBCorrectionParamFields100, tableB) == 381850);
static_assert(offsetof(CIBCorrectionParamFields100, drcFlag) == 597472);
static_assert(offsetof(CIBCorrectionParamFields100, exif) == 597476);
static_assert(offsetof(CIBCorrectionParamFields100, noiseStrength) == 597632);
static_assert(sizeof(CIBCorrectionParamFields100) == 597640);
static_assert(offsetof(CIBCorrectionParamFields200, analysisWords) == 160);
static_assert(offsetof(CIBCorrectionParamFields200, faceLuminance) == 184);
static_assert(offsetof(CIBCorrectionParamFields200, judgeTable) == 188);
static_assert(offsetof(CIBCorrectionParamFields200, drcWeight) == 332);
static_assert(sizeof(CIBCorrectionParamFields200) == 1536);
static_assert(offsetof(CIBCorrectionParamFields300, secondFaceCount) == 4800);
static_assert(offsetof(CIBCorrectionParamFields300, secondFaceKinds) == 22804);
static_assert(sizeof(CIBCorrectionParamFields300) == 24004);
static_assert(sizeof(CIBCorrectionParamFields400) == 4);
static_assert(std::is_trivially_copyable_v<CIBCorrectionParamFields100> &&
              std::is_trivially_copyable_v<CIBCorrectionParamFields200> &&
              std::is_trivially_copyable_v<CIBCorrectionParamFields300> &&
              std::is_trivially_copyable_v<CIBCorrectionParamFields400>);

// The record layouts. A new record holds zeros; GetVersion reports the layout's own version,
// which a host's record class may override to say which version wrote it.
class CIB_EXPORT CIBCorrectionParam100 {
public:
    CIBCorrectionParam100() : param100() {}
    virtual ~CIBCorrectionParam100() = default;
    virtual void GetVersion(int& major, int& minor, int& revision) const;

    CIBCorrectionParamFields100 param100;
};

class CIB_EXPORT CIBCorrectionParam200 : public CIBCorrectionParam100 {
public:
    CIBCorrectionParam200() : param200() {}
    ~CIBCorrectionParam200() override = default;
    void GetVersion(int& major, int& minor, int& revision) const override;

    CIBCorrectionParamFields200 param200;
};

class CIB_EXPORT CIBCorrectionParam300 : public CIBCorrectionParam200 {
public:
    CIBCorrectionParam300() : param300() {}
    ~CIBCorrectionParam300() override = default;
    void GetVersion(int& major, int& minor, int& revision) const override;

    CIBCorrectionParamFields300 param300;
};

class CIB_EXPORT CIBCorrectionParam400 : public CIBCorrectionParam300 {
public:
    CIBCorrectionParam400() : param400() {}
    ~CIBCorrectionParam400() override = default;
    void GetVersion(int& major, int& minor, int& revision) const override;

    CIBCorrectionParamFields400 param400;
};

// Everything the engine keeps about one photo between calls.
#pragma once

#include <cstdint>

#include "CIBCorrectionParamProducer.h"
#include "CIBExif.h"
#include "CIBJobManager.h"
#include "CIBPositionTransducer.h"
#include "Function/RedEye/CIBRedEyeParam.h"
#include "Function/UsmTable.h"
#include "Image/CIB3DLUT.h"
#include "Image/CIBArray.h"
#include "Image/CIBDebug.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageBase.h"
#include "Image/CIBImageClasses.h"
#include "Records/IICCDrcMaskArg.h"
#include "Records/IICSSceneRecords.h"
#include "Records/LSEColorRecord.h"

struct CIBTransInfo;

// Everything the engine keeps about one photo between calls: the bound colour space, the jobs,
// what sensing and parameter making found (faces, scene, red eyes, light source), the tables,
// curves and masks the corrections build, the Exif values and the image sizes. Positions are
// kept at source size. The large fixed parts are held inline, so the block is one allocation;
// clearing fills them in place.
class CIBParamPrv {
public:
    static constexpr int kToneTableSize = 65281;  // one entry per 8.8 sample 0 .. 65280

    CIBParamPrv();
    CIBParamPrv(const CIBParamPrv&) = delete;
    CIBParamPrv& operator=(const CIBParamPrv&) = delete;
    // Releases what the block owns, the unsharp mask included.
    ~CIBParamPrv();

    // The starting state: no face-analysis size, then ParamClear.
    void Initialize();
    // Back to the state of a new block, except for what does not depend on the photo's jobs and
    // analysis: the two masks and the last noise-mask arguments, the face-analysis size, the
    // red-eye parameter sets, the Exif record, the image sizes and the debug object.
    void ParamClear();
    // Before the working size changes: the automatic face sharpness's unsharp mask is made at the
    // working size, so it is given up and its parameter bit raised to make it again. Everything
    // else is kept at source size or does not depend on the size.
    void ChangeSizeClear();

    // The photo is cut out and framed anew: checks the transformation (CIBException(8) with
    // nothing changed), then moves the faces, both red-eye lists and the job positions into the
    // new frame. Positions are kept inside the frame; what has nothing left inside is dropped
    // (a face together with its kind code and sharpness score).
    void TransPosition(CIBTransInfo& info);
    // The photo's source image is replaced by one of width x height: rescales the faces, the
    // red-eye rectangles of the automatic red-eye removal and every job entry from the source
    // size `from` holds (CIBPositionTransducer::resizeSrcImageSize forwards here).
    void ResizeSourcePositions(CIBPositionTransducer& from, int width, int height);

    // Takes over the correction state that a restore built in `from`: everything that clearing
    // resets, the Exif record and the bound colour space. The masks made from the image, the
    // analysis sizes, the red-eye parameter sets, the transducer and the debug object stay.
    // Nothing is allocated, so this cannot fail halfway; `from` receives the old state.
    void AdoptCorrectionState(CIBParamPrv& from) noexcept;

    // Job accessors. The entry in effect is the job's newest pending entry, else its current
    // history entry unless that is fixed; the current entry is the history's, fixed or not.
    // The applicable entries are the pending ones (newest first) and then the history from the
    // current entry to the oldest without the fixed ones.

    // Queue a copy; false (nothing queued) when all pending slots are taken.
    bool JobNewEntry(const CIBParamJobInfo& entry);
    bool JobNewEntry(int jobId, int level, const CIBQuadrangle& position);
    void JobEnable(int jobId) { jobManager.JobOn(jobId); }
    void JobDisable(int jobId) { jobManager.JobOff(jobId); }
    bool JobIsEnable(int jobId) const { return jobManager.isJobOn(jobId); }
    bool JobCanBack(int jobId) const { return jobManager.canBack(jobId); }
    bool JobCanForward(int jobId) const { return jobManager.canForward(jobId); }
    void JobBack(int jobId) { jobManager.currentJobBack(jobId); }
    void JobForward(int jobId) { jobManager.currentJobForward(jobId); }

    // Of the entry in effect: the level (-1 without one), the position and the first data word
    // (null without one). The pointers stay valid until the job manager next changes its pending
    // entries or that job's history.
    int JobGetLevel(int jobId);
    CIBQuadrangle* JobGetPosition(int jobId);
    int* JobGetData(int jobId);
    // Append the level, a copy of the position, or the address of the data words of every
    // applicable entry to what the caller's array holds.
    void JobGetLevelList(int jobId, CIBArray<int, 256>& levels);
    void JobGetPositionList(int jobId, CIBClassArray<CIBQuadrangle, 256>& positions);
    void JobGetDataList(int jobId, CIBArray<int*, 256>& data);
    // Of the current entry.
    int JobGetLevelStatus(int jobId);
    int* JobGetDataStatus(int jobId);
    void JobGetJobInfoStatus(int jobId, CIBClassArray<CIBParamJobInfo, 256>& entries);

    int32_t boundColorSpace;  // a CIBImageBase::colorSpace_t; 100 while none is bound
    CIBImageY8 drcMask;
    CIBImageY8 noiseMask;
    CIBJobManager jobManager;
    CIBFaceArray faces;
    int32_t faceDetectWidth;
    int32_t faceDetectHeight;
    _ANALYSIS_INFO analysisInfo;
    int32_t averageLuminance;
    int32_t faceLuminance;
    int32_t regionLuminance;
    int32_t drcWeight;  // 0: no dynamic-range mask is made
    uint8_t makeParamSwitches[5];
    // The automatic fix's Exif option and manual scene at the last scene classification; -1
    // when none has run since the last clearing.
    int32_t classifiedExifOption;
    int32_t classifiedSceneSetting;
    int32_t exifWhiteBalance;
    int32_t exifExposureMode;
    int32_t exifFlashFired;
    int32_t exifExposureTime;
    int32_t sceneId;
    int32_t sceneConfidence;
    CIBRedEyeParam aifRedEyeParam;
    CIBClassArray<CIBRect, 256> aifRedEyeRects;
    int32_t aifRedEyeCount;
    CIBArray<int, 256> faceBlurScores;
    CIBArray<int, 256> faceKinds;
    CIBArray<int, 256> faceAttrFirst;
    CIBArray<int, 256> faceAttrSecond;
    CIBArray<int, 256> faceAttrThird;
    CIBFaceArray setAsideFaces;
    CIBArray<int, 256> setAsideKinds;
    _IICS_OUTPUTINFO outputInfo;
    IICC_DRC_MaskArg drcMaskArg;
    IICC_DRC_MaskArg noiseMaskArg;
    CIB3DRGB lutA;
    CIB3DRGB lutB;
    double noiseStrength;
    CIBArray<unsigned short, 256> adjustCurve;
    CIBRedEyeParam redEyeParam;
    CIBClassArray<CIBRect, 256> redEyeRects;
    int32_t redEyeCount;
    double toneTableR[kToneTableSize];
    double toneTableG[kToneTableSize];
    double toneTableB[kToneTableSize];
    UsmTable usmTable;
    CIBArray<unsigned short, 256> backLightCurve;
    CIBArray<unsigned short, 256> manualBackLightCurve;
    CIBArray<LSEColorRecord, 256> lseFaceSamples;
    int32_t colorTemperature;  // kelvin, or 10000, 20000, 30000, 40000 for the estimate's status
    double cam02Param[9];
    double cam02Table[256];
    LSEColorRecord lseColors[4];
    LSEColorRecord blockColors[6 * 6];  // row by row
    double lseResults[4];
    int32_t lseReliability;     // 0 .. 100
    int32_t indoorReliability;  // percent
    CIBImageY8 objectMask;
    CIBCorrectionParamProducer400 recordProducer;
    CIBExif exifRecord;
    CIBPositionTransducer positionTransducer;
    CIBDebug debugObject;

private:
    void ClearUsmTable();
};

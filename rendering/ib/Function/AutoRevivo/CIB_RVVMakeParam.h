// Parameter block of one of the automatic fix's 3D tables.
#pragma once

#include <cstdint>

class CIBParamPrv;
class CIB3DRGB;
struct IICC_ATCTableSet;

// Parameter block of one of the automatic fix's 3D tables: two 8.8 tone tables applied one
// after the other, the chroma gain, the colour balance, the colour adaptation and the
// face-colour pull.
struct tagRVVMake3DInfo {
    static constexpr int kToneSize = 65536;
    static constexpr int kFullScale = 65280;  // 255.0 in 8.8
    static constexpr int kSamples = 10;

    int toneLut[kToneSize];
    int shadowLut[kToneSize];
    int blackPoint;
    double saturationGain;
    double camWhiteX;
    double camWhiteY;
    double camWhiteZ;
    double camAdaptation;
    double balanceMatrix[9];
    double balanceWeight[256];
    double skinShiftCb;
    double skinShiftCr;
    double skinWeight[256];
    double skinY;
    double skinCb;
    double skinCr;
    double referenceY;
    double tonedY;
    double targetY;
    double faceY[kSamples];
    double faceCb[kSamples];
    double faceCr[kSamples];
};

// Work record of one parameter making (about 1 MB: allocate it, never on the stack).
struct tagRVVPRVINFO {
    int atcCurve[256];
    int whiteIn;
    int blackIn;
    int whiteOut;
    int blackOut;
    tagRVVMake3DInfo infoA;
    tagRVVMake3DInfo infoB;
};

void CIB_IniRvvMake3DInfo(tagRVVMake3DInfo* info);
void CIB_IniRvvPrvInfo(tagRVVPRVINFO* info);

// Black and white points from the analysis, scene, faces and flash; code 16 when the new black
// point does not stay below the new white point.
void CIB_IntelligentLevelCorrection(CIBParamPrv* prv, tagRVVPRVINFO* info);
// Stretches the input of block A's toneLut so that level whiteIn reads the curve at whiteOut.
void CIB_AtcIlcIntegrate(tagRVVPRVINFO* info);
// Linear shadowLut that keeps 65280 and moves one level to the block's black point.
void ShadowControlLutA(tagRVVMake3DInfo* info, int blackLevel);
void ShadowControlLutB(tagRVVMake3DInfo* info);
void CIB_CalcSaturationAmount(CIBParamPrv* prv, tagRVVMake3DInfo* info);
void CIB_CalcFaceColorOptAmount(CIBParamPrv* prv, tagRVVMake3DInfo* info);
// Fills all nodes of the table from the block; code 11 for a colour-space word other than 0, 1.
void CIB_Make3DLUTcommon(CIB3DRGB* lut, tagRVVMake3DInfo* info);
void CIB_Make3DLUTA(CIBParamPrv* prv, tagRVVMake3DInfo* info);
void CIB_Make3DLUTB(CIBParamPrv* prv, tagRVVMake3DInfo* info);

// The dynamic-range tone curves of lutB (quarter-level int[1024] curves, 8.8 values).
void DrcGetStandardToneCurve(int weight, tagRVVMake3DInfo* info, int* out);
void DrcGetToneCuvreLow(tagRVVMake3DInfo* info, const int* in, int* out);
void CIB_Make1DLUTforB(CIBParamPrv* prv, tagRVVMake3DInfo* info);
// Fills a table between every step-th entry; the entries after the last whole segment take
// the value of entry n - step.
void Drc1DLUTInterpolation(int* table, int n, int step);

// Hook of the parameter making; does nothing.
void CIB_RVVException(CIBParamPrv* prv);

// The parameter making with the given tone-curve tables (the stage entry passes the library's).
// A recoverable failure leaves lutA the identity and drcWeight 0.
void IB_SensingMain_MakeParamWith(CIBParamPrv* prv, const IICC_ATCTableSet& tables);

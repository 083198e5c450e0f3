// The parameter making of the automatic fix: from stage 0's analysis to the level correction,
// the tone curve, the chroma gain, the colour balance and adaptation and the face-colour pull,
// baked into lutA, and, when a dark face needs it, the dynamic-range table lutB.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Function/AutoRevivo/IICCGamutEdges.h"
#include "Function/AutoRevivo/IICCToneControl.h"
#include "Function/AutoRevivo/IICC_ATC.h"
#include "Function/Sensing/IBSensingMain.h"
#include "Image/CIBException.h"

namespace {

// Turns the scene analysis into lutA and, when a dynamic-range weight survives, into lutB.
// MakeParam first sets the switches, then each step writes into infoA what the next one reads:
// levels, tone curve, shadow table, saturation gain, sample colours, adaptation, face pull and
// finally the bake. infoB is started from infoA's results, so it can only follow. The entry point
// wraps all this, and a recoverable failure ends as a straight lutA with weight 0 instead of an
// exception.
constexpr int kLastIndex = tagRVVMake3DInfo::kToneSize - 1;

enum Switch { kTone = 0, kSaturation = 1, kLightSource = 2, kFaceColor = 3, kActive = 4 };

struct Samples {
    int count = 0;
    double y[tagRVVMake3DInfo::kSamples] = {};
    double cb[tagRVVMake3DInfo::kSamples] = {};
    double cr[tagRVVMake3DInfo::kSamples] = {};
};

int ToneIndex(double v) {
    // The negated test also sends NaN to 0, which would otherwise reach the cast to int.
    if (!(v > 0.0)) return 0;
    return v >= kLastIndex ? kLastIndex : static_cast<int>(v);
}

double RoundHalfAway(double v) {
    return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

Samples ColourSamples(const CIBParamPrv* prv) {
    Samples s;
    const _ANALYSIS_INFO& an = prv->analysisInfo;
    if (an.faceCount >= 1) {
        // The cap keeps a faceCount above kFaces from adding samples past that number.
        s.count = std::min<int>(an.faceCount, _ANALYSIS_INFO::kFaces);
        for (int i = 0; i < s.count; ++i) {
            s.y[i] = an.face[i].yMean;
            s.cb[i] = an.face[i].cbMean;
            s.cr[i] = an.face[i].crMean;
        }
    } else {
        s.count = 1;
        s.y[0] = prv->outputInfo.representativeY;
        s.cb[0] = prv->outputInfo.representativeCb;
        s.cr[0] = prv->outputInfo.representativeCr;
    }
    return s;
}

// The darkest face's luminance, or the representative part's without faces.
double ReferenceY(const CIBParamPrv* prv, const Samples& s) {
    if (prv->analysisInfo.faceCount < 1) return prv->outputInfo.representativeY;
    double y = s.y[0];
    for (int i = 1; i < s.count; ++i) y = std::min(y, s.y[i]);
    return y;
}

// The samples through a block's tone, chroma and shadow tables into its face colours.
void ToneSamples(const CIBParamPrv* prv, const Samples& s, tagRVVMake3DInfo* info) {
    const IICCGamutTables gamut = IICC_GamutTablesFor(prv->boundColorSpace);
    for (int i = 0; i < s.count; ++i) {
        double y = s.y[i], cb = s.cb[i], cr = s.cr[i];
        // The colour is changed in place, so the gain multiplies chroma that is already toned, and
        // the shadow table is read at the toned level in 8.8 steps: y 100 reads entry 25600.
        ToneSaturationControl(gamut.S, gamut.Y, info->toneLut, y, cb, cr);
        cb *= info->saturationGain;
        cr *= info->saturationGain;
        y = info->shadowLut[ToneIndex(y * 256.0)] / 256.0;
        info->faceY[i] = y;
        info->faceCb[i] = cb;
        info->faceCr[i] = cr;
    }
}

void NoCorrection(CIBParamPrv* prv) {
    prv->drcWeight = 0;
    prv->lutA.SetStraightTable();
}

void DecideDrc(CIBParamPrv* prv, tagRVVMake3DInfo* a, double reference) {
    // The reference passes through the tone table and then the shadow table. The clamp keeps a
    // tone entry outside the index range from reading past the shadow table.
    const int v = a->shadowLut[std::clamp(a->toneLut[ToneIndex(reference * 256.0)], 0, kLastIndex)];
    const int toned = v / 256;
    a->referenceY = reference;
    a->tonedY = toned;
    double t = toned;
    // The limits are 8.8 values: 41215 is the last one of level 160, and 10240 is level 40. Above
    // 160 the target equals the toned level.
    if (v <= 41215) t = 0.5 * toned + 80.0;
    if (v < 10240) t = 1.25 * toned + 50.0;
    const double x = prv->drcWeight * (t - toned) / 100.0 + toned;
    // The weight is dropped when it would not lift the face by a whole level after rounding. Toned
    // 100 has target 130: weight 1 gives 100.3, rounds to 100 and is dropped, while weight 2 gives
    // 100.6, rounds to 101 and stays.
    if (toned >= RoundHalfAway(x)) prv->drcWeight = 0;
}

void MakeParam(CIBParamPrv* prv, const IICC_ATCTableSet& tables) {
    // The chroma and luminance maxima read the analysis through this pointer and give 0 while it
    // is null, so it is set before the other steps.
    prv->outputInfo.analysisInfo = &prv->analysisInfo;
    if (prv->outputInfo.valid == 0) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    // The record holds 65536-entry integer tables for two blocks, too much to put on the stack. A
    // failed allocation becomes IBEX_OUT_OF_MEMORY in the caller.
    auto work = std::make_unique<tagRVVPRVINFO>();
    tagRVVPRVINFO* info = work.get();
    CIB_IniRvvPrvInfo(info);
    uint8_t* sw = prv->makeParamSwitches;

    // Scenes from 10 up end successfully with every switch off, no weight and a straight lutA.
    if (prv->outputInfo.sceneId >= 10) {
        sw[kActive] = 0;
        prv->drcWeight = 0;
        sw[kTone] = sw[kSaturation] = sw[kLightSource] = sw[kFaceColor] = 0;
        prv->lutA.SetStraightTable();
        return;
    }
    sw[kActive] = 1;
    sw[kTone] = sw[kSaturation] = sw[kLightSource] = sw[kFaceColor] = 1;
    // In Exif, 0 means automatic for both tags. Any other exposure mode keeps the picture's tone,
    // and a manual white balance keeps its colours from both the light-source and the face-colour
    // steps.
    if (prv->exifExposureMode != 0) sw[kTone] = 0;
    if (prv->exifWhiteBalance != 0) sw[kLightSource] = sw[kFaceColor] = 0;
    CIB_RVVException(prv);

    const Samples samples = ColourSamples(prv);
    tagRVVMake3DInfo* a = &info->infoA;
    if (sw[kTone]) {
        CIB_IntelligentLevelCorrection(prv, info);
        a->blackPoint = info->blackOut;
        try {
            MakeATC(prv, info, tables);
        } catch (const CIBException& e) {
            // A recoverable failure costs only the curve: the straight one replaces it and the
            // level correction still goes through.
            if (!e.canRecoveryException()) throw;
            for (int i = 0; i < 256; ++i) info->atcCurve[i] = i * 256;
        }
        ExpandATC(info);
        CIB_AtcIlcIntegrate(info);
        ShadowControlLutA(a, info->blackIn);
        // DecideDrc looks up both toneLut and shadowLut, so it has to come after the steps that
        // prepare them.
        DecideDrc(prv, a, ReferenceY(prv, samples));
    }
    if (sw[kSaturation]) CIB_CalcSaturationAmount(prv, a);
    ToneSamples(prv, samples, a);

    if (sw[kLightSource]) {
        // From 10000 up the adaptation is skipped, but the face-colour pull below can still run.
        if (prv->colorTemperature < 10000) {
            CIB_LSEMakeParam(prv);
            std::copy(std::begin(prv->cam02Param), std::end(prv->cam02Param), a->balanceMatrix);
            std::copy(std::begin(prv->cam02Table), std::end(prv->cam02Table), a->balanceWeight);
            a->camWhiteX = prv->lseResults[1];
            a->camWhiteY = prv->lseResults[2];
            a->camWhiteZ = prv->lseResults[3];
            a->camAdaptation = prv->lseResults[0];
            for (int i = 0; i < samples.count; ++i) {
                // The same face fields are passed as source and result, so the face-colour pull
                // below works on adapted colours.
                ApplyCIECAMO2(a->faceY[i], a->faceCb[i], a->faceCr[i], a->faceY[i], a->faceCb[i],
                              a->faceCr[i], a->camWhiteX, a->camWhiteY, a->camWhiteZ,
                              a->camAdaptation, prv);
            }
        }
        if (prv->drcWeight == 0 && sw[kFaceColor]) CIB_CalcFaceColorOptAmount(prv, a);
    }
    CIB_Make3DLUTA(prv, a);

    tagRVVMake3DInfo* b = &info->infoB;
    if (sw[kTone] && prv->drcWeight != 0) {
        b->blackPoint = a->blackPoint;
        b->referenceY = a->referenceY;
        b->tonedY = a->tonedY;
        std::copy(std::begin(a->faceY), std::end(a->faceY), b->faceY);
        std::copy(std::begin(a->faceCb), std::end(a->faceCb), b->faceCb);
        std::copy(std::begin(a->faceCr), std::end(a->faceCr), b->faceCr);
        // The copies above give this call the black point, reference levels and face colours of
        // infoA. ToneSamples then replaces the face colours of the samples in use with ones taken
        // through infoB's own tables.
        CIB_Make1DLUTforB(prv, b);
        ToneSamples(prv, samples, b);
        if (sw[kFaceColor]) CIB_CalcFaceColorOptAmount(prv, b);
        CIB_Make3DLUTB(prv, b);
    } else {
        prv->drcWeight = 0;
    }
    prv->noiseStrength = 0.0;
    if (sw[kTone] && prv->drcWeight != 0) {
        // The relative lift of the reference level on a scale of 255: toned 50 with target 75
        // gives 25 * 255 / 50 = 127.5.
        prv->noiseStrength = (b->targetY - b->tonedY) * 255.0 / b->tonedY;
    }
}

}  // namespace

void IB_SensingMain_MakeParamWith(CIBParamPrv* prv, const IICC_ATCTableSet& tables) {
    if (prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        MakeParam(prv, tables);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
        // The failure may come after some steps have already written to prv, so table and weight
        // are reset together; a leftover weight would call for a lutB that was not finished.
        NoCorrection(prv);
    } catch (const std::bad_alloc&) {
        throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void IB_SensingMain_MakeParam(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv) {
    if (face == nullptr || ycc == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_SensingMain_MakeParamWith(prv, IICC_ATCLibraryTables());
}

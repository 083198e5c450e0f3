// Building blocks of the automatic fix's parameter making: the work record, the level
// correction, the tone tables' joining and shadow control, the chroma gain, the face-colour
// pull and the construction of a 3D table from a parameter block.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Function/AutoRevivo/IICCDrcWeight.h"
#include "Function/AutoRevivo/IICCGamutEdges.h"
#include "Function/AutoRevivo/IICCToneControl.h"
#include "Image/CIB3DLUT.h"
#include "Image/CIBException.h"
#include "Image/CIBGeometry.h"

namespace {

constexpr int kFull = tagRVVMake3DInfo::kFullScale;
// Indices run to 65535 although values stop at 65280, so index and value need separate limits.
constexpr int kLastIndex = tagRVVMake3DInfo::kToneSize - 1;

int ToneIndex(long long i) {
    return static_cast<int>(std::clamp<long long>(i, 0, kLastIndex));
}

// An index from a double, NaN and negatives reading entry 0.
int ToneIndex(double v) {
    if (!(v > 0.0)) return 0;
    return v >= kLastIndex ? kLastIndex : static_cast<int>(v);
}

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

void ShadowLine(tagRVVMake3DInfo* info, double s) {
    for (int i = 0; i < tagRVVMake3DInfo::kToneSize; ++i) {
        const double v = std::clamp(i * s + (1.0 - s) * kFull, 0.0, static_cast<double>(kFull));
        info->shadowLut[i] = static_cast<int>(v + 0.5);
    }
}

void ClearPull(tagRVVMake3DInfo* info) {
    info->skinShiftCb = 0.0;
    info->skinShiftCr = 0.0;
    std::fill(std::begin(info->skinWeight), std::end(info->skinWeight), 0.0);
}

// The chroma is cut to whole numbers towards zero, then tested against the four edges in corner
// order; the modulo closes the outline from the last corner to the first.
bool InsideSkinQuadrangle(double cb, double cr) {
    static constexpr CIBPoint kCorners[4] = {{-18, 14}, {-7, 10}, {-12, 26}, {-29, 32}};
    const CIBPoint p{static_cast<int32_t>(cb), static_cast<int32_t>(cr)};
    for (int i = 0; i < 4; ++i) {
        if (!IBQuadrangle_IsPointRightSide(p, kCorners[i], kCorners[(i + 1) % 4])) return false;
    }
    return true;
}

int FaceCount(const CIBParamPrv* prv) {
    return std::clamp<int>(prv->analysisInfo.faceCount, 0, _ANALYSIS_INFO::kFaces);
}

}  // namespace

// Gives a block that changes nothing in tone, chroma gain, balance or pull: straight tables, gain
// 1, an identity matrix with zero weights and no skin shift.
void CIB_IniRvvMake3DInfo(tagRVVMake3DInfo* info) {
    for (int i = 0; i < tagRVVMake3DInfo::kToneSize; ++i) {
        info->toneLut[i] = std::min(i, kFull);
        info->shadowLut[i] = std::min(i, kFull);
    }
    info->blackPoint = 0;
    info->saturationGain = 1.0;
    info->camWhiteX = 95.04;
    info->camWhiteY = 100.0;
    info->camWhiteZ = 108.89;
    info->camAdaptation = 1.0;
    for (int i = 0; i < 9; ++i) info->balanceMatrix[i] = (i % 4 == 0) ? 1.0 : 0.0;
    std::fill(std::begin(info->balanceWeight), std::end(info->balanceWeight), 0.0);
    ClearPull(info);
    info->skinY = info->skinCb = info->skinCr = 0.0;
    info->referenceY = info->tonedY = info->targetY = 0.0;
    std::fill(std::begin(info->faceY), std::end(info->faceY), 0.0);
    std::fill(std::begin(info->faceCb), std::end(info->faceCb), 0.0);
    std::fill(std::begin(info->faceCr), std::end(info->faceCr), 0.0);
}

void CIB_IniRvvPrvInfo(tagRVVPRVINFO* info) {
    for (int i = 0; i < 256; ++i) info->atcCurve[i] = i * 256;
    info->whiteIn = info->blackIn = info->whiteOut = info->blackOut = 0;
    CIB_IniRvvMake3DInfo(&info->infoA);
    CIB_IniRvvMake3DInfo(&info->infoB);
}

// Writes the four points to info only after the final check, so a throw leaves the record as it
// was.
void CIB_IntelligentLevelCorrection(CIBParamPrv* prv, tagRVVPRVINFO* info) {
    const _ANALYSIS_INFO& an = prv->analysisInfo;
    const _ANALYSIS_CHANNEL& y = an.whole.channel[_ANALYSIS_BLOCK::kY];

    const int m = RVV::IICC_drc_CalcMaxY(&prv->outputInfo);
    const int W = y.max;
    const int d = W - m;
    // c is the share of m in the white point: 1 below a gap of 20, then falling by 0.02 per level
    // to 0 at 70. With W = 240 and m = 200, c is 0.6 and a becomes 216.
    const double c = d >= 71 ? 0.0 : (d < 20 ? 1.0 : 1.0 - (d - 20) * 0.02);
    const int a = static_cast<int>(W * (1.0 - c) + m * c + 0.5);

    const int s = an.whole.darkLevel;
    const int n = y.min;
    const int d2 = s - n;
    // The same blend at the dark end, with 0.0333 per level. For n = 10 and s = 40, e is about
    // 0.667 and k becomes 30.
    const double e = d2 >= 51 ? 0.0 : (d2 < 20 ? 1.0 : 1.0 - (d2 - 20) * 0.03333333333333333);
    const int k = static_cast<int>(n * (1.0 - e) + s * e + 0.5);

    const int S = RVV::IICC_drc_CalcMaxS(&prv->outputInfo);
    int16_t g = 0;
    if (S > 120) {
        g = 100;
    } else if (S >= 50) {
        // A percentage rising from 0 at S = 50 to 100 at S = 120; S = 85 gives 50.
        g = static_cast<int16_t>(static_cast<int16_t>(100 * S - 5000) / 70);
    }
    // The white target lies between 250 (g = 0) and a itself (g = 100), so a high S leaves little
    // or no stretch. With a = 210 and g = 50 it is 230.
    const int h = (a - 250) * g / 100 + 250;

    double l = 0.0;
    bool keepStrength = false;
    switch (prv->sceneId) {
        case 0:
            l = 0.5;
            break;
        case 2:
        case 4:
            l = 0.2;
            break;
        case 3:
        case 5:
            l = 1.0;
            break;
        case 6:
            l = 1.0;
            keepStrength = true;
            break;
        default:
            l = 0.0;
            break;
    }
    // Faces override the scene strength except in scene 6. Sizes 5 to 50 fade it linearly, so size
    // 14 keeps 0.8 of it; from 51 it is 0, and below 5 it is 1 whatever the scene. A fired flash
    // then sets it to 0.
    if (!keepStrength && an.faceCount >= 1) {
        const int p = an.faceSize;
        if (p >= 51) {
            l = 0.0;
        } else if (p >= 5) {
            l = l * (1.0 - (p - 5) * 0.022222222222222223);
        } else {
            l = 1.0;
        }
        if (prv->exifFlashFired != 0) l = 0.0;
    }

    const int o = k < 5 ? 0 : 5 - k;
    const double r = k >= 101 ? 0.0 : (k < 20 ? 1.0 : (1.0 - (k - 20) * 0.0125) * l);
    // For k = 40 and l = 0.5 the full shift is 17, r is 0.75 * 0.5 = 0.375, and the black point
    // drops by 6 to 34. A k of 5 or less does not move.
    int blackOut = k - static_cast<int>(-static_cast<int>(o * l) * r);
    const int hh = h < a ? 0 : h - a;
    // The lift never exceeds half the span between the input points, nor 100 levels.
    int whiteOut = a + std::min({(a - k) / 2, 100, static_cast<int>(hh * l)});

    blackOut = Clamp255(blackOut);
    whiteOut = Clamp255(whiteOut);
    // Equal points fail as well, for example when both end at 0.
    if (blackOut >= whiteOut) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    info->blackIn = k;
    info->whiteIn = a;
    info->blackOut = blackOut;
    info->whiteOut = whiteOut;
}

void CIB_AtcIlcIntegrate(tagRVVPRVINFO* info) {
    const double q = static_cast<double>(info->whiteOut) / info->whiteIn;
    // Entries are read from positions other than the one being written, so the result is built
    // aside; writing in place would read entries already replaced. With whiteIn 200 and whiteOut
    // 220, entry 51200 takes the old entry 56320.
    auto joined = std::make_unique<int[]>(tagRVVMake3DInfo::kToneSize);
    int* tone = info->infoA.toneLut;
    for (int i = 0; i < tagRVVMake3DInfo::kToneSize; ++i) {
        const double v = q * i;
        const int at = v > 0.0 ? static_cast<int>(std::min(v, static_cast<double>(kFull))) : 0;
        joined[i] = tone[at];
    }
    std::memcpy(tone, joined.get(), sizeof(int) * tagRVVMake3DInfo::kToneSize);
}

void ShadowControlLutA(tagRVVMake3DInfo* info, int blackLevel) {
    if (blackLevel == 255) return;
    const double den = kFull - info->toneLut[ToneIndex(static_cast<long long>(blackLevel) * 256)];
    if (!(den > 0.0)) return;  // the level is already at white: keep the straight table
    // This slope sends the toned value of blackLevel to the black point. If the level was toned to
    // 20.0 and the black point is 10, s is 62720 / 60160 and entry 5120 becomes 2560.
    ShadowLine(info, (kFull - info->blackPoint * 256.0) / den);
}

// Here the black point is both the level looked up and the target, so a black point of 10 that
// toneLut moved to 20 returns to 10. toneLut must be complete before this call.
void ShadowControlLutB(tagRVVMake3DInfo* info) {
    const long long j = static_cast<long long>(info->blackPoint) * 256;
    if (j == kFull) return;
    const double den = kFull - info->toneLut[ToneIndex(j)];
    if (!(den > 0.0)) return;
    ShadowLine(info, (kFull - static_cast<double>(j)) / den);
}

void CIB_CalcSaturationAmount(CIBParamPrv* prv, tagRVVMake3DInfo* info) {
    const _ANALYSIS_INFO& an = prv->analysisInfo;
    const double C = an.whole.channel[_ANALYSIS_BLOCK::kChroma].mean;
    const int e = static_cast<int>(C * 1.58775 + 0.5);
    const int sc = prv->sceneId;
    const double base = (sc >= 2 && sc <= 5) ? 1.3 : 1.0;
    // Paler pictures get the larger gain. It never passes 1.1, so the branches that use it need no
    // face limit.
    const double v = e < 20 ? 1.1 : (e < 30 ? 1.05 : 1.0);
    const bool faces = an.faceCount >= 1;
    const bool flash = prv->exifFlashFired == 1;

    double gain = base;
    if (sc == 0 || sc == 1) {
        gain = v;
    } else if ((sc == 2 || sc == 4) && flash) {
        gain = v;
    } else if ((sc == 3 || sc == 5) && prv->exifExposureTime > 0 && flash) {
        gain = v;
    } else {
        if (sc >= 2 && sc <= 5) {
            // The boost shrinks as mean chroma grows: e = 45 gives 1.15, and e = 60 gives 1.1, the
            // value held above that.
            gain = e <= 60 ? 1.0 + (base - 1.0) * (90 - e) / 90.0 : 1.0 + (base - 1.0) / 3.0;
        }
        if (faces) gain = std::min(gain, 1.1);
    }
    const int S = RVV::IICC_drc_CalcMaxS(&prv->outputInfo);
    // Holds gain * S to 80 without ever going below 1: S = 75 with gain 1.1 gives about 1.067,
    // while S = 90 gives 1. S is above 0 here, so the division is defined.
    if (gain * S > 80.0) gain = std::max(80.0 / S, 1.0);
    info->saturationGain = gain;
}

// Picks the face sample nearest to Cb -17, Cr 22 and derives a shift towards that point plus a
// weight per luminance level. The face samples in info must be filled beforehand.
void CIB_CalcFaceColorOptAmount(CIBParamPrv* prv, tagRVVMake3DInfo* info) {
    const int faces = FaceCount(prv);
    if (faces == 0 || prv->lseReliability == 0) {
        ClearPull(info);
        return;
    }
    int best = -1;
    double bestDistance = 255.0;
    for (int i = 0; i < faces; ++i) {
        const double dcb = info->faceCb[i] + 17.0;
        const double dcr = info->faceCr[i] - 22.0;
        const double dist = std::sqrt(dcb * dcb + dcr * dcr);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = i;
        }
    }
    if (best < 0) {  // no sample near enough to the skin colour to be pulled
        ClearPull(info);
        return;
    }
    info->skinY = info->faceY[best];
    info->skinCb = info->faceCb[best];
    info->skinCr = info->faceCr[best];
    const double cb = info->skinCb;
    const double cr = info->skinCr;
    // A face already inside the skin area needs no pull. The radius limit equals the distance of
    // the target (-17, 22) from grey, so faces with stronger chroma than the target are left
    // alone.
    if (InsideSkinQuadrangle(cb, cr) || std::sqrt(cb * cb + cr * cr) > 27.80287754891569) {
        ClearPull(info);
        return;
    }
    double dcb = -17.0 - cb;
    double dcr = 22.0 - cr;
    const double len = std::sqrt(dcb * dcb + dcr * dcr);
    // Limits the shift to length 20 and keeps its direction: (-30, 40) has length 50 and becomes
    // (-12, 16).
    if (len > 20.0) {
        dcb = dcb * 20.0 / len;
        dcr = dcr * 20.0 / len;
    }
    info->skinShiftCb = dcb;
    info->skinShiftCr = dcr;

    const double sy = info->skinY;
    const int n = static_cast<int>(sy);
    for (int i = 0; i < 256; ++i) {
        // The weight rises from 0 at black to a peak at the face's luminance and falls to 0 at
        // 255. For sy = 100, level 50 gets 0.5 and level 224 gets 0.2, before scaling by the
        // reliability.
        if (i < n) {
            info->skinWeight[i] = i / sy;
        } else if (n == 255 && i == 255) {
            info->skinWeight[i] = 0.0;
        } else {
            info->skinWeight[i] = (255 - i) / (255.0 - sy);
        }
        info->skinWeight[i] *= prv->lseReliability / 100.0;
    }
}

// Each node passes through tone, chroma gain, shadow line, balance, adaptation and face pull in
// this order, each step working on the result of the one before.
void CIB_Make3DLUTcommon(CIB3DRGB* lut, tagRVVMake3DInfo* info) {
    int space = 0;
    switch (lut->GetColorSpace()) {
        case 0:
            space = 0;
            break;
        case 1:
            space = 2;
            break;
        default:
            throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
    const IICCGamutTables gamut = IICC_GamutTablesFor(space);
    const bool pull = info->skinShiftCb > 0.001 || info->skinShiftCr > 0.001;
    constexpr int G = CIB3DRGB::kGrid;
    lut->SetCurrentNode(0, 0, 0);
    for (int r = 0; r < G; ++r) {
        for (int g = 0; g < G; ++g) {
            for (int b = 0; b < G; ++b) {
                lut->SetCurrentNode(r, g, b);
                double Y = 0.0, Cb = 0.0, Cr = 0.0;
                lut->GetCurrentsYCC(Y, Cb, Cr);
                Y = std::clamp(Y, 0.0, 255.0);
                ToneSaturationControl(gamut.S, gamut.Y, info->toneLut, Y, Cb, Cr);

                double cb1 = Cb * info->saturationGain;
                double cr1 = Cr * info->saturationGain;
                const double c0 = std::sqrt(Cb * Cb + Cr * Cr);
                // Chroma may grow by at most 10: (60, 80) with gain 1.3 would grow from 100 to
                // 130, so it is scaled by 1.1 to (66, 88) instead. Grey nodes do not grow, so c0
                // is not 0 in the division.
                if (std::sqrt(cb1 * cb1 + cr1 * cr1) - c0 > 10.0) {
                    const double k = (c0 + 10.0) / c0;
                    cb1 = Cb * k;
                    cr1 = Cr * k;
                }

                const double yl = std::clamp(Y, 0.0, 255.0);
                // A luminance of 0 bypasses the table and stays 0, even where the shadow line
                // lifts entry 0.
                const double y2 = yl > 0.0 ? info->shadowLut[ToneIndex(yl * 256.0)] / 256.0 : 0.0;
                const double y3 = std::clamp(y2, 0.0, 255.0);

                const double w = info->balanceWeight[static_cast<int>(y3)];
                const double* M = info->balanceMatrix;
                // w blends from the unbalanced colour at 0 to the full matrix result at 1, so the
                // initial zero weights switch the matrix off.
                double y4 = ((M[0] * y2 + M[1] * cb1 + M[2] * cr1) - y3) * w + y3;
                double cb4 = ((M[3] * y2 + M[4] * cb1 + M[5] * cr1) - cb1) * w + cb1;
                double cr4 = ((M[6] * y2 + M[7] * cb1 + M[8] * cr1) - cr1) * w + cr1;
                y4 = std::clamp(y4, 0.0, 255.0);

                CIECAM02(info->camWhiteX, info->camWhiteY, info->camWhiteZ, info->camAdaptation, y4,
                         cb4, cr4);

                if (pull) {
                    const double dcb = cb4 - info->skinCb;
                    const double dcr = cr4 - info->skinCr;
                    const double dist = std::sqrt(dcb * dcb + dcr * dcr);
                    // The pull fades with chroma distance from the chosen face: 1 at 0, 0.5 at 15
                    // and 0 from 30 on. Without the minimum the cosine would rise again beyond 30.
                    const double k =
                        std::cos(std::min(dist, 30.0) / 30.0 * 3.1415927410125732) * 0.5 + 0.5;
                    const int yi = static_cast<int>(std::clamp(y4, 0.0, 255.0));
                    const double ws = info->skinWeight[yi];
                    cb4 += info->skinShiftCb * ws * k;
                    cr4 += info->skinShiftCr * ws * k;
                }
                lut->SetCurrentsYCC(y4, cb4, cr4);
            }
        }
    }
    lut->SetFilled(true);
}

void CIB_Make3DLUTA(CIBParamPrv* prv, tagRVVMake3DInfo* info) {
    CIB_Make3DLUTcommon(&prv->lutA, info);
}

// Reads the block's tables as they stand, so CIB_Make1DLUTforB must have run on the same block
// first for its curve to take effect.
void CIB_Make3DLUTB(CIBParamPrv* prv, tagRVVMake3DInfo* info) {
    CIB_Make3DLUTcommon(&prv->lutB, info);
}

void CIB_RVVException(CIBParamPrv* /*prv*/) {}

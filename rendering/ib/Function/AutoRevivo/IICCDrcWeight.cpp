// Measures of the scene analysis that the parameter making and the dynamic-range weight share.
#include "Function/AutoRevivo/IICCDrcWeight.h"

#include <algorithm>
#include <cmath>

namespace {

// Condenses the scene analysis into a maximum luminance, a maximum chroma and a final
// dynamic-range weight. The weight function first lets the faces, if there are any, replace the
// incoming weight by 0 or 100, then filters it by scene and last scales it by the chroma ratio.
// Face counts are clamped to kFaces before the face records are walked. The functions with C
// linkage forward to the others.
int Faces(int count) {
    return std::clamp(count, 0, _ANALYSIS_INFO::kFaces);
}

}  // namespace

namespace RVV {

int IICC_drc_CalcMaxY(const _IICS_OUTPUTINFO* out) {
    if (out == nullptr || out->analysisInfo == nullptr) return 0;
    const _ANALYSIS_INFO& a = *out->analysisInfo;
    int m = 0;
    const int faces = Faces(out->faceCount);
    for (int i = 0; i < faces; ++i) m = std::max(m, static_cast<int>(a.face[i].yMax));
    for (int r = 0; r < _ANALYSIS_INFO::kGrid; ++r) {
        for (int c = 0; c < _ANALYSIS_INFO::kGrid; ++c) {
            const _ANALYSIS_BLOCK& part = a.part[r][c];
            if (out->partScene[r * _ANALYSIS_INFO::kGrid + c] == 1) {
                m = std::max(m, static_cast<int>(part.channel[_ANALYSIS_BLOCK::kY].max));
            }
            m = std::max(m, static_cast<int>(part.brightLevel));
        }
    }
    return m;
}

int IICC_drc_CalcMaxS(const _IICS_OUTPUTINFO* out) {
    if (out == nullptr || out->analysisInfo == nullptr) return 0;
    const _ANALYSIS_INFO& a = *out->analysisInfo;
    int best = 0;
    for (int r = 0; r < _ANALYSIS_INFO::kGrid; ++r) {
        for (int c = 0; c < _ANALYSIS_INFO::kGrid; ++c) {
            const int cb = a.part[r][c].channel[_ANALYSIS_BLOCK::kCb].mean;
            const int cr = a.part[r][c].channel[_ANALYSIS_BLOCK::kCr].mean;
            best = std::max(best, cb * cb + cr * cr);
        }
    }
    // Squares are compared, so one root is enough; means of 30 and -40 give 50.
    return best > 0 ? static_cast<int>(std::sqrt(static_cast<double>(best))) : 0;
}

}  // namespace RVV

int DrcCalcTargetY(int luminance, int weight) {
    const double y = luminance;
    // The pieces meet without a jump: both formulas give 100 at 40, and the target reaches the
    // level itself at 160. Luminance 80 has target 120, so weight 50 gives 100.
    double t = 0.5 * y + 80.0;
    if (luminance < 40) {
        t = 1.25 * y + 50.0;
    } else if (luminance > 160) {
        t = y;
    }
    const double v = weight * (t - y) / 100.0 + y;
    return static_cast<int>(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

int DrcCalcCorRatio(int maxChroma) {
    if (maxChroma < 50) return 100;
    if (maxChroma > 120) return 0;
    const unsigned s = static_cast<unsigned>(maxChroma);
    // The return below 50 keeps this unsigned subtraction from wrapping. Chroma 85 gives 3500 / 2
    // / 35 = 50, hence a ratio of 50.
    return static_cast<int>(100u - ((100u * s - 5000u) / 2u) / 35u);
}

void IICC_drc_CalcFinalDRWeight(_IICS_OUTPUTINFO* out, int mode) {
    if (out == nullptr) return;
    int w = out->weight;
    // The cast turns a negative weight into a huge number, so one test rejects both sides of
    // 0..100.
    if (static_cast<unsigned>(w) > 100u || mode == 1 || mode == 2) {
        out->weight = 0;
        return;
    }
    if (out->analysisInfo != nullptr && out->analysisInfo->faceCount > 0) {
        const _ANALYSIS_INFO& a = *out->analysisInfo;
        // With faces the incoming weight no longer counts: a single face below level 160, where
        // the target lies higher, gives 100, otherwise the weight is 0.
        w = 0;
        const int faces = Faces(a.faceCount);
        for (int i = 0; i < faces; ++i) {
            if (a.face[i].yMean < DrcCalcTargetY(a.face[i].yMean, 100)) {
                w = 100;
                break;
            }
        }
    }
    // Scenes 1 and 6 keep any weight, 4 needs at least 9 and 5 at least 46. In other scenes even a
    // dark face gets 0.
    switch (out->sceneId) {
        case 1:
        case 6:
            break;
        case 4:
            if (w < 9) w = 0;
            break;
        case 5:
            if (w < 46) w = 0;
            break;
        default:
            w = 0;
            break;
    }
    out->weight = w * DrcCalcCorRatio(IICC_drc_CalcMaxS(out)) / 100;
}

extern "C" {
int IICC_drc_CalcTargetY(int luminance, int weight) {
    return DrcCalcTargetY(luminance, weight);
}
int IICC_drc_CalcCorRatio(int maxChroma) {
    return DrcCalcCorRatio(maxChroma);
}
int IICC_drc_CalcMaxY(const _IICS_OUTPUTINFO* out) {
    return RVV::IICC_drc_CalcMaxY(out);
}
int IICC_drc_CalcMaxS(const _IICS_OUTPUTINFO* out) {
    return RVV::IICC_drc_CalcMaxS(out);
}
}

// Red-eye detection's candidate tests.
#include <cmath>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeMeasure.h"

namespace {

using ibredeye::Measure;

// Each test answers true when the candidate fails it; a switched-off test never fails.

bool FailsRectangle(const CIBRedEyeParam& p, const Measure& m) {
    if (p.useRedHueShare &&
        (m.hueTotal < 1 || static_cast<double>(m.hueTotal) * p.redHueShareMin > m.hueRed)) {
        return true;
    }
    if (p.useDarkLumaMax && m.darkMeanY > p.darkLumaMax) return true;
    if (p.useLumaMax && m.meanY > p.lumaMax) return true;
    if (p.useLumaMin && m.meanY < p.lumaMin) return true;
    if (p.useRedSatMeanMin && m.hueMeanS < p.redSatMeanMin) return true;
    if (p.useRedSatMeanMax && m.hueMeanS > p.redSatMeanMax) return true;
    if (p.useRedSatPeakMin && m.hueMaxS < p.redSatPeakMin) return true;
    if (p.useRedSpreadMin && m.redDevR < p.redSpreadMin) return true;
    if (p.useLumaContrast && (m.maxY <= 0 || m.minY > m.maxY * p.lumaContrastRatio)) return true;
    if (p.useSatRangeMin && m.maxS - m.minS < p.satRangeMin) return true;
    if (p.useRedSatRatio && (m.hueMaxS <= 0 || m.hueMinS > m.hueMaxS * p.redSatRatio)) {
        return true;
    }
    if (p.useRedStepMin && m.meanRStep < p.redStepMin) return true;
    if (p.useSatStepMin && m.maxSStep < p.satStepMin) return true;
    return false;
}

bool FailsSurround(const CIBRedEyeParam& p, const Measure& m) {
    if (!p.useSurroundRedness) return false;
    for (double r : m.blockRedness) {
        if (r > p.surroundRednessRatio * m.centreRedness) return true;
    }
    return false;
}

bool FailsRingLuma(const CIBRedEyeParam& p, const Measure& m) {
    for (int b = 0; b < 8; ++b) {
        if (p.useNearLumaMax && m.blockMeanY[0][b] > p.nearLumaMax) return true;
    }
    if (p.useOuterLumaMin && m.ringMeanY[3] < p.outerLumaMin) return true;
    for (int b = 0; b < 8; ++b) {
        if (p.useNearLumaMin && m.blockMeanY[0][b] < p.nearLumaMin) return true;
    }
    if (p.useLumaRangeMin && m.ring1LumaRange < p.lumaRangeMin) return true;
    if (p.useRedDiffRangeMin && m.ring1RGRange < p.redDiffRangeMin) return true;
    if (p.useBlockLumaSpreadMax && m.ring2LumaSpread > p.blockLumaSpreadMax) return true;
    return false;
}

bool FailsRingSaturation(const CIBRedEyeParam& p, const Measure& m) {
    // The ring's pixels are counted twice (once while scanning, once summing the blocks).
    const int64_t doubled = 2 * m.ringCount[3];
    if (p.useOuterNonRedShare &&
        (m.ring4NonRed * 100 > doubled * p.outerNonRedPercent || doubled < 1)) {
        return true;
    }
    if (p.useOuterSatNonRedShare &&
        (static_cast<double>(m.ring4SatNonRed) > static_cast<double>(m.jointCount[3]) * 0.3 ||
         m.jointCount[3] < 1)) {
        return true;
    }
    if (p.useOuterSatMin && m.ringMeanS[3] < p.outerSatMin) return true;
    if (p.useOuterSatMax && m.ringMeanS[3] > p.outerSatMax) return true;
    if (p.useLowSatRing && m.ring2LowSat == 0) return true;
    // useOuterBlockCount rejects nothing.
    for (int b = 0; b < 8; ++b) {
        if (p.useOuterBlockSatRange &&
            (m.blockMeanS[3][b] < p.outerBlockSatMin || m.blockMeanS[3][b] > p.outerBlockSatMax)) {
            return true;
        }
    }
    return false;
}

bool FailsEdges(const CIBRedEyeParam& p, const Measure& m) {
    if (p.useEdgeMeanMin && m.edgeMean[0] < p.edgeMeanMin) return true;
    if (p.useEdgeRangeMin && m.edgeMax[1] - m.edgeMin[1] < p.edgeRangeMin) return true;
    if (p.useEdgeCentroid) {
        const double dy = m.centroidY[1] - m.cy;
        const double dx = m.centroidX[1] - m.cx;
        if (std::sqrt(dy * dy + dx * dx) > (m.w + m.h) * 0.25 * p.edgeCentroidFactor) return true;
    }
    if (p.useEdgeRatioMin && m.densityRatio < p.edgeRatioMin) return true;
    if (p.useEdgeDensityMin && m.innerDensity < p.edgeDensityMin) return true;
    return false;
}

// Measures the candidate step by step and stops at the first failing test; every pass runs
// only when the tests before it passed.
bool Passes(const CIBImagesRAW8_0* image, CIBImageY8* map, const CIBRedEyeParam& p, CIBRect& rect) {
    Measure m;
    if (!ibredeye::Shape(image, rect, m)) return false;
    ibredeye::RectStats(image, m);
    if (FailsRectangle(p, m)) return false;
    if (p.useSurroundRedness) {
        ibredeye::Surround(image, m);
        if (FailsSurround(p, m)) return false;
    }
    ibredeye::RingLuma(image, m);
    if (FailsRingLuma(p, m)) return false;
    ibredeye::RingSaturation(image, p, m);
    if (FailsRingSaturation(p, m)) return false;
    ibredeye::RingEdges(image, map, m);
    return !FailsEdges(p, m);
}

}  // namespace

void CIBRedEyeCorrectAuto::RedEyePrv_FeatureJudgement(const CIBImagesRAW8_0* image, CIBImageY8* map,
                                                      const CIBRedEyeParam* param, RectArray* rects,
                                                      int& count) {
    if (image == nullptr || map == nullptr || param == nullptr || rects == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (map->GetWidth() != image->GetWidth() || map->GetHeight() != image->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        CIBRect rect = rects->ElementAt(i);
        if (Passes(image, map, *param, rect)) {
            rects->ElementAt(kept++) = rect;
        }
    }
    count = kept;
    RedEyePrv_DeleteNearestRedEye(rects, count);
}

// The tuning record of red-eye detection and correction.
#include "Function/RedEye/CIBRedEyeParam.h"

#include <initializer_list>

namespace {

// The values in which the two presets differ.
struct PresetDelta {
    // Both presets below are filled by position, so the order of these fields decides which number
    // goes where. A field added or moved here needs the same change in both lists.
    double redHueShareMin;
    int redSatMeanMin;
    int redSpreadMin;
    double lumaContrastRatio;
    int redStepMin;
    double surroundRednessRatio;
    int outerSatRedHueWidth;
    double edgeCentroidFactor;
    double shapeAspectMin;
    double shapeSizeMin;
    double shapeFillMin;
    double pairAreaRatioMin;
    double pairDistanceMin;
    double pairDistanceMax;
    int pairFeatureDiffMax;
};

// Pairing limits are multiples of the smaller eye's short side: for a side of 10, this preset
// accepts distances from 50 to 130 pixels.
constexpr PresetDelta kDefaultPreset = {0.4,  34,    18,   0.57, 5,   0.75, 32, 1.2,
                                        0.41, 0.004, 0.41, 0.5,  5.0, 13.0, 200};
// Mostly looser than the default: minimum limits are lower and the pair range is wider. For a
// short side of 10, distances from 35 to 132 pixels pass, and the features of two eyes may differ
// slightly more.
constexpr PresetDelta kAutoFixPreset = {0.3,  29,     15,   0.61, 0,   0.76, 34, 1.21,
                                        0.36, 0.0035, 0.38, 0.45, 3.5, 13.2, 205};

// Builds a complete record from the figures both presets share and the ones in d. A new tuning
// value belongs in PresetDelta only if the presets disagree on it; otherwise it is set once here.
void Apply(CIBRedEyeParam& p, const PresetDelta& d) {
    // Starting from a fresh record clears what an earlier preset or a caller left behind. Switches
    // not named in the list below therefore end up off, whatever they were before.
    p = CIBRedEyeParam();
    // Every switch that enables a test is on; of the reserved ones only 27 is.
    for (bool* s : {&p.useRedHueShare,
                    &p.useDarkLumaMax,
                    &p.useLumaMax,
                    &p.useLumaMin,
                    &p.useRedSatMeanMin,
                    &p.useRedSatMeanMax,
                    &p.useRedSatPeakMin,
                    &p.useRedSpreadMin,
                    &p.useLumaContrast,
                    &p.useSatRangeMin,
                    &p.useRedSatRatio,
                    &p.useRedStepMin,
                    &p.useSatStepMin,
                    &p.useLowSatRing,
                    &p.useEdgeMeanMin,
                    &p.useEdgeRangeMin,
                    &p.useSurroundRedness,
                    &p.useNearLumaMax,
                    &p.useOuterLumaMin,
                    &p.useNearLumaMin,
                    &p.useLumaRangeMin,
                    &p.useRedDiffRangeMin,
                    &p.reserved27,
                    &p.useOuterNonRedShare,
                    &p.useOuterSatNonRedShare,
                    &p.useOuterBlockCount,
                    &p.useOuterSatMin,
                    &p.useOuterSatMax,
                    &p.useOuterBlockSatRange,
                    &p.useEdgeCentroid,
                    &p.useEdgeRatioMin,
                    &p.useEdgeDensityMin,
                    &p.useBlockLumaSpreadMax}) {
        *s = true;
    }

    // Values taken from d stand among the shared ones in the order of the header, which makes a
    // forgotten field easier to spot. A field left out would stay 0 while its switch is already
    // on.
    p.redHueShareMin = d.redHueShareMin;
    p.darkLumaMax = 137;
    p.lumaMax = 170;
    p.lumaMin = 35;
    p.redSatMeanMin = d.redSatMeanMin;
    p.redSatMeanMax = 90;
    p.redSatPeakMin = 48;
    p.redSpreadMin = d.redSpreadMin;
    p.lumaContrastRatio = d.lumaContrastRatio;
    p.satRangeMin = 24;
    p.redSatRatio = 0.6;
    p.redStepMin = d.redStepMin;
    p.satStepMin = 14;
    p.lowSatFactor = 0.68;
    p.edgeMeanMin = 9;
    p.edgeRangeMin = 62;
    p.surroundRednessRatio = d.surroundRednessRatio;
    p.nearLumaMax = 245;
    p.outerLumaMin = 56;
    p.nearLumaMin = 15;
    p.lumaRangeMin = 60;
    p.redDiffRangeMin = 30;
    p.outerRedHueWidth = 40;
    // Written as a whole percentage, unlike redHueShareMin or outerBlockFactor, which are
    // fractions of 1.
    p.outerNonRedPercent = 30;
    p.outerSatRedHueWidth = d.outerSatRedHueWidth;
    p.outerBlockCountMax = 3;
    p.outerBlockFactor = 0.49;
    p.outerSatMin = 8;
    p.outerSatMax = 62;
    p.outerBlockSatMin = 9;
    p.outerBlockSatMax = 71;
    p.edgeCentroidFactor = d.edgeCentroidFactor;
    p.edgeRatioMin = 1.26;
    p.edgeDensityMin = 0.41;
    p.blockLumaSpreadMax = 92;

    p.shapeAspectMin = d.shapeAspectMin;
    p.shapeSizeMin = d.shapeSizeMin;
    p.shapeCircularityMin = 0.59;
    p.shapeDirectionShareMax = 0.7;
    p.shapeFillMin = d.shapeFillMin;

    // The correction figures do not depend on d, so both presets start the correction alike and
    // differ only in detection, shape and pairing.
    p.correctScale = 1.5;
    p.lumaStrength = 0.5;
    p.chromaStrength = 0.8;
    p.lumaRadiusExp = 2;
    p.lumaSatExp = 1;
    p.lumaLevelExp = 1;
    p.chromaRadiusExp = 3;
    p.chromaSatExp = 2;

    // These four are read by RedEyePrv_EvaluatePair. The ratio compares areas, the distances count
    // short sides, and the last one limits a sum over 24 features, not a single difference.
    p.pairAreaRatioMin = d.pairAreaRatioMin;
    p.pairDistanceMin = d.pairDistanceMin;
    p.pairDistanceMax = d.pairDistanceMax;
    p.pairFeatureDiffMax = d.pairFeatureDiffMax;
}

}  // namespace

// Replaces the whole record, so strengths or other values adjusted by the caller must be set after
// this call.
void CIBRedEyeParam::IBSubRedEyeGetDefaultParamsforAIF() {
    Apply(*this, kAutoFixPreset);
}

void CIBRedEyeParam::IBSubRedEyeGetDefaultParams() {
    Apply(*this, kDefaultPreset);
}

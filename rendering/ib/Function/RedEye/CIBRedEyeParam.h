// The tuning record of red-eye detection and correction.
#pragma once

// The tuning record of red-eye detection and correction: which candidate tests run, their
// limits, the shape limits of the border following, the correction's scale and strengths and
// the limits of the pair evaluation. It is always filled from one of two presets (the default
// one for the red-eye job and the manual correction, the other for the automatic photo fix);
// the corrections then set the two strengths for their level. A constructed record has every
// test off and every value 0, so a copy never reads an unset field.
class CIBRedEyeParam {
public:
    CIBRedEyeParam() = default;
    CIBRedEyeParam(const CIBRedEyeParam&) = default;
    CIBRedEyeParam& operator=(const CIBRedEyeParam&) = default;
    virtual ~CIBRedEyeParam() {}

    // Overwrite every switch and value with the automatic photo fix's preset, respectively the
    // default preset.
    void IBSubRedEyeGetDefaultParamsforAIF();
    void IBSubRedEyeGetDefaultParams();

    // Test switches 0 to 37, in this order; the reserved ones enable nothing.
    bool useRedHueShare = false;
    bool reserved1 = false;
    bool useDarkLumaMax = false;
    bool useLumaMax = false;
    bool useLumaMin = false;
    bool useRedSatMeanMin = false;
    bool useRedSatMeanMax = false;
    bool useRedSatPeakMin = false;
    bool useRedSpreadMin = false;
    bool useLumaContrast = false;
    bool useSatRangeMin = false;
    bool useRedSatRatio = false;
    bool useRedStepMin = false;
    bool useSatStepMin = false;
    bool reserved14 = false;
    bool useLowSatRing = false;
    bool reserved16 = false;
    bool useEdgeMeanMin = false;
    bool useEdgeRangeMin = false;
    bool useSurroundRedness = false;
    bool reserved20 = false;
    bool useNearLumaMax = false;
    bool useOuterLumaMin = false;
    bool useNearLumaMin = false;
    bool useLumaRangeMin = false;
    bool useRedDiffRangeMin = false;
    bool reserved26 = false;
    bool reserved27 = false;
    bool useOuterNonRedShare = false;
    bool useOuterSatNonRedShare = false;
    bool useOuterBlockCount = false;
    bool useOuterSatMin = false;
    bool useOuterSatMax = false;
    bool useOuterBlockSatRange = false;
    bool useEdgeCentroid = false;
    bool useEdgeRatioMin = false;
    bool useEdgeDensityMin = false;
    bool useBlockLumaSpreadMax = false;

    // Limits of the candidate tests (saturations in percent, lumas 0..255, hue widths in
    // degrees).
    double redHueShareMin = 0.0;
    int darkLumaMax = 0;
    int lumaMax = 0;
    int lumaMin = 0;
    int redSatMeanMin = 0;
    int redSatMeanMax = 0;
    int redSatPeakMin = 0;
    int redSpreadMin = 0;
    double lumaContrastRatio = 0.0;
    int satRangeMin = 0;
    double redSatRatio = 0.0;
    int redStepMin = 0;
    int satStepMin = 0;
    double lowSatFactor = 0.0;
    int edgeMeanMin = 0;
    int edgeRangeMin = 0;
    double surroundRednessRatio = 0.0;
    int nearLumaMax = 0;
    int outerLumaMin = 0;
    int nearLumaMin = 0;
    int lumaRangeMin = 0;
    int redDiffRangeMin = 0;
    int outerRedHueWidth = 0;
    int outerNonRedPercent = 0;
    int outerSatRedHueWidth = 0;
    int outerBlockCountMax = 0;
    double outerBlockFactor = 0.0;
    int outerSatMin = 0;
    int outerSatMax = 0;
    int outerBlockSatMin = 0;
    int outerBlockSatMax = 0;
    double edgeCentroidFactor = 0.0;
    double edgeRatioMin = 0.0;
    double edgeDensityMin = 0.0;
    int blockLumaSpreadMax = 0;

    // Shape limits of the border following.
    double shapeAspectMin = 0.0;
    double shapeSizeMin = 0.0;
    double shapeCircularityMin = 0.0;
    double shapeDirectionShareMax = 0.0;
    double shapeFillMin = 0.0;

    // The correction: ellipse scale, strengths (set by the level) and exponents.
    double correctScale = 0.0;
    double lumaStrength = 0.0;
    double chromaStrength = 0.0;
    int lumaRadiusExp = 0;
    int lumaSatExp = 0;
    int lumaLevelExp = 0;
    int chromaRadiusExp = 0;
    int chromaSatExp = 0;

    // Limits of the pair evaluation.
    double pairAreaRatioMin = 0.0;
    double pairDistanceMin = 0.0;
    double pairDistanceMax = 0.0;
    int pairFeatureDiffMax = 0;
};

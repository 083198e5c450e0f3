// Tests of CIBRedEyeParam: the tuning record of red-eye detection and correction.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"

namespace {

using P = CIBRedEyeParam;

// Ties a field's name to a reader and to its expected value in each preset. The tests loop over
// these entries instead of naming every field themselves.
struct Value {
    const char* name;
    double (*get)(const P&);
    double preset;   // default preset
    double autoFix;  // automatic photo fix's preset
};

// The field name serves twice, as text for failure messages and as the member read by a lambda
// without captures, which converts to the plain function pointer in Value. Reading as double lets
// integer and fractional fields share one table. The tests compare exactly, so a field must hold
// its decimal at double precision: 0.4 kept as a float would read back as about 0.400000006 and
// fail.
#define RE_VALUE(field, d, a)                                                 \
    {                                                                         \
#field, [](const P& p) { return static_cast<double>(p.field); }, d, a \
    }

// Every value of the record in declaration order, with both presets' values.
const std::vector<Value> kValues = {
    RE_VALUE(redHueShareMin, 0.4, 0.3),
    RE_VALUE(darkLumaMax, 137, 137),
    RE_VALUE(lumaMax, 170, 170),
    RE_VALUE(lumaMin, 35, 35),
    RE_VALUE(redSatMeanMin, 34, 29),
    RE_VALUE(redSatMeanMax, 90, 90),
    RE_VALUE(redSatPeakMin, 48, 48),
    RE_VALUE(redSpreadMin, 18, 15),
    RE_VALUE(lumaContrastRatio, 0.57, 0.61),
    RE_VALUE(satRangeMin, 24, 24),
    RE_VALUE(redSatRatio, 0.6, 0.6),
    RE_VALUE(redStepMin, 5, 0),
    RE_VALUE(satStepMin, 14, 14),
    RE_VALUE(lowSatFactor, 0.68, 0.68),
    RE_VALUE(edgeMeanMin, 9, 9),
    RE_VALUE(edgeRangeMin, 62, 62),
    RE_VALUE(surroundRednessRatio, 0.75, 0.76),
    RE_VALUE(nearLumaMax, 245, 245),
    RE_VALUE(outerLumaMin, 56, 56),
    RE_VALUE(nearLumaMin, 15, 15),
    RE_VALUE(lumaRangeMin, 60, 60),
    RE_VALUE(redDiffRangeMin, 30, 30),
    RE_VALUE(outerRedHueWidth, 40, 40),
    RE_VALUE(outerNonRedPercent, 30, 30),
    RE_VALUE(outerSatRedHueWidth, 32, 34),
    RE_VALUE(outerBlockCountMax, 3, 3),
    RE_VALUE(outerBlockFactor, 0.49, 0.49),
    RE_VALUE(outerSatMin, 8, 8),
    RE_VALUE(outerSatMax, 62, 62),
    RE_VALUE(outerBlockSatMin, 9, 9),
    RE_VALUE(outerBlockSatMax, 71, 71),
    RE_VALUE(edgeCentroidFactor, 1.2, 1.21),
    RE_VALUE(edgeRatioMin, 1.26, 1.26),
    RE_VALUE(edgeDensityMin, 0.41, 0.41),
    RE_VALUE(blockLumaSpreadMax, 92, 92),
    RE_VALUE(shapeAspectMin, 0.41, 0.36),
    RE_VALUE(shapeSizeMin, 0.004, 0.0035),
    RE_VALUE(shapeCircularityMin, 0.59, 0.59),
    RE_VALUE(shapeDirectionShareMax, 0.7, 0.7),
    RE_VALUE(shapeFillMin, 0.41, 0.38),
    RE_VALUE(correctScale, 1.5, 1.5),
    RE_VALUE(lumaStrength, 0.5, 0.5),
    RE_VALUE(chromaStrength, 0.8, 0.8),
    RE_VALUE(lumaRadiusExp, 2, 2),
    RE_VALUE(lumaSatExp, 1, 1),
    RE_VALUE(lumaLevelExp, 1, 1),
    RE_VALUE(chromaRadiusExp, 3, 3),
    RE_VALUE(chromaSatExp, 2, 2),
    RE_VALUE(pairAreaRatioMin, 0.5, 0.45),
    RE_VALUE(pairDistanceMin, 5.0, 3.5),
    RE_VALUE(pairDistanceMax, 13.0, 13.2),
    RE_VALUE(pairFeatureDiffMax, 200, 205),
};
#undef RE_VALUE

// The 38 switches, indices 0 to 37.
std::vector<bool> Switches(const P& p) {
    // The position in this list is the switch's index, two to a line, so the order must not
    // change: the test of the switched-off indices looks them up by number.
    return {p.useRedHueShare,      p.reserved1,
            p.useDarkLumaMax,      p.useLumaMax,
            p.useLumaMin,          p.useRedSatMeanMin,
            p.useRedSatMeanMax,    p.useRedSatPeakMin,
            p.useRedSpreadMin,     p.useLumaContrast,
            p.useSatRangeMin,      p.useRedSatRatio,
            p.useRedStepMin,       p.useSatStepMin,
            p.reserved14,          p.useLowSatRing,
            p.reserved16,          p.useEdgeMeanMin,
            p.useEdgeRangeMin,     p.useSurroundRedness,
            p.reserved20,          p.useNearLumaMax,
            p.useOuterLumaMin,     p.useNearLumaMin,
            p.useLumaRangeMin,     p.useRedDiffRangeMin,
            p.reserved26,          p.reserved27,
            p.useOuterNonRedShare, p.useOuterSatNonRedShare,
            p.useOuterBlockCount,  p.useOuterSatMin,
            p.useOuterSatMax,      p.useOuterBlockSatRange,
            p.useEdgeCentroid,     p.useEdgeRatioMin,
            p.useEdgeDensityMin,   p.useBlockLumaSpreadMax};
}

// Two records count as equal when all switches and all values in kValues match exactly. A field
// that is in neither list is not compared, so a new field has to be added there to be covered.
bool SameRecord(const P& a, const P& b) {
    if (Switches(a) != Switches(b)) return false;
    for (const Value& v : kValues) {
        if (v.get(a) != v.get(b)) return false;
    }
    return true;
}

// Loads a preset into a newly constructed record by calling the record's own methods. The last
// test compares this result with the one from CIBMakeRedEyeParam, which ties the two ways of
// loading together.
P Preset(bool autoFix) {
    P p;
    if (autoFix) {
        p.IBSubRedEyeGetDefaultParamsforAIF();
    } else {
        p.IBSubRedEyeGetDefaultParams();
    }
    return p;
}

// A copy reads every member, and reading a bool that was never set is undefined behaviour, so the
// constructor has to set them all.
TEST(CIBRedEyeParam, AConstructedRecordHasEveryTestOffAndEveryValueZero) {
    const P p;
    for (bool s : Switches(p)) EXPECT_FALSE(s);
    for (const Value& v : kValues) EXPECT_EQ(v.get(p), 0.0) << v.name;
    // Copies read only defined fields.
    const P copy = p;
    EXPECT_TRUE(SameRecord(copy, p));
}

TEST(CIBRedEyeParam, BothPresetsHoldTheirValues) {
    const P preset = Preset(false);
    const P autoFix = Preset(true);
    for (const Value& v : kValues) {
        EXPECT_EQ(v.get(preset), v.preset) << v.name;
        EXPECT_EQ(v.get(autoFix), v.autoFix) << v.name;
    }
}

// The five indices are all reserved entries of the list in Switches. Index 27 is reserved too but
// is expected to be on, so the reserved names alone do not tell which switches are off.
TEST(CIBRedEyeParam, SwitchesOneFourteenSixteenTwentyAndTwentySixAreOff) {
    const std::set<int> off = {1, 14, 16, 20, 26};
    for (bool autoFix : {false, true}) {
        const std::vector<bool> s = Switches(Preset(autoFix));
        ASSERT_EQ(s.size(), 38u);
        for (int i = 0; i < 38; ++i) EXPECT_EQ(s[i], off.count(i) == 0) << "switch " << i;
    }
}

// Checks the set of differing fields in both directions: a missing name and an extra one both
// fail. The switches must be the same in both presets.
TEST(CIBRedEyeParam, ThePresetsDifferInExactlyFifteenValues) {
    const std::set<std::string> expected = {
        "redHueShareMin",  "redSatMeanMin",        "redSpreadMin",        "lumaContrastRatio",
        "redStepMin",      "surroundRednessRatio", "outerSatRedHueWidth", "edgeCentroidFactor",
        "shapeAspectMin",  "shapeSizeMin",         "shapeFillMin",        "pairAreaRatioMin",
        "pairDistanceMin", "pairDistanceMax",      "pairFeatureDiffMax"};
    // Start from the default preset and load the other one over it.
    P p = Preset(false);
    // The snapshot has to be taken before the second preset is loaded, since loading overwrites p
    // in place.
    const P before = p;
    // Loading over a filled record shows whether every differing value is really written.
    // redStepMin goes from 5 to 0: a load that left it out would keep the 5 here, while on a fresh
    // record, where it is already 0, nobody would notice.
    p.IBSubRedEyeGetDefaultParamsforAIF();
    std::set<std::string> changed;
    for (const Value& v : kValues) {
        if (v.get(p) != v.get(before)) changed.insert(v.name);
    }
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(Switches(p), Switches(before));
}

// Presets must not depend on what the record held before. The first half loads a preset over
// itself, the second loads it over the opposite preset with two further edits.
TEST(CIBRedEyeParam, ApplyingAPresetTwiceOrOverAnyRecordGivesThePreset) {
    for (bool autoFix : {false, true}) {
        P once = Preset(autoFix);
        P twice = once;
        CIBRedEyeCorrectAuto::CIBMakeRedEyeParam(&twice, autoFix);
        EXPECT_TRUE(SameRecord(once, twice));
        // A record edited by a correction's level and the other preset comes back whole.
        P edited = Preset(!autoFix);
        // Both presets hold 0.5 here and have the hue share switch on, so neither edit can survive
        // a full load. A preset that set only the values in which the two differ would leave 1.0
        // and the cleared switch behind.
        edited.lumaStrength = 1.0;
        edited.useRedHueShare = false;
        CIBRedEyeCorrectAuto::CIBMakeRedEyeParam(&edited, autoFix);
        EXPECT_TRUE(SameRecord(edited, once));
    }
}

}  // namespace

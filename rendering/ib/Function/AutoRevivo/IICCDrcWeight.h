// Measures of the scene analysis that the parameter making and the dynamic-range weight share.
#pragma once

#include "Records/IICSSceneRecords.h"

// Measures of the scene analysis that the parameter making and the dynamic-range weight share.
// They read the analysis record through the scene output's pointer (0 without one).
namespace RVV {
// The largest of: the Y maximum of each judged face, the Y maximum of each portrait part and
// the bright cut-off level of each part.
int IICC_drc_CalcMaxY(const _IICS_OUTPUTINFO* out);
// The integer root of the largest Cb mean^2 + Cr mean^2 over the 36 parts.
int IICC_drc_CalcMaxS(const _IICS_OUTPUTINFO* out);
}  // namespace RVV

// The final dynamic-range weight (percent) from the classification's weight, the faces, the
// scene and the chroma of the parts, written into the scene output's weight. Modes 1 and 2
// give 0.
void IICC_drc_CalcFinalDRWeight(_IICS_OUTPUTINFO* out, int mode);
// The target luminance of a face of luminance y at a weight in percent.
int DrcCalcTargetY(int luminance, int weight);
// The share (percent) of the weight that a maximum part chroma leaves: 100 below 50, 0 above
// 120, falling linearly between.
int DrcCalcCorRatio(int maxChroma);

// The same with plain linkage.
extern "C" {
int IICC_drc_CalcTargetY(int luminance, int weight);
int IICC_drc_CalcCorRatio(int maxChroma);
int IICC_drc_CalcMaxY(const _IICS_OUTPUTINFO* out);
int IICC_drc_CalcMaxS(const _IICS_OUTPUTINFO* out);
}

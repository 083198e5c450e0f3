// The scene-classification step of the automatic fix's sensing.
#include "CIBParamPrv.h"
#include "Function/Sensing/IBSensingMain.h"
#include "Function/Sensing/IICSImageVectorClassification.h"
#include "Function/Sensing/IICSSensingStep.h"

// Needs the analysis record that IB_SensingMain_SceneAnalysis fills, and writes the scene and its
// confidence to outputInfo.
void IB_SensingMain_SceneClassification(CIBParamPrv* prv) {
    if (prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    _IICS_OUTPUTINFO& out = prv->outputInfo;
    // A restored or adopted block carries another block's address here.
    out.analysisInfo = &prv->analysisInfo;
    IICS_RunSensingStep(
        [&] {
            IICS_ImageVectorClassification(&prv->analysisInfo, &out, &IICS_WholeImageClasses,
                                           &IICS_PartClasses);
        },
        [&] {
            // A classification that fails midway may have written some of these, so they are
            // cleared together. The analysisInfo pointer, set before the step, stays usable.
            out.sceneId = 0;
            out.confidence = 0;
            out.wholeScene = 0;
            out.wholeConfidence = 0;
            out.partVoteScene = 0;
            out.partVoteConfidence = 0;
            out.weight = 0;
            out.valid = 0;
        });
}

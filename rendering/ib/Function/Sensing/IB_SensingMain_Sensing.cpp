// The automatic fix's sensing: its analysis steps in order.
#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "Function/AutoRevivo/IICCDrcWeight.h"
#include "Function/Sensing/CIBExifControl.h"
#include "Function/Sensing/IBSensingMain.h"
#include "Function/Sensing/IICSSensingStep.h"

void IB_SensingMain_Sensing(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv) {
    if (face == nullptr || ycc == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    prv->outputInfo.analysisInfo = &prv->analysisInfo;
    IICS_RunSensingStep(
        [&] {
            CIB_ExifControl(prv);
            // The weight is computed in outputInfo and copied to the block; an exposure mode other
            // than 0 gives weight 0 instead.
            if (prv->exifExposureMode == 0) {
                IICC_drc_CalcFinalDRWeight(&prv->outputInfo, 0);
                prv->drcWeight = prv->outputInfo.weight;
            } else {
                prv->drcWeight = 0;
            }
            if (prv->exifWhiteBalance == 0) {
                // The estimate works on a toned copy, so the caller's image is not the one
                // brightened, and it takes that copy in both colour forms.
                CIBImageYCC24 toned;
                CIB_LSEToneCorrection(ycc, &toned, prv);
                CIBImagesRAW8_0 rgb;
                toned.CopyTo(&rgb);
                CIB_LSESensing(&rgb, &toned, prv);
            }
        },
        [&] {
            // The reset covers the whole step: a failure in the light-source estimate also
            // discards a weight already computed.
            prv->exifRecord.init();
            prv->drcWeight = 0;
            prv->colorTemperature = 10000;
        });
}

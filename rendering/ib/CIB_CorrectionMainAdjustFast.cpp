// The fast-adjustment stage main: contrast and brightness, RGB fine tune, manual colour.
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "CIBStageMainUtil.h"
#include "CIBStageOperations.h"
#include "Function/RGBTuneParam.h"

namespace {

// These values must equal the last column of CIBProcessFlag::JobFlgTable for jobs 7, 19, 17, 10
// and 6.
enum : int {
    kBrightness = 0x008,
    kFineTune = 0x010,
    kCMYD = 0x020,
    kGroundwork = 0x040,
    kContrast = 0x200,
};

}  // namespace

void CIB_CorrectionMainAdjustFast(CIBImageRAW8_8* image, CIBParam* param, int word) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    // Returning before the image test allows a null image when there is nothing to run.
    if (word == 0) {
        return;
    }
    if (image == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBStageOperations& ops = CIBStageOperations::Current();

    // Contrast and brightness share one curve, applied once.
    if ((word & (kContrast | kBrightness)) != 0 &&
        (prv->JobGetData(7) != nullptr || prv->JobGetData(6) != nullptr)) {
        // The curve is only read here, so it must have been built beforehand. The temporary header
        // lives until the call ends, which keeps the pointer from get() valid.
        ops.adjustImage(IBStageHeader(image).get(), image, prv->adjustCurve);
    }
    if ((word & kFineTune) != 0) {
        if (const int* data = prv->JobGetData(19)) {
            RGBTuneParam tune;
            // The job's raw words are copied over the struct as they are, so both must have
            // exactly the same size.
            static_assert(sizeof(tune) == CIBParamJobInfo::kDataWords * sizeof(int32_t));
            IBmemcpy(&tune, sizeof(tune), data, sizeof(tune));
            // Fills the tone tables kept in the block, which the next call reads; the order
            // matters.
            ops.makeRGBToneTBL(prv->toneTableR, prv->toneTableG, prv->toneTableB, &tune);
            ops.adjustRGBFineTune(IBStageHeader(image).get(), image, prv->toneTableR,
                                  prv->toneTableG, prv->toneTableB);
        }
    }
    if ((word & kCMYD) != 0) {
        if (const int* data = prv->JobGetData(17)) {
            // The last argument tells the operation whether job 1 has data too.
            ops.manualCMYD(IBStageHeader(image).get(), image, data[0], data[1], data[2], data[3],
                           data[4], prv->JobGetData(1) != nullptr);
        }
    }
    if ((word & kGroundwork) != 0 && prv->JobGetData(10) != nullptr) {
        ops.removeGroundwork(IBStageHeader(image).get(), image, prv->JobGetLevel(10));
    }
}

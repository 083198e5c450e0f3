// The late-adjustment stage main: the picture effects, the fish-eye last.
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageMain.h"
#include "CIBStageMainUtil.h"
#include "CIBStageOperations.h"

namespace {

// Runs the late effects one after another on the same image, each only when its bit is set in word
// and its job has data. Every step writes its result back to image, so a later effect works on
// what the earlier ones left and changing the order changes the picture. Positions in the job data
// are mapped to the working size before use, and scratch serves the steps that need a second
// buffer.
enum : int {
    kShadeOff = 0x002,
    kSharpness = 0x004,
    kMonochrome = 0x080,
    kSepia = 0x100,
    kFishEye = 0x400,
    kMiniature = 0x800,
    kSoftFocus = 0x1000,
    kBackgroundBlur = 0x2000,
    kPinhole = 0x4000,
};

constexpr int kSepiaAngle = 147;

}  // namespace

void CIB_CorrectionMainAdjustLate(CIBImageRAW8_8* image, CIBParam* param, int word,
                                  bool (*progress)(int, void*), void* context,
                                  CIBImageRAW8_8* scratch) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBParamPrv* prv = param->GetHandle();
    if (word == 0) {
        return;
    }
    // Tested after the word, so a call with nothing to run may pass null images, but not a null
    // param.
    if (image == nullptr || scratch == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const CIBStageOperations& ops = CIBStageOperations::Current();
    const CIBPositionTransducer& pt = prv->positionTransducer;
    // A set bit without job data runs nothing, which is why the steps below read JobGetData
    // without a null test of their own.
    const auto has = [&](int bit, int jobId) {
        return (word & bit) != 0 && prv->JobGetData(jobId) != nullptr;
    };

    if (has(kShadeOff, 9)) {
        ops.shadeOff(IB_ToScratch(image, scratch), image, prv->JobGetLevel(9), progress, context);
    }
    if (has(kSharpness, 8)) {
        ops.sharpness(IB_ToScratch(image, scratch), image, prv->JobGetLevel(8), progress, context);
    }
    if (has(kMonochrome, 20)) {
        ops.monotone(IBStageHeader(image).get(), image, -1);
    }
    if (has(kSepia, 21)) {
        ops.monotone(IBStageHeader(image).get(), image, kSepiaAngle);
    }
    if (has(kMiniature, 23)) {
        const int* data = prv->JobGetData(23);
        // Only the mapped y is passed on, so x is a plain 0.
        CIBPoint band;
        pt.transToTempImageSize(CIBPoint{0, data[0]}, band);
        ops.miniature(IB_ToScratch(image, scratch), image, band.y, prv->JobGetLevel(23), data[1]);
    }
    if (has(kSoftFocus, 25)) {
        ops.softFocus(IB_ToScratch(image, scratch), image, prv->JobGetLevel(25));
    }
    if (has(kBackgroundBlur, 24)) {
        ops.backgroundBlur(IB_ToScratch(image, scratch), image, prv->JobGetLevel(24),
                           prv->objectMask);
    }
    if (has(kPinhole, 26)) {
        // Pinhole takes three images, so the copy is made by hand and must come before image is
        // overwritten.
        image->CopyTo(scratch);
        IBStageHeader header(image);
        header.get()->SetColorSpace(image->GetColorSpace());
        ops.pinhole(header.get(), image, prv->JobGetLevel(26), *scratch);
    }
    // The fish-eye bends the picture, so every other effect runs before it.
    if (has(kFishEye, 22)) {
        const int* data = prv->JobGetData(22);
        CIBPoint centre;
        pt.transToTempImageSize(CIBPoint{data[0], data[1]}, centre);
        ops.fishEye(IB_ToScratch(image, scratch), image, prv->JobGetLevel(22), centre);
    }
}

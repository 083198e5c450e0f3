/*
 * Checks the arguments of red-eye detection and correction, throwing on a null pointer, then sets
 * the detection's count to 0 or hands both images to IB_PassThrough.
 */
#include "Function/CIBRedEyeCorrectAuto.h"

#include "Function/IBPassThrough.h"

void CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(CIBImagesRAW8_0* image,
                                               CIBClassArray<CIBRect, 256>* rects, int& count,
                                               const CIBFaceArray* faces, CIBRedEyeParam* param,
                                               bool /*forAutoFix*/) {
    if (image == nullptr || rects == nullptr || faces == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // No detector yet: nothing is found.
    count = 0;
}

void CIBRedEyeCorrectAuto::CIBRedEyeAutoCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                                CIBClassArray<CIBRect, 256>* rects, int count,
                                                CIBRedEyeParam* param, int level) {
    // These checks precede the image step, so a refused call ends before it.
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 1, 3);
    if (count > kMaxRects || rects == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

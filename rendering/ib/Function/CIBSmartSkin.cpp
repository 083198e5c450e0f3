#include "Function/CIBSmartSkin.h"

#include "Function/IBPassThrough.h"

void CIBSmartSkin::SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFaceArray* faces,
                             int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 0, 10);
    if (faces == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

void CIBSmartSkin::SmartSkin(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, const CIBFacePosition* face,
                             int level) {
    IB_RequireImages(src, dst);
    IB_RequireLevel(level, 0, 10);
    if (face == nullptr ||
        !IBQuadrangle_IsValid(face, src->GetWidth(), src->GetHeight(), nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_PassThrough(src, dst);
}

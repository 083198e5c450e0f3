#include "Function/CIBFaceSharpness.h"

#include "Function/IBPassThrough.h"
#include "Function/UsmTable.h"

void CIBFaceSharpness::CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBFaceArray* faces,
                                          int level, UsmTable& table) {
    IB_RequireLevel(level, 1, 10);
    if (image == nullptr || faces == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // No mask builder yet: the table is what a mask without usable faces leaves.
    table.usable = false;
}

void CIBFaceSharpness::CIBMakeUnSharpMask(CIBImageRAW8_8* image, const CIBQuadrangle* region,
                                          CIBUSMTARGET target, int level, UsmTable& table) {
    IB_RequireLevel(level, 1, 10);
    if (image == nullptr || region == nullptr || (target != 0 && target != 1) ||
        !IBQuadrangle_IsValid(region, image->GetWidth(), image->GetHeight(), nullptr)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    table.usable = false;
}

void CIBFaceSharpness::CIBFaceSharpnessCorrect(CIBImageRAW8_8* src, CIBImageRAW8_8* dst,
                                               UsmTable* table) {
    IB_RequireImages(src, dst);
    IB_RunRecoverable(src, dst, [&] {
        if (table == nullptr || !table->usable || table->mask == nullptr) {
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        if (src->GetWidth() != dst->GetWidth() || src->GetHeight() != dst->GetHeight() ||
            table->x < 0 || table->y < 0 ||
            static_cast<int64_t>(table->x) + table->width > dst->GetWidth() ||
            static_cast<int64_t>(table->y) + table->height > dst->GetHeight()) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
        IB_PassThrough(src, dst);
    });
}

// The effect calls beside the effect jobs' own calls.
#include "CIBEffectCalls.h"

#include <cstdint>

#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Function/Effect/CIBMiniature.h"
#include "Image/IBMemory.h"

int CIB_EffectMiniatureGetCorrectWidht(CIBParam* p, int level) {
    return IB_GuardedCall(p, 0, [&] {
        p->GetHandle();
        return CIBMiniature().getMiniatureWidth(level);
    });
}

void CIB_SetObjectMask(CIBParam* p, unsigned char* mask, int width, int height) {
    IB_GuardedCall(p, [&] {
        CIBImageY8& objectMask = p->GetHandle()->objectMask;
        if (mask == nullptr || width <= 0 || height <= 0) {
            objectMask.Delete();
            return;
        }
        // Create refuses a mask that is too large before it gives up the old one.
        objectMask.Create(width, height);
        const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        IBmemcpy(objectMask.GetImagePtr(), static_cast<unsigned long>(objectMask.GetImageBufSize()),
                 mask, static_cast<unsigned long>(bytes));
    });
}

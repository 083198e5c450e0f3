// The engine's parameter handle for one photo.
#include "CIBParam.h"

#include <memory>

#include "CIBParamPrv.h"
#include "CIBTransPosition.h"

// Ties the exported calls on a photo to its private block, whose lifetime is managed here too.
// CIB_ParamInit only returns the new block, so the caller must store it in the handle before the
// other calls can work. Those calls reach it through GetHandle inside IB_GuardedCall, which turns
// a missing block into a failure code in the result word.
CIBParam::~CIBParam() {
    try {
        CIB_ParamExit(handle);
    } catch (...) {
    }
}

CIBParamPrv* CIBParam::GetHandle() const {
    if (handle == nullptr) throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    return handle;
}

CIBParamPrv* CIB_ParamInit(CIBParam* param) {
    // Whatever the construction had built is released on the way out of a failure.
    return IB_GuardedCall(param, static_cast<CIBParamPrv*>(nullptr),
                          [] { return std::make_unique<CIBParamPrv>().release(); });
}

// Leaves the handle field unchanged, so a caller that passes the handle here must null it before
// the destructor runs, or the block is deleted twice.
void CIB_ParamExit(void* block) {
    std::unique_ptr<CIBParamPrv> owned(static_cast<CIBParamPrv*>(block));
}

void CIB_RemoveAllJob(CIBParam* param) {
    IB_GuardedCall(param, [&] { param->GetHandle()->jobManager.Reset(); });
}

void CIB_LockJobList(CIBParam* param) {
    IB_GuardedCall(param, [&] { param->GetHandle(); });
}

void CIB_SetFaceDetectMode(CIBParam* param, int /*mode*/) {
    IB_GuardedCall(param, [&] { param->GetHandle(); });
}

void CIB_GetFaceDetectImageSize(CIBParam* param, int& width, int& height) {
    IB_GuardedCall(param, [&] {
        // Throws before either size is written, so on failure the caller's width and height keep
        // their values.
        const CIBParamPrv* prv = param->GetHandle();
        width = prv->faceDetectWidth;
        height = prv->faceDetectHeight;
    });
}

bool CIB_CheckDeviceType(CIBParam* param, int type, int flag) {
    return IB_GuardedCall(param, false, [&] {
        param->GetHandle();
        if (type != 1 || flag != 0) throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        return true;
    });
}

CIBDebug* CIB_GetDebugObj(CIBParam* param) {
    return IB_GuardedCall(param, static_cast<CIBDebug*>(nullptr),
                          [&] { return &param->GetHandle()->debugObject; });
}

bool CIB_TransPosition(CIBParam* param, CIBTransInfo& info) {
    // An earlier refused transformation does not block a corrected one; any other stored
    // failure does.
    if (param == nullptr ||
        (param->result != 0 && param->result != CIBException::IBEX_INVALID_TRANSFORMATION))
        return false;
    return IB_GuardedCall(param, false, [&] {
        param->GetHandle()->TransPosition(info);
        // Success alone would leave an earlier refusal stored; no other failure can be lost, as
        // the check above returned for those.
        param->result = 0;
        return true;
    });
}

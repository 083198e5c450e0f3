// The engine's parameter handle for one photo.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "Image/CIBDebug.h"
#include "Image/CIBException.h"

class CIBParamPrv;

// The engine's parameter handle for one photo: its private block and the result word through
// which the exported calls report failure. The word is sticky: a failing call writes its code,
// a successful one leaves it as it is, and while it is not 0 the processing object refuses to
// run.
class CIBParam {
public:
    CIBParam() = default;
    CIBParam(const CIBParam&) = delete;
    CIBParam& operator=(const CIBParam&) = delete;
    // Destroys the block; nothing it raises gets out. The handle field is left as it was.
    ~CIBParam();

    // The private block; CIBException(3) when there is none.
    CIBParamPrv* GetHandle() const;

    CIBParamPrv* handle = nullptr;
    int32_t result = 0;
};

// Runs the body of an exported call that takes the handle: answers what the body answers, or,
// when it throws, stores the failure in the result word (IB_CurrentExceptionCode) and answers
// `onFailure`. Without a handle there is no word to write: the call answers `onFailure` and
// does nothing.
template <class R, class Body>
R IB_GuardedCall(CIBParam* param, R onFailure, Body&& body) {
    if (param == nullptr) return onFailure;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        param->result = IB_CurrentExceptionCode();
    }
    return onFailure;
}

template <class Body>
void IB_GuardedCall(CIBParam* param, Body&& body) {
    IB_GuardedCall(param, 0, [&] {
        std::forward<Body>(body)();
        return 0;
    });
}

// Builds a new private block and answers it; the caller stores it in the handle. Nothing gets
// out: when memory runs out the answer is null and the result word 2.
CIBParamPrv* CIB_ParamInit(CIBParam* param);
// Destroys a block made by CIB_ParamInit; null does nothing.
void CIB_ParamExit(void* block);

// Forgets every job of the photo (pending entries, histories, on/off states); of the committed
// stage bits only the sensing word stays, with everything else the block holds.
void CIB_RemoveAllJob(CIBParam* param);
void CIB_LockJobList(CIBParam* param);
void CIB_SetFaceDetectMode(CIBParam* param, int mode);
// The size of the face-analysis image of the last image set-up (0 x 0 before the first).
void CIB_GetFaceDetectImageSize(CIBParam* param, int& width, int& height);
// Only device type 1 with flag 0 is supported; anything else fails with 3.
bool CIB_CheckDeviceType(CIBParam* param, int type, int flag);
CIBDebug* CIB_GetDebugObj(CIBParam* param);

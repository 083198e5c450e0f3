// A photo's handle with a fresh private block, as the print image pipeline makes one.
#pragma once

#include "CIBParam.h"
#include "CIBParamPrv.h"

// A photo's handle with a fresh private block, as the print image pipeline makes one.
class IBTestHandle {
public:
    IBTestHandle() { param.handle = CIB_ParamInit(&param); }
    CIBParam* get() { return &param; }
    CIBParamPrv* prv() { return param.handle; }
    CIBJobManager& jobs() { return param.handle->jobManager; }
    // What a successful pipeline run does with the queued entries.
    void Commit() { jobs().reflectNewJobInfo(); }

    CIBParam param;
};

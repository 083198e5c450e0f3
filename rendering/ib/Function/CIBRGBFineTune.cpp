#include "Function/CIBRGBFineTune.h"

#include "Function/IBPassThrough.h"
#include "Function/RGBTuneParam.h"

namespace {

void RequireRange(int value, int low, int high) {
    if (value < low || value > high) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

}  // namespace

void CIBRGBFineTune::makeRGBToneTBL(double* tableR, double* tableG, double* tableB,
                                    RGBTuneParam* param) {
    if (tableR == nullptr || tableG == nullptr || tableB == nullptr || param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    for (int i = 0; i < 4; ++i) {
        RequireRange(param->brightness[i], -127, 127);
        RequireRange(param->contrast[i], -127, 127);
        RequireRange(param->white[i], 0, 255);
        RequireRange(param->middle[i], 0, 255);
        RequireRange(param->black[i], 0, 255);
        if (!(param->black[i] < param->middle[i] && param->middle[i] < param->white[i])) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
    }
    for (int i = 0; i < 3; ++i) {
        RequireRange(param->balance[i], -127, 127);
    }
}

void CIBRGBFineTune::adjustRGBFineTune(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, double* /*r*/,
                                       double* /*g*/, double* /*b*/) {
    IB_RequireImages(src, dst);
    IB_PassThrough(src, dst);
}

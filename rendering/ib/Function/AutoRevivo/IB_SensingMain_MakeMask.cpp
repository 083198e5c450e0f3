// The dynamic-range mask of the automatic fix, made from the luminance image.
#include <exception>
#include <new>

#include "CIBParamPrv.h"
#include "Function/Sensing/IBSensingMain.h"

// Builds the mask from the luminance image with the argument record kept in prv. A recoverable
// failure only zeroes drcWeight, so the caller returns normally with the dynamic-range correction
// off; allocation and other standard failures leave as CIBException codes.
void IB_SensingMain_MakeMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv) {
    if (luminance == nullptr || mask == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        IICC_DRC_MakeMaskOf(luminance, mask, &prv->drcMaskArg);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
        prv->drcWeight = 0;
    } catch (const std::bad_alloc&) {
        throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

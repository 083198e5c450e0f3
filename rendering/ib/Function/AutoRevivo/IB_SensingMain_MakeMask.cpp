#include <exception>
#include <memory>
#include <new>

#include "CIBParamPrv.h"
#include "Function/Sensing/IBSensingMain.h"

namespace {

constexpr uint32_t kMaskWorkBytes = 3145728;

void MakeMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv) {
    const int w = luminance->GetWidth(), h = luminance->GetHeight();
    const int stride = luminance->GetStride();
    // The record holds the source geometry in 16 bits; a larger image cannot be described.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || stride > 65535 ||
        luminance->GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    auto work = std::make_unique<uint8_t[]>(kMaskWorkBytes);
    mask->Create(w, h);
    IICC_DRC_MaskArg& arg = prv->drcMaskArg;
    arg = IICC_DRC_MaskArg{};
    arg.workBuffer = work.get();
    arg.workSize = kMaskWorkBytes;
    arg.srcPixels = static_cast<const uint8_t*>(luminance->GetImagePtr());
    arg.srcWidth = static_cast<uint16_t>(w);
    arg.srcHeight = static_cast<uint16_t>(h);
    arg.srcStride = static_cast<uint16_t>(stride);
    arg.dstWidth = arg.coveredWidth = w;
    arg.dstHeight = arg.coveredHeight = h;
    arg.dstPixels = static_cast<uint8_t*>(mask->GetImagePtr());
    arg.dstStride = mask->GetStride();
    arg.dstSize = static_cast<uint32_t>(static_cast<int64_t>(mask->GetStride()) * h);
    arg.maxLineLength = 65535;
    const int result = IICC_DRC_MakeMaskImage(&arg);
    // The work area goes with this call; the record must not point at it afterwards.
    arg.workBuffer = nullptr;
    if (result != 1) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
}

}  // namespace

void IB_SensingMain_MakeMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv) {
    if (luminance == nullptr || mask == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        MakeMask(luminance, mask, prv);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
        prv->drcWeight = 0;
    } catch (const std::bad_alloc&) {
        throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

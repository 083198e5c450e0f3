// Helpers shared by the picture effects.
#pragma once

#include <cstdint>
#include <vector>

#include "Function/CIBRGBFineTune.h"
#include "Function/IBToneUtil.h"
#include "Function/RGBTuneParam.h"
#include "Image/CIBImageClasses.h"

// Helpers shared by the picture effects.

// dst = copy of src as CopyTo makes it, but a destination that already has src's size and
// colour space keeps its buffer (fresh pages cost their first touch).
inline void IB_CopyInto(CIBImageRAW8_8& src, CIBImageRAW8_8& dst) {
    if (dst.GetColorSpace() == CIBImageBase::CS_UNSET) {
        dst.SetColorSpace(src.GetColorSpace());
    }
    if (src.GetImagePtr() != dst.GetImagePtr() && dst.GetImagePtr() != nullptr &&
        dst.GetColorSpace() == src.GetColorSpace() && dst.GetWidth() == src.GetWidth() &&
        dst.GetHeight() == src.GetHeight()) {
        IB_CopySamples(&src, &dst);
        return;
    }
    src.CopyTo(&dst);
}

// An image that can be read or written: a buffer and at least one pixel each way.
inline bool IB_HasPixels(const CIBImageRAW8_8* image) {
    return image != nullptr && image->GetImagePtr() != nullptr && image->GetWidth() >= 1 &&
           image->GetHeight() >= 1;
}

// The RGB fine-tune table of a plain contrast raise: `contrast` for all channels, black 0,
// middle 128 and white 255 everywhere, no brightness, channel contrast or balance. The channels
// share every value, so one table serves all three.
inline std::vector<double> IB_EffectToneCurve(int contrast) {
    std::vector<double> curve(CIBRGBFineTune::kTableSize);
    RGBTuneParam param{};
    for (int i = 0; i < 4; ++i) {
        param.black[i] = 0;
        param.middle[i] = 128;
        param.white[i] = 255;
    }
    param.contrast[3] = contrast;
    CIBRGBFineTune::makeChannelToneTBL(curve.data(), &param, 0);
    return curve;
}

// The three tables of that contrast raise, one per channel.
struct IBEffectToneTables {
    std::vector<double> r, g, b;

    explicit IBEffectToneTables(int contrast) : r(IB_EffectToneCurve(contrast)), g(r), b(r) {}
};

// A tone table of 65536 samples from a table of 65281 doubles: truncated, limited to
// 0 .. 65280, samples above 65280 reading entry 65280.
inline std::vector<uint16_t> IB_SampleTable(const std::vector<double>& table) {
    std::vector<uint16_t> out(65536);
    for (int i = 0; i < 65536; ++i) out[i] = IB_Sample88(table[i < 65280 ? i : 65280]);
    return out;
}

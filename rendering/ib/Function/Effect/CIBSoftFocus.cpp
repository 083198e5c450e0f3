// The soft-focus effect.
#include "Function/Effect/CIBSoftFocus.h"

#include <cstdint>

#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/IBEffectRows.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/IBToneUtil.h"

// Soft focus blends a photo with a blurred copy of itself. The blur is made on a reduced image
// whose size comes from the level and orientation, enlarged into dst, then mixed there with src
// row by row. The level must be checked before this size is computed, because it is a divisor. At
// level 4 a landscape photo gives 250 x 188.
void CIBSoftFocus::SmallSize(int width, int height, int level, int& smallWidth, int& smallHeight) {
    const double l = level;
    if (width < height) {
        smallWidth = static_cast<int>(1500 / l * 0.5 + 0.5);
        smallHeight = static_cast<int>(2000 / l * 0.5 + 0.5);
    } else {
        smallWidth = static_cast<int>(2000 / l * 0.5 + 0.5);
        smallHeight = static_cast<int>(1500 / l * 0.5 + 0.5);
    }
}

void CIBSoftFocus::softFocus(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level) {
    IB_RequireLevel(level, 1, 10);
    if (!IB_HasPixels(src) || !IB_HasPixels(dst)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        const int w = src->GetWidth(), h = src->GetHeight();
        int sw = 0, sh = 0;
        SmallSize(w, h, level, sw, sh);
        // The blur is made in an image of its own, so that dst keeps its buffer.
        CIBEffectTool tool;
        CIBImageRAW8_8 small;
        tool.ResizeFast(*src, small, sw, sh);
        tool.GaussianFiller(small, 2);
        tool.ResizeFast(small, *dst, w, h);
        const int64_t n = static_cast<int64_t>(w) * CIBImageRAW8_8::kChannels;
        for (int y = 0; y < h; ++y) {
            const uint16_t* sharp = src->RowPtr(y);
            uint16_t* out = dst->RowPtr(y);
            // The blurred row is both input and output, so no third image is needed. 1000 sharp
            // and 2000 blurred give 400 + 1200 = 1600.
            IB_MixRow(sharp, kSharp, out, kBlur, out, n);
        }
    });
}

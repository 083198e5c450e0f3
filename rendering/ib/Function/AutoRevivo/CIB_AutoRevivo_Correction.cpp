// Applies the automatic fix's lookup tables (and its dynamic-range mask) to the picture.
#include "Function/AutoRevivo/CIB_AutoRevivo_Correction.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "CIBParamPrv.h"
#include "Function/IBPassThrough.h"

namespace {

// True when every node holds its own colour. Such a table would still move samples by its
// 10-bit weights, so the picture is left as it is instead.
bool IsStraight(const CIB3DRGB& lut) {
    const unsigned short* t = lut.GetTable();
    if (t == nullptr) return false;
    constexpr int G = CIB3DRGB::kGrid;
    auto node = [](int n) { return static_cast<unsigned short>(std::min(n * 16, 255) * 256); };
    for (int r = 0; r < G; ++r) {
        for (int g = 0; g < G; ++g) {
            for (int b = 0; b < G; ++b) {
                const unsigned short* v = t + CIB3DRGB::NodeStart(r, g, b);
                if (v[0] != node(r) || v[1] != node(g) || v[2] != node(b)) return false;
            }
        }
    }
    return true;
}

bool MaskUsable(CIBImageY8& mask) {
    return mask.GetWidth() > 0 && mask.GetHeight() > 0 && mask.GetImagePtr() != nullptr;
}

// lutA, then lutB on its result, blended per pixel by the mask (nearest neighbour): mask 255
// keeps the lutA result, 0 takes the lutB result.
void ApplyBlended(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv) {
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    CIBImageY8& mask = prv->drcMask;
    const int mw = mask.GetWidth();
    const int mh = mask.GetHeight();
    if (dst->GetWidth() < w || dst->GetHeight() < h) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    CIBImageRAW8_8 rowA;
    CIBImageRAW8_8 rowB;
    rowA.Create(w, 1);
    rowB.Create(w, 1);
    auto column = std::make_unique<int[]>(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        column[x] = static_cast<int>(static_cast<int64_t>(x) * mw / w);
    }
    const uint8_t* maskPixels = static_cast<const uint8_t*>(mask.GetImagePtr());
    const int maskStride = mask.GetStride();
    for (int y = 0; y < h; ++y) {
        CIBRect row{0, y, w, y + 1};
        src->Apply3DLUT(&rowA, &prv->lutA, &row);
        rowA.Apply3DLUT(&rowB, &prv->lutB);
        const int my = static_cast<int>(static_cast<int64_t>(y) * mh / h);
        const uint8_t* m = maskPixels + static_cast<int64_t>(my) * maskStride;
        const uint16_t* a = rowA.RowPtr(0);
        const uint16_t* b = rowB.RowPtr(0);
        uint16_t* d = dst->RowPtr(y);
        for (int x = 0; x < w; ++x) {
            const int k = 255 - m[column[x]];
            for (int c = 0; c < 3; ++c) {
                const int av = a[3 * x + c];
                d[3 * x + c] = static_cast<uint16_t>(av + k * (b[3 * x + c] - av) / 255);
            }
        }
    }
}

}  // namespace

void CIB_AutoRevivo_Correction(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv) {
    IB_RequireImages(src, dst);
    if (prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    try {
        IB_RunRecoverable(src, dst, [&] {
            if (!prv->lutA.IsFilled()) {
                throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
            }
            const bool blend = prv->lutB.IsFilled() && prv->drcWeight != 0;
            if (blend && MaskUsable(prv->drcMask)) {
                ApplyBlended(src, dst, prv);
                return;
            }
            // Without lutB, or without a mask to blend by, lutA alone applies.
            if (prv->drcWeight != 0) prv->drcWeight = 0;
            if (IsStraight(prv->lutA)) {
                IB_PassThrough(src, dst);
                return;
            }
            src->Apply3DLUT(dst, &prv->lutA);
        });
    } catch (const CIBException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw CIBException(CIBException::IBEX_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

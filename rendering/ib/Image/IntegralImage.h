// Summed-area tables of images.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/CIBImageDbl.h"
#include "Image/IBMemory.h"

// Summed-area tables: M(x, y) is the sum of the source over columns 0 .. x - 1 and rows
// 0 .. y - 1, with row 0 and column 0 zero (the source's last row and column are in no entry).
// The rectangle [x0, x1) x [y0, y1) sums to M(x1, y1) - M(x0, y1) - M(x1, y0) + M(x0, y0).
namespace IBIntegral {

template <class M>
inline void CreateZeroed(M* table, int width, int height) {
    table->Create(width, height);
    if (table->GetImagePtr() != nullptr) {
        const int64_t bytes = static_cast<int64_t>(table->GetStride()) * table->GetHeight();
        IBmemset(table->GetImagePtr(), 0, static_cast<unsigned long>(bytes));
    }
}

struct NoTable {};

template <class Src, class Sum, class Sq>
inline void Fill(Src* src, Sum* sums, Sq* squares) {
    using ST = typename Src::sample_type;
    using SumT = typename Sum::sample_type;
    constexpr bool kSquares = !std::is_same_v<Sq, NoTable>;
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    CreateZeroed(sums, w, h);
    if constexpr (kSquares) {
        CreateZeroed(squares, w, h);
    }
    if (w < 2 || h < 2) {
        return;
    }
    if (src->GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    for (int i = 0; i + 1 < h; ++i) {
        const ST* s = src->RowPtr(i);
        const SumT* above = sums->RowPtr(i);
        SumT* out = sums->RowPtr(i + 1);
        SumT run = 0;
        if constexpr (kSquares) {
            using SqT = typename Sq::sample_type;
            const SqT* aboveSq = squares->RowPtr(i);
            SqT* outSq = squares->RowPtr(i + 1);
            SqT runSq = 0;
            for (int x = 0; x + 1 < w; ++x) {
                run += static_cast<SumT>(s[x]);
                runSq += static_cast<SqT>(s[x]) * static_cast<SqT>(s[x]);
                out[x + 1] = static_cast<SumT>(above[x + 1] + run);
                outSq[x + 1] = static_cast<SqT>(aboveSq[x + 1] + runSq);
            }
        } else {
            for (int x = 0; x + 1 < w; ++x) {
                run += static_cast<SumT>(s[x]);
                out[x + 1] = static_cast<SumT>(above[x + 1] + run);
            }
        }
    }
}

}  // namespace IBIntegral

// One table: the summed-area table of the source (32-bit entries modulo 2^32 for 8-bit
// sources, whose rectangle differences stay exact while a rectangle's sum fits 32 bits).
template <class Src, class Dst>
void CreateIntegralImage(Src* src, Dst* sums) {
    IBIntegral::Fill(src, sums, static_cast<IBIntegral::NoTable*>(nullptr));
}

// Two tables: the sums and the sums of squares.
template <class Src, class Dst, class DstSq>
void CreateIntegralImage(Src* src, Dst* sums, DstSq* squares) {
    IBIntegral::Fill(src, sums, squares);
}

extern template void CreateIntegralImage<CIBImageY8, CIBMatrixY32>(CIBImageY8*, CIBMatrixY32*);
extern template void CreateIntegralImage<CIBImageY8, CIBMatrixY32, CIBMatrixY64>(CIBImageY8*,
                                                                                 CIBMatrixY32*,
                                                                                 CIBMatrixY64*);
extern template void CreateIntegralImage<CIBImageFloat, CIBMatrixFloat>(CIBImageFloat*,
                                                                        CIBMatrixFloat*);
extern template void CreateIntegralImage<CIBImageFloat, CIBMatrixFloat, CIBMatrixFloat>(
    CIBImageFloat*, CIBMatrixFloat*, CIBMatrixFloat*);
extern template void CreateIntegralImage<CIBImageDouble, CIBMatrixDouble>(CIBImageDouble*,
                                                                          CIBMatrixDouble*);
extern template void CreateIntegralImage<CIBImageDouble, CIBMatrixDouble, CIBMatrixDouble>(
    CIBImageDouble*, CIBMatrixDouble*, CIBMatrixDouble*);

// Box-average reduction.
#pragma once

#include <cstdint>

#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBBuffer.h"
#include "Image/IBPixelOps.h"
#include "Image/ResizeNN.h"

// Box-average reduction: every destination pixel is the truncated mean of a fixed-size block
// of source pixels (block = the truncated reduction ratios), each source sample first brought
// to the destination's scale and colour space and clamped, as the nearest-neighbour resize
// does it.
namespace IBResize {

// Sums one block row after another into per-column accumulators. Acc is 32-bit when the block
// area times the full scale cannot pass it, 64-bit otherwise; the results are the same.
template <class Acc, class S, class D, class SampleOp>
inline void AveRows(S* src, D* dst, int bw, int bh, double ry, const int32_t* x0, int columns,
                    Acc* acc, SampleOp toDst) {
    using ST = typename S::sample_type;
    using DT = typename D::sample_type;
    const int sh = src->GetHeight();
    const int dh = dst->GetHeight();
    const Acc area = static_cast<Acc>(bw) * bh;
    for (int i = 0; i < dh; ++i) {
        const int y0 = static_cast<int>(static_cast<double>(i) * ry);
        if (static_cast<int64_t>(y0) + bh > sh) {
            return;  // this row and the rows below stay unwritten
        }
        for (int k = 0; k < columns * 3; ++k) acc[k] = 0;
        for (int y = y0; y < y0 + bh; ++y) {
            const ST* __restrict s = src->RowPtr(y);
            src->SetCursor(const_cast<ST*>(s));
            for (int j = 0; j < columns; ++j) {
                const ST* p = s + static_cast<int64_t>(x0[j]) * S::kChannels;
                Acc r = 0, g = 0, b = 0;
                for (int k = 0; k < bw; ++k, p += S::kChannels) {
                    int32_t vr, vg, vb;
                    toDst(p, vr, vg, vb);
                    r += vr;
                    g += vg;
                    b += vb;
                }
                acc[3 * j] += r;
                acc[3 * j + 1] += g;
                acc[3 * j + 2] += b;
            }
        }
        DT* __restrict d = dst->RowPtr(i);
        dst->SetCursor(d);
        for (int j = 0; j < columns; ++j) {
            DT* q = d + static_cast<int64_t>(j) * D::kChannels;
            q[D::kPosR] = static_cast<DT>(acc[3 * j] / area);
            q[D::kPosG] = static_cast<DT>(acc[3 * j + 1] / area);
            q[D::kPosB] = static_cast<DT>(acc[3 * j + 2] / area);
        }
    }
}

}  // namespace IBResize

// Reduces `src` into `dst` at width x height (no larger than the source on either side).
template <class S, class D>
void CIB_ResizeAveBitmap(S* src, D* dst, int width, int height) {
    using ST = typename S::sample_type;
    IBResize::CheckArguments(src, dst, width, height);
    if (width > src->GetWidth() || height > src->GetHeight()) {
        IBResize::ThrowInvalid();  // a block would be empty
    }
    dst->Create(width, height);
    const int sw = src->GetWidth();
    const int sh = src->GetHeight();
    const int dw = dst->GetWidth();
    const int dh = dst->GetHeight();
    const CIBImageBase::colorSpace_t cs = src->GetColorSpace();
    const CIBImageBase::colorSpace_t cd = dst->GetColorSpace();
    const double rx = static_cast<double>(sw) / static_cast<double>(dw);
    const double ry = static_cast<double>(sh) / static_cast<double>(dh);
    const int bw = static_cast<int>(rx);
    const int bh = static_cast<int>(ry);

    // Block starts, once per call; a block that would pass the source's right edge ends the
    // row there (the same column for every row).
    IBBuffer<int32_t> x0(static_cast<size_t>(dw));
    int columns = 0;
    for (; columns < dw; ++columns) {
        const int x = static_cast<int>(static_cast<double>(columns) * rx);
        if (static_cast<int64_t>(x) + bw > sw) break;
        x0[columns] = x;
    }

    const bool narrowSums =
        static_cast<int64_t>(bw) * bh * D::kFullScale <= static_cast<int64_t>(INT32_MAX);
    auto reduce = [&](auto toDst) {
        if (narrowSums) {
            IBBuffer<int32_t> acc(static_cast<size_t>(dw) * 3);
            IBResize::AveRows(src, dst, bw, bh, ry, x0.get(), columns, acc.get(), toDst);
        } else {
            IBBuffer<int64_t> acc(static_cast<size_t>(dw) * 3);
            IBResize::AveRows(src, dst, bw, bh, ry, x0.get(), columns, acc.get(), toDst);
        }
    };
    using IBPixel::Rounding;
    switch (IBColor::DirectionOf(cs, cd)) {
        case IBColor::Direction::None:
            reduce([](const ST* s, int32_t& r, int32_t& g, int32_t& b) {
                r = IBPixel::ScaleSample<S, D, Rounding::Truncate>(s[S::kPosR]);
                g = IBPixel::ScaleSample<S, D, Rounding::Truncate>(s[S::kPosG]);
                b = IBPixel::ScaleSample<S, D, Rounding::Truncate>(s[S::kPosB]);
            });
            return;
        case IBColor::Direction::SRGBToAdobe: {
            const IBPixel::PixelConverter<IBColor::Direction::SRGBToAdobe, S, D> conv;
            reduce(
                [&](const ST* s, int32_t& r, int32_t& g, int32_t& b) { conv.Convert(s, r, g, b); });
            return;
        }
        case IBColor::Direction::AdobeToSRGB: {
            const IBPixel::PixelConverter<IBColor::Direction::AdobeToSRGB, S, D> conv;
            reduce(
                [&](const ST* s, int32_t& r, int32_t& g, int32_t& b) { conv.Convert(s, r, g, b); });
            return;
        }
        default:
            throw CIBException(CIBException::IBEX_UNSUPPORTED_COLOR_SPACE);
    }
}

// clang-format off
#define IB_RESIZEAVE_INSTANCES(X) \
    X(CIBImageBGRA8_0, CIBImageBGRA8_0) \
    X(CIBImageDIB8_0, CIBImageDIB8_0) \
    X(CIBImageRAW8_8, CIBImageRAW8_8) \
    X(CIBImageSRGB48, CIBImagesRAW8_8) \
    X(CIBImageaRAW8_8, CIBImagesRAW8_0) \
    X(CIBImageaRAW8_8, CIBImagesRAW8_8) \
    X(CIBImagesBGRA8_0, CIBImagesRAW8_0) \
    X(CIBImagesBGRA8_0, CIBImagesRAW8_8) \
    X(CIBImagesDIB8_0, CIBImagesRAW8_0) \
    X(CIBImagesDIB8_0, CIBImagesRAW8_8) \
    X(CIBImagesRAW8_0, CIBImagesRAW8_0) \
    X(CIBImagesRAW8_0, CIBImagesRAW8_8) \
    X(CIBImagesRAW8_8, CIBImagesRAW8_0) \
    X(CIBImagesRAW8_8, CIBImagesRAW8_8) \
    X(CIBImagesRGBA8_0, CIBImagesRAW8_0) \
    X(CIBImagesRGBA8_0, CIBImagesRAW8_8)
// clang-format on
#define IB_DECLARE_RESIZEAVE(S, D) extern template void CIB_ResizeAveBitmap<S, D>(S*, D*, int, int);
IB_RESIZEAVE_INSTANCES(IB_DECLARE_RESIZEAVE)
#undef IB_DECLARE_RESIZEAVE

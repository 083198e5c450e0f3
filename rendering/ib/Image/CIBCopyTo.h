// Pixel-layout conversion: one template over the layout traits of two image classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "Image/CIBColorConvert.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBPixelOps.h"
#include "Image/IBStreamRows.h"

// Pixel-layout conversion: one template over the layout traits of two image classes.
namespace IBPixel {

// Equal colour spaces: integer scale change and clamp, per sample.
template <class Src, class Dst>
inline void CopyRowsEqualSpace(Src* src, Dst* dst, int width, int height) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    if constexpr (Src::kChannels == 3 && Dst::kChannels == 3 && Src::kPosR == Dst::kPosR &&
                  Src::kPosB == Dst::kPosB) {
        // Same sample order and no fourth byte: the row is one flat run of samples.
        const int64_t n = static_cast<int64_t>(width) * 3;
        // 8.8 samples into a large 8-bit image: written past the caches.
        if constexpr (std::is_same_v<ST, uint16_t> && std::is_same_v<DT, uint8_t> &&
                      Src::kFracBits == 8 && Dst::kFracBits == 0) {
            if (static_cast<std::size_t>(n) * static_cast<std::size_t>(height) >= kStreamBytes) {
                for (int y = 0; y < height; ++y) {
                    const ST* s = src->RowPtr(y);
                    DT* d = dst->RowPtr(y);
                    src->SetCursor(const_cast<ST*>(s));
                    dst->SetCursor(d);
                    StreamNarrowRow(s, d, n);
                }
                return;
            }
        }
        for (int y = 0; y < height; ++y) {
            const ST* __restrict s = src->RowPtr(y);
            DT* __restrict d = dst->RowPtr(y);
            src->SetCursor(const_cast<ST*>(s));
            dst->SetCursor(d);
            for (int64_t i = 0; i < n; ++i) {
                d[i] = ScaleSample<Src, Dst, Rounding::HalfUp>(s[i]);
            }
        }
    } else {
        ForEachPixel(src, dst, width, height, [](const ST* __restrict s, DT* __restrict d) {
            const DT r = ScaleSample<Src, Dst, Rounding::HalfUp>(s[Src::kPosR]);
            const DT g = ScaleSample<Src, Dst, Rounding::HalfUp>(s[Src::kPosG]);
            const DT b = ScaleSample<Src, Dst, Rounding::HalfUp>(s[Src::kPosB]);
            d[Dst::kPosR] = r;
            d[Dst::kPosG] = g;
            d[Dst::kPosB] = b;
        });
    }
}

// Differing colour spaces: normalise, decode, matrix, encode, quantise and clamp.
template <IBColor::Direction Dir, class Src, class Dst>
inline void CopyRowsConvert(Src* src, Dst* dst, int width, int height) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    const PixelConverter<Dir, Src, Dst> conv;
    ForEachPixel(src, dst, width, height, [&](const ST* __restrict s, DT* __restrict d) {
        int32_t r, g, b;
        conv.Convert(s, r, g, b);
        d[Dst::kPosR] = static_cast<DT>(r);
        d[Dst::kPosG] = static_cast<DT>(g);
        d[Dst::kPosB] = static_cast<DT>(b);
    });
}

}  // namespace IBPixel

// Copies a typed image into a typed image of another (or the same) layout: the destination is
// created at the source's size, then every pixel is rescaled (equal colour spaces) or
// converted between sRGB and Adobe RGB (differing ones; any other pair throws 17 at the first
// pixel). The fourth byte of four-byte pixels and DIB row padding are never written.
template <class Src, class Dst>
void CIB_CopyTo(Src* src, Dst* dst) {
    const CIBImageBase::colorSpace_t srcSpace = src->GetColorSpace();
    const CIBImageBase::colorSpace_t dstSpace = dst->GetColorSpace();
    const int width = src->GetWidth();
    const int height = src->GetHeight();
    dst->Create(width, height);
    if (height <= 0 || width <= 0) {
        return;
    }
    if constexpr (Src::kChannels == 1 || Dst::kChannels == 1) {
        // Single-channel images carry no colour: their samples are copied as they are.
        static_assert(Src::kChannels == 1 && Dst::kChannels == 1 &&
                      std::is_same_v<typename Src::sample_type, typename Dst::sample_type>);
        using T = typename Src::sample_type;
        IBPixel::ForEachPixel(src, dst, width, height,
                              [](const T* __restrict s, T* __restrict d) { d[0] = s[0]; });
    } else {
        switch (IBColor::DirectionOf(srcSpace, dstSpace)) {
            case IBColor::Direction::None:
                IBPixel::CopyRowsEqualSpace(src, dst, width, height);
                return;
            case IBColor::Direction::SRGBToAdobe:
                IBPixel::CopyRowsConvert<IBColor::Direction::SRGBToAdobe>(src, dst, width, height);
                return;
            case IBColor::Direction::AdobeToSRGB:
                IBPixel::CopyRowsConvert<IBColor::Direction::AdobeToSRGB>(src, dst, width, height);
                return;
            default:
                throw CIBException(CIBException::IBEX_UNSUPPORTED_COLOR_SPACE);
        }
    }
}

// The pairs for which the engine provides the conversion (IB_COPYTO_INSTANCES, from the pair
// lists of CIBImagePairs.h; instantiated in CIBCopyTo.cpp).
#define IB_DECLARE_COPYTO(S, D) extern template void CIB_CopyTo<S, D>(S*, D*);
IB_COPYTO_INSTANCES(IB_DECLARE_COPYTO)
#undef IB_DECLARE_COPYTO

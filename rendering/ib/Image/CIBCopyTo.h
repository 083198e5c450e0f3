#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "Image/CIBColorConvert.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"

// Pixel-layout conversion: one template over the layout traits of two image classes.
namespace IBPixel {

// Sample scale change between fraction bits Fs and Fd for equal colour spaces: exact
// up-shifts, down-shifts that add half a step first (halves go up).
template <int Fs, int Fd>
inline int32_t Rescale(int32_t v) {
    if constexpr (Fs == Fd) {
        return v;
    } else if constexpr (Fd > Fs) {
        return v * (1 << (Fd - Fs));
    } else {
        return (v + (1 << (Fs - Fd - 1))) >> (Fs - Fd);
    }
}

// One sample rescaled and clamped to the destination's full scale, in the narrowest arithmetic
// that gives the same result as the 32-bit shift and clamp: an unsigned 8.0 source shifted up
// never passes full scale, and an unsigned 8.8 sample at or above 65152 already rounds to 255,
// so those paths stay in 16-bit lanes and vectorise twice as wide.
template <class Src, class Dst>
inline typename Dst::sample_type ScaleSample(typename Src::sample_type v) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    constexpr int Fs = Src::kFracBits;
    constexpr int Fd = Dst::kFracBits;
    constexpr int32_t full = Dst::kFullScale;
    constexpr int up = Fd >= Fs ? Fd - Fs : 0;
    constexpr bool exactUp = std::is_unsigned_v<ST> && Fd >= Fs &&
                             (int64_t{std::numeric_limits<ST>::max()} << up) <= full;
    if constexpr (exactUp) {
        return static_cast<DT>(static_cast<uint32_t>(v) << up);
    } else if constexpr (std::is_same_v<ST, uint16_t> && Fs == 8 && Fd == 0) {
        const uint16_t m = v < 65152 ? v : uint16_t{65152};
        return static_cast<DT>(static_cast<uint16_t>(m + 128) >> 8);
    } else {
        return static_cast<DT>(IBColor::Clamp<full>(Rescale<Fs, Fd>(v)));
    }
}

// Walks the W x H pixels of two images row by row, top picture row first, each image with its
// own stride and row direction; `op` converts one pixel. The cursors follow the rows.
template <class Src, class Dst, class PixelOp>
inline void ForEachPixel(Src* src, Dst* dst, int width, int height, PixelOp op) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    for (int y = 0; y < height; ++y) {
        const ST* __restrict s = src->RowPtr(y);
        DT* __restrict d = dst->RowPtr(y);
        src->SetCursor(const_cast<ST*>(s));
        dst->SetCursor(d);
        for (int x = 0; x < width; ++x) {
            op(s + static_cast<int64_t>(x) * Src::kChannels,
               d + static_cast<int64_t>(x) * Dst::kChannels);
        }
    }
}

// Equal colour spaces: integer scale change and clamp, per sample.
template <class Src, class Dst>
inline void CopyRowsEqualSpace(Src* src, Dst* dst, int width, int height) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    if constexpr (Src::kChannels == 3 && Dst::kChannels == 3 && Src::kPosR == Dst::kPosR &&
                  Src::kPosB == Dst::kPosB) {
        // Same sample order and no fourth byte: the row is one flat run of samples.
        const int64_t n = static_cast<int64_t>(width) * 3;
        for (int y = 0; y < height; ++y) {
            const ST* __restrict s = src->RowPtr(y);
            DT* __restrict d = dst->RowPtr(y);
            src->SetCursor(const_cast<ST*>(s));
            dst->SetCursor(d);
            for (int64_t i = 0; i < n; ++i) {
                d[i] = ScaleSample<Src, Dst>(s[i]);
            }
        }
    } else {
        ForEachPixel(src, dst, width, height, [](const ST* __restrict s, DT* __restrict d) {
            const DT r = ScaleSample<Src, Dst>(s[Src::kPosR]);
            const DT g = ScaleSample<Src, Dst>(s[Src::kPosG]);
            const DT b = ScaleSample<Src, Dst>(s[Src::kPosB]);
            d[Dst::kPosR] = r;
            d[Dst::kPosG] = g;
            d[Dst::kPosB] = b;
        });
    }
}

// Differing colour spaces: normalise, decode, matrix, encode, quantise and clamp. An 8-bit
// source decodes through a 256-entry table made once per call (the same doubles per pixel).
template <IBColor::Direction Dir, class Src, class Dst>
inline void CopyRowsConvert(Src* src, Dst* dst, int width, int height) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    constexpr int Fd = Dst::kFracBits;
    auto store = [](double r, double g, double b, DT* __restrict d) {
        if constexpr (Dir == IBColor::Direction::SRGBToAdobe) {
            IBColor::LinearSRGBToAdobe(r, g, b);
        } else {
            IBColor::LinearAdobeToSRGB(r, g, b);
        }
        d[Dst::kPosR] = static_cast<DT>(IBColor::QuantiseClamp<Fd>(r));
        d[Dst::kPosG] = static_cast<DT>(IBColor::QuantiseClamp<Fd>(g));
        d[Dst::kPosB] = static_cast<DT>(IBColor::QuantiseClamp<Fd>(b));
    };
    if constexpr (sizeof(ST) == 1) {
        const IBColor::DecodeTable8 table(Dir);
        const double* t = table.v;
        ForEachPixel(src, dst, width, height, [&](const ST* __restrict s, DT* __restrict d) {
            store(t[s[Src::kPosR]], t[s[Src::kPosG]], t[s[Src::kPosB]], d);
        });
    } else {
        constexpr int Fs = Src::kFracBits;
        auto decode = [](int32_t v) {
            const double x = IBColor::Normalise<Fs>(v);
            return Dir == IBColor::Direction::SRGBToAdobe ? IBColor::DecodeSRGB(x)
                                                          : IBColor::DecodeAdobe(x);
        };
        ForEachPixel(src, dst, width, height, [&](const ST* __restrict s, DT* __restrict d) {
            store(decode(s[Src::kPosR]), decode(s[Src::kPosG]), decode(s[Src::kPosB]), d);
        });
    }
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

// The pairs for which the engine provides the conversion (instantiated in CIBCopyTo.cpp).
#define IB_COPYTO_INSTANCES(X)                                                                     \
    X(CIBImageRAW8_8, CIBImagesRAW8_0)                                                             \
    X(CIBImageRAW8_8, CIBImageRAW8_0)                                                              \
    X(CIBImageRAW8_8, CIBImageDIB8_0)                                                              \
    X(CIBImageRAW8_8, CIBImageRGBA8_0) X(CIBImageRAW8_8, CIBImageBGRA8_0) X(                       \
        CIBImageRAW8_8,                                                                            \
        CIBImageBGR8_0) X(CIBImageRAW8_8,                                                          \
                          CIBImageXRGB8_0) X(CIBImageRAW8_8,                                       \
                                             CIBImageRAW8_8) X(CIBImagesRAW8_8,                    \
                                                               CIBImagesRAW8_0) X(CIBImagesRAW8_8, \
                                                                                  CIBImagesDIB8_0) \
        X(CIBImagesRAW8_8, CIBImagesRGBA8_0) X(CIBImagesRAW8_8, CIBImagesBGRA8_0) X(               \
            CIBImagesRAW8_8,                                                                       \
            CIBImagesRAW8_8) X(CIBImageaRAW8_8,                                                    \
                               CIBImageEXSRGB48) X(CIBImageaRAW8_8,                                \
                                                   CIBImagesRAW8_0) X(CIBImageaRAW8_8,             \
                                                                      CIBImagesRAW8_8)             \
            X(CIBImageaRAW8_8, CIBImageaRAW8_8) X(CIBImageRAW8_0, CIBImagesRAW8_0) X(              \
                CIBImageRAW8_0,                                                                    \
                CIBImageRAW8_8) X(CIBImageRAW8_0,                                                  \
                                  CIBImageDIB8_0) X(CIBImageRAW8_0,                                \
                                                    CIBImageRGBA8_0) X(CIBImageRAW8_0,             \
                                                                       CIBImageBGRA8_0)            \
                X(CIBImageRAW8_0, CIBImageRAW8_0) X(CIBImagesRAW8_0, CIBImageEXSRGB48) X(          \
                    CIBImagesRAW8_0,                                                               \
                    CIBImagesRAW8_8) X(CIBImagesRAW8_0,                                            \
                                       CIBImagesDIB8_0) X(CIBImagesRAW8_0,                         \
                                                          CIBImagesRAW8_0) X(CIBImageDIB8_0,       \
                                                                             CIBImagesRAW8_0)      \
                    X(CIBImageDIB8_0, CIBImageRAW8_8) X(CIBImageDIB8_0, CIBImageRAW8_0) X(         \
                        CIBImageDIB8_0,                                                            \
                        CIBImageRGBA8_0) X(CIBImageDIB8_0,                                         \
                                           CIBImageBGRA8_0) X(CIBImageDIB8_0,                      \
                                                              CIBImageDIB8_0) X(CIBImagesDIB8_0,   \
                                                                                CIBImageEXSRGB48)  \
                        X(CIBImagesDIB8_0, CIBImagesRAW8_0) X(CIBImagesDIB8_0, CIBImagesRAW8_8) X( \
                            CIBImagesDIB8_0,                                                       \
                            CIBImagesDIB8_0) X(CIBImageRGBA8_0,                                    \
                                               CIBImagesRAW8_0) X(CIBImageRGBA8_0, CIBImageRAW8_8) \
                            X(CIBImageRGBA8_0, CIBImageRAW8_0) X(                                  \
                                CIBImageRGBA8_0,                                                   \
                                CIBImageDIB8_0) X(CIBImageRGBA8_0,                                 \
                                                  CIBImageBGRA8_0) X(CIBImageRGBA8_0,              \
                                                                     CIBImageRGBA8_0)              \
                                X(CIBImagesRGBA8_0, CIBImageEXSRGB48) X(                           \
                                    CIBImagesRGBA8_0,                                              \
                                    CIBImagesRAW8_0) X(CIBImagesRGBA8_0,                           \
                                                       CIBImagesRAW8_8) X(CIBImagesRGBA8_0,        \
                                                                          CIBImagesRGBA8_0)        \
                                    X(CIBImageBGRA8_0, CIBImagesRAW8_0) X(                         \
                                        CIBImageBGRA8_0,                                           \
                                        CIBImageRAW8_8) X(CIBImageBGRA8_0,                         \
                                                          CIBImageRAW8_0) X(CIBImageBGRA8_0,       \
                                                                            CIBImageDIB8_0)        \
                                        X(CIBImageBGRA8_0, CIBImageRGBA8_0) X(                     \
                                            CIBImageBGRA8_0, CIBImageBGRA8_0) X(CIBImagesBGRA8_0,  \
                                                                                CIBImageEXSRGB48)  \
                                            X(CIBImagesBGRA8_0, CIBImagesRAW8_0) X(                \
                                                CIBImagesBGRA8_0,                                  \
                                                CIBImagesRAW8_8) X(CIBImagesBGRA8_0,               \
                                                                   CIBImagesBGRA8_0)               \
                                                X(CIBImageBGR8_0, CIBImagesRAW8_0) X(              \
                                                    CIBImageBGR8_0,                                \
                                                    CIBImageRAW8_8) X(CIBImageBGR8_0,              \
                                                                      CIBImageBGR8_0)              \
                                                    X(CIBImageXRGB8_0, CIBImagesRAW8_0) X(         \
                                                        CIBImageXRGB8_0,                           \
                                                        CIBImageRAW8_8) X(CIBImageXRGB8_0,         \
                                                                          CIBImageXRGB8_0)         \
                                                        X(CIBImageSRGB48, CIBImagesRAW8_0) X(      \
                                                            CIBImageSRGB48,                        \
                                                            CIBImageSRGB48) X(CIBImageEXSRGB48,    \
                                                                              CIBImagesRAW8_0)     \
                                                            X(CIBImageEXSRGB48,                    \
                                                              CIBImagesDIB8_0) X(CIBImageEXSRGB48, \
                                                                                 CIBImagesRGBA8_0) \
                                                                X(CIBImageEXSRGB48,                \
                                                                  CIBImagesBGRA8_0)                \
                                                                    X(CIBImageEXSRGB48,            \
                                                                      CIBImagesRAW8_8)             \
                                                                        X(CIBImageEXSRGB48,        \
                                                                          CIBImageEXSRGB48)        \
                                                                            X(CIBImageYCC24,       \
                                                                              CIBImageYCC24)       \
                                                                                X(CIBImageY8,      \
                                                                                  CIBImageY8)      \
                                                                                    X(CIBImageY32, \
                                                                                      CIBImageY32)

#define IB_DECLARE_COPYTO(S, D) extern template void CIB_CopyTo<S, D>(S*, D*);
IB_COPYTO_INSTANCES(IB_DECLARE_COPYTO)
#undef IB_DECLARE_COPYTO

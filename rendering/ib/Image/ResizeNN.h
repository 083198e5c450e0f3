// Nearest-neighbour resizing between two layouts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Image/CIBCopyBase.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBBuffer.h"
#include "Image/IBPixelOps.h"

// Nearest-neighbour resizing between two layouts, with the sample scale changed by truncating
// shifts and sRGB / Adobe RGB converted on the way when the two colour spaces differ.
namespace IBResize {

[[noreturn]] inline void ThrowInvalid() {
    throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

// What every resize refuses before it touches anything: sizes of 0 or less, one image (or one
// buffer) as both source and destination (the destination's Create would free what is read),
// a source without pixels, and source rows shorter than their pixels.
template <class S, class D>
inline void CheckArguments(const S* src, const D* dst, int width, int height) {
    if (src->GetWidth() <= 0 || height <= 0 || width <= 0 || src->GetHeight() <= 0) {
        ThrowInvalid();
    }
    const void* srcPixels = static_cast<const CIBImageBase*>(src)->GetImagePtr();
    if (static_cast<const void*>(src) == static_cast<const void*>(dst) || srcPixels == nullptr ||
        srcPixels == static_cast<const CIBImageBase*>(dst)->GetImagePtr()) {
        ThrowInvalid();
    }
    if (src->GetStride() < 0 ||
        static_cast<uint64_t>(src->GetStride()) < S::RowBytes(src->GetWidth())) {
        ThrowInvalid();
    }
}

// Source index of each destination index: floor(i x srcSize / dstSize). Up to 40000 on every
// side the integer running sum is used, beyond it double arithmetic; both give the same index.
inline int SourceIndex(bool integerPath, int i, int srcSize, int dstSize) {
    if (integerPath) {
        return i * srcSize / dstSize;
    }
    return static_cast<int>(static_cast<double>(i) * static_cast<double>(srcSize) /
                            static_cast<double>(dstSize));
}

// Fills the column table once per call: sample offset of the source pixel of each column.
inline void ColumnOffsets(int32_t* offsets, bool integerPath, int sw, int dw, int channels) {
    if (integerPath) {
        int32_t acc = 0;
        for (int j = 0; j < dw; ++j) {
            offsets[j] = acc / dw * channels;
            acc += sw;
        }
    } else {
        for (int j = 0; j < dw; ++j) {
            offsets[j] = SourceIndex(false, j, sw, dw) * channels;
        }
    }
}

template <class S, class D, class PixelOp>
inline void NNRows(S* src, D* dst, bool integerPath, const int32_t* cols, PixelOp op) {
    using ST = typename S::sample_type;
    using DT = typename D::sample_type;
    const int sh = src->GetHeight();
    const int dw = dst->GetWidth();
    const int dh = dst->GetHeight();
    for (int i = 0; i < dh; ++i) {
        const ST* __restrict s = src->RowPtr(SourceIndex(integerPath, i, sh, dh));
        DT* __restrict d = dst->RowPtr(i);
        src->SetCursor(const_cast<ST*>(s));
        dst->SetCursor(d);
        for (int j = 0; j < dw; ++j) {
            op(s + cols[j], d + static_cast<int64_t>(j) * D::kChannels);
        }
    }
}

constexpr int kIntegerPathLimit = 40000;

}  // namespace IBResize

// Resizes `src` into `dst` at width x height: destination pixel (j, i) takes source pixel
// (floor(j * sw / dw), floor(i * sh / dh)). The fourth byte of a 4-byte destination pixel is
// never written.
template <class S, class D>
void CIB_ResizeNNBitmapMainFast(S* src, D* dst, int width, int height) {
    using ST = typename S::sample_type;
    using DT = typename D::sample_type;
    IBResize::CheckArguments(src, dst, width, height);
    const CIBImageBase::colorSpace_t cs = src->GetColorSpace();
    const CIBImageBase::colorSpace_t cd = dst->GetColorSpace();
    dst->Create(width, height);
    const int sw = src->GetWidth();
    const int sh = src->GetHeight();
    const int dw = dst->GetWidth();
    const int dh = dst->GetHeight();
    const bool integerPath = std::max({sw, sh, dw, dh}) <= IBResize::kIntegerPathLimit;

    switch (IBColor::DirectionOf(cs, cd)) {
        case IBColor::Direction::None: {
            IBBuffer<int32_t> cols(static_cast<size_t>(dw));
            IBResize::ColumnOffsets(cols.get(), integerPath, sw, dw, S::kChannels);
            using IBPixel::Rounding;
            IBResize::NNRows(
                src, dst, integerPath, cols.get(), [](const ST* __restrict s, DT* __restrict d) {
                    const DT r = IBPixel::ScaleSample<S, D, Rounding::Truncate>(s[S::kPosR]);
                    const DT g = IBPixel::ScaleSample<S, D, Rounding::Truncate>(s[S::kPosG]);
                    const DT b = IBPixel::ScaleSample<S, D, Rounding::Truncate>(s[S::kPosB]);
                    d[D::kPosR] = r;
                    d[D::kPosG] = g;
                    d[D::kPosB] = b;
                });
            return;
        }
        case IBColor::Direction::SRGBToAdobe:
        case IBColor::Direction::AdobeToSRGB: {
            IBBuffer<int32_t> cols(static_cast<size_t>(dw));
            IBResize::ColumnOffsets(cols.get(), integerPath, sw, dw, S::kChannels);
            auto run = [&](auto conv) {
                IBResize::NNRows(src, dst, integerPath, cols.get(),
                                 [&](const ST* __restrict s, DT* __restrict d) {
                                     int32_t r, g, b;
                                     conv.Convert(s, r, g, b);
                                     d[D::kPosR] = static_cast<DT>(r);
                                     d[D::kPosG] = static_cast<DT>(g);
                                     d[D::kPosB] = static_cast<DT>(b);
                                 });
            };
            if (IBColor::DirectionOf(cs, cd) == IBColor::Direction::SRGBToAdobe) {
                run(IBPixel::PixelConverter<IBColor::Direction::SRGBToAdobe, S, D>());
            } else {
                run(IBPixel::PixelConverter<IBColor::Direction::AdobeToSRGB, S, D>());
            }
            return;
        }
        default:
            // Thrown where the first pixel would be converted: the destination already has its
            // new size, no pixel of it is written.
            throw CIBException(CIBException::IBEX_UNSUPPORTED_COLOR_SPACE);
    }
}

// The same for single-channel grey images: the byte is copied, no colour space is read.
template <class S, class D>
void CIB_ResizeNNBitmapMainFastMono(S* src, D* dst, int width, int height) {
    static_assert(S::kChannels == 1 && D::kChannels == 1);
    using ST = typename S::sample_type;
    using DT = typename D::sample_type;
    IBResize::CheckArguments(src, dst, width, height);
    dst->Create(width, height);
    const int sw = src->GetWidth();
    const int sh = src->GetHeight();
    const int dw = dst->GetWidth();
    const int dh = dst->GetHeight();
    const bool integerPath = std::max({sw, sh, dw, dh}) <= IBResize::kIntegerPathLimit;
    IBBuffer<int32_t> cols(static_cast<size_t>(dw));
    IBResize::ColumnOffsets(cols.get(), integerPath, sw, dw, 1);
    IBResize::NNRows(src, dst, integerPath, cols.get(),
                     [](const ST* __restrict s, DT* __restrict d) { d[0] = s[0]; });
}

// Resizes an untyped descriptor of colour format 0 to 6: its memory is wrapped, without
// copying, in a temporary of the format's class with the descriptor's colour space, and the
// resize from that class runs.
template <class D>
void CIB_ResizeNNBitmapMainFastFromBase(CIBImageBase* src, D* dst, int width, int height) {
    if (src == nullptr) {
        IBResize::ThrowInvalid();
    }
    const int format = static_cast<int>(src->GetColorFormat());
    auto run = [&](auto tag) {
        using V = typename IBDescriptor::ClassOf<decltype(tag)::value>::type;
        V view(src->GetColorSpace());
        view.SetBufferWithoutCopy(static_cast<typename V::sample_type*>(src->GetImagePtr()),
                                  src->GetWidth(), src->GetHeight(), src->GetStride());
        CIB_ResizeNNBitmapMainFast<V, D>(&view, dst, width, height);
    };
    switch (format) {
        case 0:
            return run(std::integral_constant<int, 0>{});
        case 1:
            return run(std::integral_constant<int, 1>{});
        case 2:
            return run(std::integral_constant<int, 2>{});
        case 3:
            return run(std::integral_constant<int, 3>{});
        case 4:
            return run(std::integral_constant<int, 4>{});
        case 5:
            return run(std::integral_constant<int, 5>{});
        case 6:
            return run(std::integral_constant<int, 6>{});
        default:
            IBResize::ThrowInvalid();
    }
}

// Target size that makes the short side n, the other side by the aspect ratio, rounded.
void CIB_ShortFixSize(int width, int height, int n, int* targetWidth, int* targetHeight);

// clang-format off
#define IB_RESIZENN_INSTANCES(X) \
    X(CIBImageBGR8_0, CIBImageBGR8_0) \
    X(CIBImageBGR8_0, CIBImageBGRA8_0) \
    X(CIBImageBGR8_0, CIBImageDIB8_0) \
    X(CIBImageBGR8_0, CIBImageRAW8_0) \
    X(CIBImageBGR8_0, CIBImageRAW8_8) \
    X(CIBImageBGR8_0, CIBImageRGBA8_0) \
    X(CIBImageBGR8_0, CIBImageXRGB8_0) \
    X(CIBImageBGR8_0, CIBImagesRAW8_0) \
    X(CIBImageBGRA8_0, CIBImageBGR8_0) \
    X(CIBImageBGRA8_0, CIBImageBGRA8_0) \
    X(CIBImageBGRA8_0, CIBImageDIB8_0) \
    X(CIBImageBGRA8_0, CIBImageRAW8_0) \
    X(CIBImageBGRA8_0, CIBImageRAW8_8) \
    X(CIBImageBGRA8_0, CIBImageRGBA8_0) \
    X(CIBImageBGRA8_0, CIBImageXRGB8_0) \
    X(CIBImageBGRA8_0, CIBImagesRAW8_0) \
    X(CIBImageDIB8_0, CIBImageBGR8_0) \
    X(CIBImageDIB8_0, CIBImageBGRA8_0) \
    X(CIBImageDIB8_0, CIBImageDIB8_0) \
    X(CIBImageDIB8_0, CIBImageRAW8_0) \
    X(CIBImageDIB8_0, CIBImageRAW8_8) \
    X(CIBImageDIB8_0, CIBImageRGBA8_0) \
    X(CIBImageDIB8_0, CIBImageXRGB8_0) \
    X(CIBImageDIB8_0, CIBImagesRAW8_0) \
    X(CIBImageEXSRGB48, CIBImageEXSRGB48) \
    X(CIBImageEXSRGB48, CIBImagesRAW8_0) \
    X(CIBImageRAW8_0, CIBImageBGR8_0) \
    X(CIBImageRAW8_0, CIBImageBGRA8_0) \
    X(CIBImageRAW8_0, CIBImageDIB8_0) \
    X(CIBImageRAW8_0, CIBImageRAW8_0) \
    X(CIBImageRAW8_0, CIBImageRAW8_8) \
    X(CIBImageRAW8_0, CIBImageRGBA8_0) \
    X(CIBImageRAW8_0, CIBImageXRGB8_0) \
    X(CIBImageRAW8_0, CIBImagesRAW8_0) \
    X(CIBImageRAW8_8, CIBImageBGR8_0) \
    X(CIBImageRAW8_8, CIBImageBGRA8_0) \
    X(CIBImageRAW8_8, CIBImageDIB8_0) \
    X(CIBImageRAW8_8, CIBImageRAW8_0) \
    X(CIBImageRAW8_8, CIBImageRAW8_8) \
    X(CIBImageRAW8_8, CIBImageRGBA8_0) \
    X(CIBImageRAW8_8, CIBImageXRGB8_0) \
    X(CIBImageRAW8_8, CIBImagesRAW8_0) \
    X(CIBImageRGBA8_0, CIBImageBGR8_0) \
    X(CIBImageRGBA8_0, CIBImageBGRA8_0) \
    X(CIBImageRGBA8_0, CIBImageDIB8_0) \
    X(CIBImageRGBA8_0, CIBImageRAW8_0) \
    X(CIBImageRGBA8_0, CIBImageRAW8_8) \
    X(CIBImageRGBA8_0, CIBImageRGBA8_0) \
    X(CIBImageRGBA8_0, CIBImageXRGB8_0) \
    X(CIBImageRGBA8_0, CIBImagesRAW8_0) \
    X(CIBImageSRGB48, CIBImageSRGB48) \
    X(CIBImageSRGB48, CIBImagesRAW8_0) \
    X(CIBImageXRGB8_0, CIBImageBGR8_0) \
    X(CIBImageXRGB8_0, CIBImageBGRA8_0) \
    X(CIBImageXRGB8_0, CIBImageDIB8_0) \
    X(CIBImageXRGB8_0, CIBImageRAW8_0) \
    X(CIBImageXRGB8_0, CIBImageRAW8_8) \
    X(CIBImageXRGB8_0, CIBImageRGBA8_0) \
    X(CIBImageXRGB8_0, CIBImageXRGB8_0) \
    X(CIBImageXRGB8_0, CIBImagesRAW8_0) \
    X(CIBImageYCC24, CIBImageYCC24) \
    X(CIBImageaRAW8_8, CIBImageEXSRGB48) \
    X(CIBImageaRAW8_8, CIBImageaRAW8_8) \
    X(CIBImageaRAW8_8, CIBImagesRAW8_0) \
    X(CIBImageaRAW8_8, CIBImagesRAW8_8) \
    X(CIBImagesBGRA8_0, CIBImageEXSRGB48) \
    X(CIBImagesBGRA8_0, CIBImagesBGRA8_0) \
    X(CIBImagesBGRA8_0, CIBImagesRAW8_0) \
    X(CIBImagesBGRA8_0, CIBImagesRAW8_8) \
    X(CIBImagesDIB8_0, CIBImageEXSRGB48) \
    X(CIBImagesDIB8_0, CIBImagesDIB8_0) \
    X(CIBImagesDIB8_0, CIBImagesRAW8_0) \
    X(CIBImagesDIB8_0, CIBImagesRAW8_8) \
    X(CIBImagesRAW8_0, CIBImageEXSRGB48) \
    X(CIBImagesRAW8_0, CIBImagesRAW8_0) \
    X(CIBImagesRAW8_0, CIBImagesRAW8_8) \
    X(CIBImagesRAW8_8, CIBImagesRAW8_0) \
    X(CIBImagesRAW8_8, CIBImagesRAW8_8) \
    X(CIBImagesRGBA8_0, CIBImageEXSRGB48) \
    X(CIBImagesRGBA8_0, CIBImagesRAW8_0) \
    X(CIBImagesRGBA8_0, CIBImagesRAW8_8) \
    X(CIBImagesRGBA8_0, CIBImagesRGBA8_0)
#define IB_RESIZENN_FROMBASE_INSTANCES(X) \
    X(CIBImageBGR8_0) \
    X(CIBImageBGRA8_0) \
    X(CIBImageDIB8_0) \
    X(CIBImageRAW8_0) \
    X(CIBImageRAW8_8) \
    X(CIBImageRGBA8_0) \
    X(CIBImageXRGB8_0) \
    X(CIBImagesRAW8_0)
// clang-format on
#define IB_DECLARE_RESIZENN(S, D) \
    extern template void CIB_ResizeNNBitmapMainFast<S, D>(S*, D*, int, int);
#define IB_DECLARE_RESIZENN_FROMBASE(D) \
    extern template void CIB_ResizeNNBitmapMainFastFromBase<D>(CIBImageBase*, D*, int, int);
IB_RESIZENN_INSTANCES(IB_DECLARE_RESIZENN)
IB_RESIZENN_FROMBASE_INSTANCES(IB_DECLARE_RESIZENN_FROMBASE)
extern template void CIB_ResizeNNBitmapMainFastMono<CIBImageY8, CIBImageY8>(CIBImageY8*,
                                                                            CIBImageY8*, int, int);
#undef IB_DECLARE_RESIZENN
#undef IB_DECLARE_RESIZENN_FROMBASE

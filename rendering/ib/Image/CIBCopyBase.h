// Copies an image into another of the same class.
#pragma once

#include <climits>
#include <tuple>
#include <type_traits>

#include "Image/CIBCopyTo.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBMemory.h"

// Copies an image into another of the same class: one memory copy of the whole buffer when the
// colour spaces agree (an unset destination space takes the source's), the per-pixel
// conversion otherwise. Two images on one buffer (or two without any) are left alone.
template <class T>
void CIB_CopyToSame(T* src, T* dst) {
    if (src->GetImagePtr() == dst->GetImagePtr()) {
        return;
    }
    if (dst->GetColorSpace() == CIBImageBase::CS_UNSET) {
        dst->SetColorSpace(src->GetColorSpace());
    }
    if (src->GetColorSpace() != dst->GetColorSpace()) {
        CIB_CopyTo<T, T>(src, dst);
        return;
    }
    dst->Create(src->GetWidth(), src->GetHeight());
    const int srcSize = src->GetImageBufSize();
    const int dstSize = dst->GetImageBufSize();
    if (srcSize < 0 || dstSize < 0) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
    // Refused with 11 unless both buffers have the same size (a wrapped stride that is not
    // the class's own) and the destination has one.
    IBmemcpy(dst->GetImagePtr(), static_cast<unsigned long>(dstSize), src->GetImagePtr(),
             static_cast<unsigned long>(srcSize));
}

namespace IBDescriptor {

// The class that reads each colour format of a descriptor, indexed by the format number.
using FormatClasses = std::tuple<CIBImageDIB8_0, CIBImageRGBA8_0, CIBImageRAW8_8, CIBImageRAW8_0,
                                 CIBImageBGRA8_0, CIBImageBGR8_0, CIBImageXRGB8_0>;
template <int Format>
struct ClassOf {
    using type = std::tuple_element_t<Format, FormatClasses>;
};

// Which formats each class converts to and from: the working image every format; the DIB,
// R,G,B,A, R,G,B and B,G,R,A layouts each other and the working image; B,G,R and pad,R,G,B
// only themselves and the working image.
template <class T>
constexpr bool PairAllowed(int format) {
    if constexpr (std::is_same_v<T, CIBImageRAW8_8>) {
        return format >= 0 && format <= 6;
    } else if constexpr (std::is_same_v<T, CIBImageBGR8_0>) {
        return format == 2 || format == 5;
    } else if constexpr (std::is_same_v<T, CIBImageXRGB8_0>) {
        return format == 2 || format == 6;
    } else {
        static_assert(std::is_same_v<T, CIBImageDIB8_0> || std::is_same_v<T, CIBImageRGBA8_0> ||
                          std::is_same_v<T, CIBImageRAW8_0> || std::is_same_v<T, CIBImageBGRA8_0>,
                      "no descriptor copy for this class");
        return format >= 0 && format <= 4;
    }
}

[[noreturn]] inline void ThrowInvalid() {
    throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
}

// Wraps the descriptor's memory in a temporary of the class of format F and runs `copy` on it.
template <int F, class Copy>
inline void WithView(const CIBImageBase& desc, Copy copy) {
    using V = typename ClassOf<F>::type;
    void* pixels = desc.GetImagePtr();
    if (pixels == nullptr) {
        // Without memory to point at, a copy would go into a buffer of the temporary and be
        // thrown away with it, or read nothing: refuse instead.
        ThrowInvalid();
    }
    V view(desc.GetColorSpace());
    view.SetBufferWithoutCopy(static_cast<typename V::sample_type*>(pixels), desc.GetWidth(),
                              desc.GetHeight(), desc.GetStride());
    copy(&view);
}

// Runs `body<F>()` for the descriptor's format F when the pair is supported, else code 3.
template <class T, class Body>
inline void Dispatch(const CIBImageBase& desc, Body body) {
    const int format = static_cast<int>(desc.GetColorFormat());
    switch (format) {
#define IB_FORMAT_CASE(F)                           \
    case F:                                         \
        if constexpr (PairAllowed<T>(F)) {          \
            body(std::integral_constant<int, F>{}); \
            return;                                 \
        }                                           \
        break;
        IB_FORMAT_CASE(0)
        IB_FORMAT_CASE(1)
        IB_FORMAT_CASE(2)
        IB_FORMAT_CASE(3)
        IB_FORMAT_CASE(4)
        IB_FORMAT_CASE(5)
        IB_FORMAT_CASE(6)
#undef IB_FORMAT_CASE
        default:
            break;
    }
    ThrowInvalid();
}

}  // namespace IBDescriptor

// Writes a typed image into the memory that an untyped descriptor describes, in the
// descriptor's layout and colour space. The descriptor must already have the image's size; its
// own fields are never changed.
template <class T>
void CIB_CopyToBase(T* src, CIBImageBase* desc) {
    if (desc == nullptr) {
        IBDescriptor::ThrowInvalid();
    }
    IBDescriptor::Dispatch<T>(*desc, [&](auto format) {
        constexpr int F = decltype(format)::value;
        using V = typename IBDescriptor::ClassOf<F>::type;
        IBDescriptor::WithView<F>(*desc, [&](V* view) {
            if constexpr (std::is_same_v<V, T>) {
                CIB_CopyToSame<T>(src, view);
            } else {
                CIB_CopyTo<T, V>(src, view);
            }
        });
    });
}

// Reads the memory that an untyped descriptor describes into a typed image, which takes the
// descriptor's size. The descriptor's memory is only read.
template <class T>
void CIB_CopyFromBase(CIBImageBase* desc, T* dst) {
    if (desc == nullptr) {
        IBDescriptor::ThrowInvalid();
    }
    IBDescriptor::Dispatch<T>(*desc, [&](auto format) {
        constexpr int F = decltype(format)::value;
        using V = typename IBDescriptor::ClassOf<F>::type;
        IBDescriptor::WithView<F>(*desc, [&](V* view) {
            if constexpr (std::is_same_v<V, T>) {
                CIB_CopyToSame<T>(view, dst);
            } else {
                CIB_CopyTo<V, T>(view, dst);
            }
        });
    });
}

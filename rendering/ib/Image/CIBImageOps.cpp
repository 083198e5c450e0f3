// The copy members of the image classes: each hands the image to the one routine for its pair.
#include <type_traits>

#include "Image/CIBCopyBase.h"
#include "Image/CIBCopyMono.h"
#include "Image/CIBCopyTo.h"
#include "Image/CIBImageClasses.h"

namespace {

// Picks the routine at compile time from the two class types. The same-class test comes first, so
// grey to grey and YCC to YCC go to CIB_CopyToSame and not to the conversions.
template <class C, class D>
void CopyImage(C* src, D* dst) {
    if constexpr (std::is_same_v<C, D>) {
        CIB_CopyToSame<C>(src, dst);
    } else if constexpr (std::is_same_v<D, CIBImageY8>) {
        CIB_CopyToMono<C, D>(src, dst);
    } else if constexpr (std::is_same_v<D, CIBImageYCC24>) {
        CIB_CopyRGBToYCC<C, D>(src, dst);
    } else if constexpr (std::is_same_v<C, CIBImageYCC24>) {
        // A CopyFromYCC pair with another target stops the build here.
        static_assert(std::is_same_v<D, CIBImagesRAW8_0>);
        CIB_CopyYCCToRGB<C, D>(src, dst);
    } else {
        CIB_CopyTo<C, D>(src, dst);
    }
}

}  // namespace

// The copy members, one forwarder per pair of CIBImagePairs.h.
#define IB_DEFINE_COPY(op, C, D, P) IB_DEFINE_COPY_##op(C, D)
#define IB_DEFINE_COPY_TO(C, D) \
    void C::CopyTo(D* dst) {    \
        CopyImage(this, dst);   \
    }
// These names take no parameters, so the (C, D) that follows the pasted name goes on to
// IB_DEFINE_COPY_TO; the types then decide the routine in CopyImage.
#define IB_DEFINE_COPY_CopyTo IB_DEFINE_COPY_TO
#define IB_DEFINE_COPY_CopyToMono IB_DEFINE_COPY_TO
#define IB_DEFINE_COPY_CopyToYCC IB_DEFINE_COPY_TO
#define IB_DEFINE_COPY_CopyFromYCC IB_DEFINE_COPY_TO
// Both members work on the untyped descriptor, so the pair's target D does not appear.
#define IB_DEFINE_COPY_CopyBase(C, D)     \
    void C::CopyTo(CIBImageBase* dst) {   \
        CIB_CopyToBase<C>(this, dst);     \
    }                                     \
    void C::CopyFrom(CIBImageBase* src) { \
        CIB_CopyFromBase<C>(src, this);   \
    }
// The lists also hold the resize and rotation pairs; expanding them to nothing leaves just the
// copy members when the whole list is walked.
#define IB_DEFINE_COPY_ResizeNN(C, D)
#define IB_DEFINE_COPY_ResizeNNMono(C, D)
#define IB_DEFINE_COPY_ResizeAve(C, D)
#define IB_DEFINE_COPY_ResizeNNShortFix(C, D)
#define IB_DEFINE_COPY_ResizeAveShortFix(C, D)
#define IB_DEFINE_COPY_ResizeNNFrom(C, D)
#define IB_DEFINE_COPY_Rotation(C, D)

IB_IMAGE_PAIRS(IB_DEFINE_COPY, )

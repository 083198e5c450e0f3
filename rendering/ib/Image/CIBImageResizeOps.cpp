// The resize, rotation and summed-area members of the image classes: each hands the image to
// the one routine for its pair of classes.
#include "Image/CIBImageClasses.h"
#include "Image/IntegralImage.h"
#include "Image/ResizeAve.h"
#include "Image/ResizeNN.h"
#include "Image/RotateImage.h"

// The resize and rotation members, one forwarder per pair of CIBImagePairs.h.
#define IB_DEFINE_RESIZE(op, C, D, P) IB_DEFINE_RESIZE_##op(C, D)
// The op token of a pair is pasted onto IB_DEFINE_RESIZE_, so an op in the pair list without a
// macro of that name here breaks the build. P is dropped.
#define IB_DEFINE_RESIZE_ResizeNN(C, D)                             \
    void C::ResizeNN(D* dst, int width, int height) {               \
        CIB_ResizeNNBitmapMainFast<C, D>(this, dst, width, height); \
    }
// Defines an overload of ResizeNN too, told apart by the type of dst alone; listing the same C and
// D under both ops would define one member twice.
#define IB_DEFINE_RESIZE_ResizeNNMono(C, D)                             \
    void C::ResizeNN(D* dst, int width, int height) {                   \
        CIB_ResizeNNBitmapMainFastMono<C, D>(this, dst, width, height); \
    }
#define IB_DEFINE_RESIZE_ResizeAve(C, D)                     \
    void C::ResizeAve(D* dst, int width, int height) {       \
        CIB_ResizeAveBitmap<C, D>(this, dst, width, height); \
    }
// w and h start unset, so CIB_ShortFixSize must fill them from this image's own size and n before
// the resize reads them.
#define IB_DEFINE_RESIZE_ResizeNNShortFix(C, D)               \
    void C::ResizeNNShortFix(D* dst, int n) {                 \
        int w, h;                                             \
        CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h); \
        CIB_ResizeNNBitmapMainFast<C, D>(this, dst, w, h);    \
    }
#define IB_DEFINE_RESIZE_ResizeAveShortFix(C, D)              \
    void C::ResizeAveShortFix(D* dst, int n) {                \
        int w, h;                                             \
        CIB_ShortFixSize(GetWidth(), GetHeight(), n, &w, &h); \
        CIB_ResizeAveBitmap<C, D>(this, dst, w, h);           \
    }
// The direction is reversed here: this image is the destination. The source comes as a base
// pointer, so D goes unused.
#define IB_DEFINE_RESIZE_ResizeNNFrom(C, D)                              \
    void C::ResizeNNFrom(CIBImageBase* src, int width, int height) {     \
        CIB_ResizeNNBitmapMainFastFromBase<C>(src, this, width, height); \
    }
#define IB_DEFINE_RESIZE_Rotation(C, D)           \
    void C::Rotation(D* dst, double angle) {      \
        CIB_RotateImageMain<C>(this, dst, angle); \
    }
// These ops expand to nothing, which lets the shared pair list be walked here without defining the
// copy members.
#define IB_DEFINE_RESIZE_CopyTo(C, D)
#define IB_DEFINE_RESIZE_CopyToMono(C, D)
#define IB_DEFINE_RESIZE_CopyToYCC(C, D)
#define IB_DEFINE_RESIZE_CopyFromYCC(C, D)
#define IB_DEFINE_RESIZE_CopyBase(C, D)

// Each member defined by this expansion needs a matching declaration in its class.
IB_IMAGE_PAIRS(IB_DEFINE_RESIZE, )

void CIBImageY8::MakeIntegralImage(CIBMatrixY32* sums) {
    CreateIntegralImage<CIBImageY8, CIBMatrixY32>(this, sums);
}

void CIBImageY8::MakeIntegralImage(CIBMatrixY32* sums, CIBMatrixY64* squares) {
    // Squares outgrow 32 bits quickly: at a sample value of 255, 66,052 pixels already exceed
    // 2^32.
    CreateIntegralImage<CIBImageY8, CIBMatrixY32, CIBMatrixY64>(this, sums, squares);
}

void CIBImageFloat::MakeIntegralImage(CIBMatrixFloat* sums) {
    CreateIntegralImage<CIBImageFloat, CIBMatrixFloat>(this, sums);
}

// Both tables have the same type, so swapped arguments would compile unnoticed; sums come first.
void CIBImageFloat::MakeIntegralImage(CIBMatrixFloat* sums, CIBMatrixFloat* squares) {
    CreateIntegralImage<CIBImageFloat, CIBMatrixFloat, CIBMatrixFloat>(this, sums, squares);
}

void CIBImageDouble::MakeIntegralImage(CIBMatrixDouble* sums) {
    CreateIntegralImage<CIBImageDouble, CIBMatrixDouble>(this, sums);
}

void CIBImageDouble::MakeIntegralImage(CIBMatrixDouble* sums, CIBMatrixDouble* squares) {
    CreateIntegralImage<CIBImageDouble, CIBMatrixDouble, CIBMatrixDouble>(this, sums, squares);
}

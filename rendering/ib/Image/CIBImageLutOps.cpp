// The table members of the image classes: each hands the image to the one tetrahedral routine
// of its layout and table; without an area the whole image is processed.
#include "Image/CIBImageClasses.h"
#include "Image/CIBTetraIPLRGB.h"

#define IB_DEFINE_APPLY3DLUT(C, Layout, T)                             \
    void C::Apply3DLUT(C* dst, T* table) {                             \
        CIB_TetraIPLRGB<Layout, Layout, T>(this, dst, table, nullptr); \
    }                                                                  \
    void C::Apply3DLUT(C* dst, T* table, CIBRect* area) {              \
        CIB_TetraIPLRGB<Layout, Layout, T>(this, dst, table, area);    \
    }

IB_DEFINE_APPLY3DLUT(CIBImageRAW8_8, CIBImageRAW8_8_t, CIB3DRGB)
IB_DEFINE_APPLY3DLUT(CIBImageRAW8_8, CIBImageRAW8_8_t, CIB3DexsRGB)
IB_DEFINE_APPLY3DLUT(CIBImagesRAW8_8, CIBImageRAW8_8_t, CIB3DRGB)
IB_DEFINE_APPLY3DLUT(CIBImagesRAW8_8, CIBImageRAW8_8_t, CIB3DexsRGB)
IB_DEFINE_APPLY3DLUT(CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DRGB)
IB_DEFINE_APPLY3DLUT(CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DexsRGB)

#undef IB_DEFINE_APPLY3DLUT

void CIBImageYCC24::Apply3DLUT(CIBImageYCC24* dst, CIB3DRGB* table, CIBRect* area) {
    CIB_TetraIPLRGB<CIBImageYCC24, CIBImageYCC24, CIB3DRGB>(this, dst, table, area);
}

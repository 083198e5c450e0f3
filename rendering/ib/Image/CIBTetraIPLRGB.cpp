// Tetrahedral interpolation through 3D tables for the image classes.
#include "Image/CIBTetraIPLRGB.h"

// The pairs the image classes apply tables with. The two 8.8 classes share one layout, so
// both apply through the instances of that layout.
template void CIB_TetraIPLRGB<CIBImageRAW8_8_t, CIBImageRAW8_8_t, CIB3DRGB>(CIBImageRAW8_8_t*,
                                                                            CIBImageRAW8_8_t*,
                                                                            CIB3DRGB*, CIBRect*);
template void CIB_TetraIPLRGB<CIBImageRAW8_8_t, CIBImageRAW8_8_t, CIB3DexsRGB>(
    CIBImageRAW8_8_t*, CIBImageRAW8_8_t*, CIB3DexsRGB*, CIBRect*);
template void CIB_TetraIPLRGB<CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DexsRGB>(CIBImageEXSRGB48*,
                                                                               CIBImageEXSRGB48*,
                                                                               CIB3DexsRGB*,
                                                                               CIBRect*);
template void CIB_TetraIPLRGB<CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DRGB>(CIBImageEXSRGB48*,
                                                                            CIBImageEXSRGB48*,
                                                                            CIB3DRGB*, CIBRect*);
template void CIB_TetraIPLRGB<CIBImageYCC24, CIBImageYCC24, CIB3DRGB>(CIBImageYCC24*,
                                                                      CIBImageYCC24*, CIB3DRGB*,
                                                                      CIBRect*);

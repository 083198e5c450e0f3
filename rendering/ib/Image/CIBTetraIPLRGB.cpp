#include "Image/CIBTetraIPLRGB.h"

// The pairs the image classes apply tables with. The 8.8 instances serve both 8.8 classes:
// the fixed-space one goes through the instance of the other by its shared layout.
template void CIB_TetraIPLRGB<CIBImageRAW8_8, CIBImageRAW8_8, CIB3DRGB>(CIBImageRAW8_8*,
                                                                        CIBImageRAW8_8*, CIB3DRGB*,
                                                                        CIBRect*);
template void CIB_TetraIPLRGB<CIBImagesRAW8_8, CIBImagesRAW8_8, CIB3DexsRGB>(CIBImagesRAW8_8*,
                                                                             CIBImagesRAW8_8*,
                                                                             CIB3DexsRGB*,
                                                                             CIBRect*);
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

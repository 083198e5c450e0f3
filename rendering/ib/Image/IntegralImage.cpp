// Summed-area tables of images.
#include "Image/IntegralImage.h"

// Instantiates the summed-area table builders here once, for the source and table types that the
// header declares extern; a new combination needs both lines.
template void CreateIntegralImage<CIBImageY8, CIBMatrixY32>(CIBImageY8*, CIBMatrixY32*);
// Squares need the 64-bit table: at 255 each adds 65025, so 66052 such pixels already pass 32
// bits.
template void CreateIntegralImage<CIBImageY8, CIBMatrixY32, CIBMatrixY64>(CIBImageY8*,
                                                                          CIBMatrixY32*,
                                                                          CIBMatrixY64*);
template void CreateIntegralImage<CIBImageFloat, CIBMatrixFloat>(CIBImageFloat*, CIBMatrixFloat*);
// Sums and squares accumulate in the tables' own sample types, so rounding grows with the image.
template void CreateIntegralImage<CIBImageFloat, CIBMatrixFloat, CIBMatrixFloat>(CIBImageFloat*,
                                                                                 CIBMatrixFloat*,
                                                                                 CIBMatrixFloat*);
template void CreateIntegralImage<CIBImageDouble, CIBMatrixDouble>(CIBImageDouble*,
                                                                   CIBMatrixDouble*);
template void CreateIntegralImage<CIBImageDouble, CIBMatrixDouble, CIBMatrixDouble>(
    CIBImageDouble*, CIBMatrixDouble*, CIBMatrixDouble*);

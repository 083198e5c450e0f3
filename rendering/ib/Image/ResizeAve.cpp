// Box-average reduction.
#include "Image/ResizeAve.h"

// Compiles the listed layout pairs once, matching the header's extern declarations.
#define IB_INSTANTIATE_RESIZEAVE(S, D) template void CIB_ResizeAveBitmap<S, D>(S*, D*, int, int);
IB_RESIZEAVE_INSTANCES(IB_INSTANTIATE_RESIZEAVE)

// Pixel-layout conversion: one template over the layout traits of two image classes.
#include "Image/CIBCopyTo.h"

#define IB_INSTANTIATE_COPYTO(S, D) template void CIB_CopyTo<S, D>(S*, D*);
IB_COPYTO_INSTANCES(IB_INSTANTIATE_COPYTO)
#undef IB_INSTANTIATE_COPYTO

// The table above holds every pair the engine names: 74 of them.
#define IB_COUNT_COPYTO(S, D) +1
static_assert(0 IB_COPYTO_INSTANCES(IB_COUNT_COPYTO) == 74);
#undef IB_COUNT_COPYTO

// The C shell of the library: each export copies its arguments, calls one controller operation
// and hands the answer back as a malloc'ed block.
#include "PLSDKRendering.h"

#include <cstdlib>

extern "C" {

PLSDK_EXPORT void freeReturnValue(void* value) { std::free(value); }

}  // extern "C"

// Every text the library hands out is a malloc'ed block that the host gives back here.
#include <cstdlib>

#include "UBODataManager.h"

extern "C" UBO_EXPORT void freeReturnValue(char* value) {
    std::free(value);
}

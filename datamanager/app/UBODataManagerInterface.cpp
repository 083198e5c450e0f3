#define UBO_DATAMANAGER_BUILDING 1
#include "UBODataManager.h"

#include <cstdlib>

extern "C" void freeReturnValue(char* value) { std::free(value); }

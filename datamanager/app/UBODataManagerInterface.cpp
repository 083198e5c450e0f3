// The C shell of libubodatamanager.so. The exported functions that exist so far (freeReturnValue,
// createErrorJson and the log functions) live in the static core, so that white-box tests reach
// them too; the core is linked whole into the library.
#define UBO_DATAMANAGER_BUILDING 1
#include "UBODataManager.h"

// Whether the engine's pixel loops take their AVX2 variants.
#include "IBVectorPaths.h"

#include <cstdlib>
#include <cstring>

// Gives a fixed false under the build definition; otherwise the first call checks the environment,
// then the processor, and a function-local static keeps that answer.
bool IB_UseVectorPaths() {
#if defined(IB_PLAIN_PATHS_ONLY)
    return false;
#else
    static const bool use = [] {
        const char* plain = std::getenv("PLSDK_PLAIN_PATHS");
        if (plain != nullptr && *plain != '\0' && std::strcmp(plain, "0") != 0) return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return use;
#endif
}

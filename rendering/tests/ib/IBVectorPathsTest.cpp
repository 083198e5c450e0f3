// Tests of IBVectorPaths: whether the engine's pixel loops take their AVX2 variants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "IBVectorPaths.h"

namespace {

// The engine takes its AVX2 loops on a processor that has them, unless the build or the
// environment (PLSDK_PLAIN_PATHS, anything but "" or "0") forces the plain ones. The
// environment is read once: what the process started with holds for its whole life.
TEST(IBVectorPaths, TheProcessorAndTheStartingEnvironmentDecide) {
    const char* value = std::getenv("PLSDK_PLAIN_PATHS");
    const std::optional<std::string> before =
        value ? std::optional<std::string>(value) : std::nullopt;
    const bool forced = before && !before->empty() && *before != "0";
    bool expected = !forced && __builtin_cpu_supports("avx2");
#if defined(IB_PLAIN_PATHS_ONLY)
    expected = false;
#endif
    EXPECT_EQ(IB_UseVectorPaths(), expected);

    setenv("PLSDK_PLAIN_PATHS", forced ? "0" : "1", 1);
    EXPECT_EQ(IB_UseVectorPaths(), expected);
    if (before) {
        setenv("PLSDK_PLAIN_PATHS", before->c_str(), 1);
    } else {
        unsetenv("PLSDK_PLAIN_PATHS");
    }
}

}  // namespace

// "getFontList" through the built library, as a host calls it, beside fontconfig's own list of
// the same properties of the machine's fonts, the floor of any font list.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchRatio.h"

namespace {

using ExecuteFunction = char* (*)(const char*, const char*);
using FreeFunction = void (*)(char*);
using InitializeFunction = char* (*)(const char*);

// main fills both pointers from dlsym and returns early if either is null, so the benchmark can
// call them unchecked.
ExecuteFunction g_Execute = nullptr;
FreeFunction g_Free = nullptr;

// Each iteration times the whole exchange: the call, one copy of the reply into a string and the
// release. The size is taken before the release because the buffer can't be read afterwards.
void BM_Ours_GetFontList(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        char* reply = g_Execute("getFontList", "");
        bytes = std::string(reply).size();
        g_Free(reply);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Reference_FcFontList(benchmark::State& state) {
    int fonts = 0;
    for (auto _ : state) {
        FcPattern* pattern = FcPatternCreate();
        // The closing nullptr ends the variadic property list; without it fontconfig would read
        // past the last argument. The pattern made above is empty, so it matches every font of the
        // current configuration, which the null first argument of FcFontList selects.
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG,
                                                FC_FULLNAME, FC_FULLNAMELANG, FC_POSTSCRIPT_NAME,
                                                FC_WEIGHT, FC_WIDTH, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        fonts = set != nullptr ? set->nfont : 0;
        benchmark::DoNotOptimize(set);
        FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    state.counters["fonts"] = fonts;
}

// Both sides are measured by wall clock for at least two seconds, so their ratio compares like
// with like.
BENCHMARK(BM_Ours_GetFontList)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Reference_FcFontList)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the six X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/bench-dm-catalogue-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string root = pattern;
    // The folders are redirected before dlopen, so the library can't see the user's own values
    // even while it loads.
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and not inside a
    // timed call.
    void* library = dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", UBO_DM_SO, dlerror());
        return 1;
    }
    auto initialize = reinterpret_cast<InitializeFunction>(dlsym(library, "initialize"));
    g_Execute = reinterpret_cast<ExecuteFunction>(dlsym(library, "execute"));
    g_Free = reinterpret_cast<FreeFunction>(dlsym(library, "freeReturnValue"));
    if (initialize == nullptr || g_Execute == nullptr || g_Free == nullptr) return 1;
    g_Free(initialize(R"({"applicationName":"BenchCatalogue"})"));
    // Both sides start from a loaded font configuration.
    FcInit();
    // One untimed call, so that the cost of a first request stays out of the measurement.
    g_Free(g_Execute("getFontList", ""));
    const int result = RunWithRatios(
        argc, argv, {{"getfontlist", "BM_Ours_GetFontList", "BM_Reference_FcFontList"}});
    std::filesystem::remove_all(root);
    return result;
}

// A small host of the rendering library: loads the shared library with dlopen, as the desktop
// application does, initialises it under a temporary base folder and prints its replies.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using InitSdkFn = int (*)(const char*);
using NoArgTextFn = char* (*)();
using FreeFn = void (*)(void*);

template <typename Fn>
Fn Resolve(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s path/to/libplsdkrendering.so [photo]\n", argv[0]);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto initSdk = Resolve<InitSdkFn>(lib, "initSdk");
    auto freeReturnValue = Resolve<FreeFn>(lib, "freeReturnValue");
    if (!initSdk || !freeReturnValue) {
        std::fprintf(stderr, "the library lacks initSdk or freeReturnValue\n");
        return 1;
    }

    std::error_code ec;
    std::filesystem::path base =
        std::filesystem::temp_directory_path(ec) / ("plsdk-sample-" + std::to_string(getpid()));
    std::string config = "{\"basePath\":" + JsonQuote(base.string()) +
                         ",\"tavoLogger\":{\"logLevel\":3,\"logChannels\":2}}";
    int ok = initSdk(config.c_str());
    std::printf("initSdk(%s) -> %d\n", config.c_str(), ok);
    if (!ok) return 1;

    if (auto getVersion = Resolve<NoArgTextFn>(lib, "getVersion")) {
        char* reply = getVersion();
        std::printf("getVersion -> %s\n", reply ? reply : "(null)");
        freeReturnValue(reply);
    }
    if (argc > 2) std::printf("photo: %s\n", argv[2]);
    std::printf("base folder: %s\n", base.c_str());
    return 0;
}

// A small host of the rendering library: loads the shared library with dlopen, as the desktop
// application does, imports one photo, switches on the automatic photo fix and a sepia toning,
// writes the preview and the full-size image and prints where the preview, the final BMP and the
// thumbnail are. A PNG photo, which the library imports without correction, gets its working PNG
// and thumbnail printed instead. Every file it names is still there when it exits.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>

namespace {

using InitSdkFn = int (*)(const char*);
using TextFn = char* (*)(const char*);
using FreeFn = void (*)(void*);

class Library {
public:
    explicit Library(void* handle) : m_Handle(handle) {
        m_Free = reinterpret_cast<FreeFn>(dlsym(m_Handle, "freeReturnValue"));
    }
    bool Ready() const { return m_Free != nullptr; }

    // Calls a text export; the reply is released here.
    std::string Call(const char* name, const std::string& argument) const {
        auto fn = reinterpret_cast<TextFn>(dlsym(m_Handle, name));
        if (!fn) return R"({"result":"false","code":-1,"message":"missing export"})";
        char* block = fn(argument.c_str());
        std::string reply = block ? block : "";
        m_Free(block);
        return reply;
    }

private:
    void* m_Handle;
    FreeFn m_Free = nullptr;
};

nlohmann::json Parse(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false);
}

// Prints a failed reply's code and message; true when the reply is a success.
bool Check(const char* call, const nlohmann::json& reply) {
    const bool failed = reply.is_discarded() || !reply.is_object() ||
                        (reply.contains("result") && reply["result"] == "false");
    if (failed) {
        std::fprintf(
            stderr, "%s failed: code %s, message %s\n", call,
            reply.is_object() && reply.contains("code") ? reply["code"].dump().c_str() : "none",
            reply.is_object() && reply.contains("message") ? reply["message"].dump().c_str()
                                                           : reply.dump().c_str());
    }
    return !failed;
}

bool WriteDataUrl(const std::string& dataUrl, const std::filesystem::path& path) {
    static const std::string prefix = "data:image/jpeg;base64,";
    if (dataUrl.compare(0, prefix.size(), prefix) != 0) return false;
    std::string bytes;
    int value = 0;
    int bits = 0;
    for (char c : dataUrl.substr(prefix.size())) {
        int digit = -1;
        if (c >= 'A' && c <= 'Z') digit = c - 'A';
        if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
        if (c >= '0' && c <= '9') digit = c - '0' + 52;
        if (c == '+') digit = 62;
        if (c == '/') digit = 63;
        if (digit < 0) continue;
        value = (value << 6) | digit;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Prints "<label>: <path>" for files that exist; false (and a message) for one that does not.
bool PrintPaths(std::initializer_list<std::pair<const char*, std::filesystem::path>> files) {
    for (const auto& [label, path] : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            std::fprintf(stderr, "the %s is missing: %s\n", label, path.c_str());
            return false;
        }
    }
    for (const auto& [label, path] : files) std::printf("%s: %s\n", label, path.c_str());
    return true;
}

}  // namespace

// The host makes no clean-up call before it exits: cleanUpGarbage starts a pass in the background
// that removes the files of photos the engine does not hold (an as-is import's thumbnail among
// them), so a file just named could be gone once the host has exited.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s path/to/libplsdkrendering.so photo\n", argv[0]);
        return 2;
    }
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto initSdk = reinterpret_cast<InitSdkFn>(dlsym(handle, "initSdk"));
    Library lib(handle);
    if (!initSdk || !lib.Ready()) {
        std::fprintf(stderr, "the library lacks initSdk or freeReturnValue\n");
        return 1;
    }

    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::temp_directory_path(ec) / ("plsdk-sample-" + std::to_string(getpid()));
    const nlohmann::json config = {{"basePath", base.string()},
                                   {"tavoLogger", {{"logLevel", 3}, {"logChannels", 2}}}};
    if (!initSdk(config.dump().c_str())) {
        std::fprintf(stderr, "initSdk failed\n");
        return 1;
    }

    // The library answers 2001 until its first folder clean-up has finished.
    const std::string request = nlohmann::json{
        {"url", std::filesystem::absolute(argv[2]).string()},
        {"shortSize", 256}}.dump();
    nlohmann::json created;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = Parse(lib.Call("createImage", request));
        if (!(created.is_object() && created.contains("code") && created["code"] == 2001)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!Check("createImage", created)) return 1;
    const std::string id = created["id"];
    std::printf("imported %s: %s x %s\n", id.c_str(), created["width"].dump().c_str(),
                created["height"].dump().c_str());

    // A PNG photo is imported as it is: its working copy and thumbnail are PNG files under
    // an "asis_" id, and the correction calls do not take it.
    if (id.rfind("asis_", 0) == 0) {
        std::printf("PNG photos are imported without correction\n");
        return PrintPaths({{"working image", base / "image" / (id + ".png")},
                           {"thumbnail", base / "svgs" / (id + ".png")}})
                   ? 0
                   : 1;
    }

    const nlohmann::json autoFix = {{"print-image-id", id},   {"processType", 1001},
                                    {"autoRedEyeFlag", true}, {"expWBFlag", true},
                                    {"crFlag", true},         {"sceneManualSetting", -1}};
    if (!Check("setAutoImageFixParam", Parse(lib.Call("setAutoImageFixParam", autoFix.dump()))))
        return 1;
    const nlohmann::json sepia = {{"print-image-id", id}, {"processType", 1001}, {"data", 0}};
    if (!Check("setSepiaTransParam", Parse(lib.Call("setSepiaTransParam", sepia.dump())))) return 1;

    const auto preview =
        Parse(lib.Call("imageProcessingExecNormal", nlohmann::json{{"print-image-id", id}}.dump()));
    if (!Check("imageProcessingExecNormal", preview)) return 1;
    const std::filesystem::path previewPath = base / "sample-preview.jpg";
    if (!WriteDataUrl(preview["path"], previewPath)) {
        std::fprintf(stderr, "cannot write %s\n", previewPath.c_str());
        return 1;
    }

    if (!Check("imageProcessingExecFinal", Parse(lib.Call("imageProcessingExecFinal", id))))
        return 1;

    return PrintPaths({{"preview", previewPath},
                       {"final BMP", base / "image" / (id + ".bmp")},
                       {"thumbnail", base / "svgs" / (id + ".jpg")}})
               ? 0
               : 1;
}

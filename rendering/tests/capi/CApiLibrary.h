// The built library loaded with dlopen, as a host loads it, with its exports resolved.
#pragma once

// Loads the built library with dlopen, as a host does, and resolves its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/TempFolder.h"

namespace plsdk_test {

using TextFn0 = char* (*)();
using TextFn1 = char* (*)(const char*);
using TextFn3 = char* (*)(const char*, const char*, const char*);
using IntFn1 = int (*)(const char*);
using IntFn3 = int (*)(const char*, const char*, const char*);
using ListFn = char** (*)(const char*, int*);
using FreeFn = void (*)(void*);
using VoidFn = void (*)();

// Each object loads a private copy of the library, so every test starts from the state of a
// freshly loaded library (no base folder, logger or initialisation of an earlier test) even when
// the tests of a program run in one process.
class CApiLibrary {
public:
    CApiLibrary() {
        static int loads = 0;
        const std::string copy = folder_ / ("plsdkrendering-" + std::to_string(++loads) + ".so");
        std::error_code ec;
        std::filesystem::copy_file(PLSDK_RENDERING_SO, copy, ec);
        if (ec) ADD_FAILURE() << "cannot copy the library: " << ec.message();
        handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) ADD_FAILURE() << dlerror();
    }
    ~CApiLibrary() = default;  // the library stays loaded: its clean-up threads may still run

    template <typename Fn>
    Fn Get(const char* name) const {
        void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
        if (!symbol) ADD_FAILURE() << "missing export " << name;
        return reinterpret_cast<Fn>(symbol);
    }

    // Calls a text export and answers its reply, releasing the block.
    std::string Take(char* block) const {
        std::string text = block ? block : "";
        Get<FreeFn>("freeReturnValue")(block);
        return text;
    }
    std::string Call0(const char* name) const { return Take(Get<TextFn0>(name)()); }
    std::string Call1(const char* name, const char* arg) const {
        return Take(Get<TextFn1>(name)(arg));
    }

private:
    TempFolder folder_;  // the copy's file may go while the library stays mapped
    void* handle_ = nullptr;
};

// A private base folder, and the working folder moved there, so calls that run before
// initSdk (which resolve paths against the working folder) stay inside the test.
class TempBase {
public:
    TempBase() {
        if (folder_.Path().empty()) ADD_FAILURE() << "mkdtemp failed";
        root_ = folder_.Path().empty() ? "/tmp" : folder_.Path();
        std::filesystem::current_path(root_);
    }
    std::filesystem::path Path(const std::string& sub = "") const { return root_ / sub; }
    std::string Config(const std::string& extra = "") const {
        nlohmann::json config = {{"basePath", (root_ / "base").string()},
                                 {"tavoLogger", {{"logChannels", 2}, {"logLevel", 1}}}};
        if (!extra.empty()) config.update(nlohmann::json::parse(extra));
        return config.dump();
    }

private:
    TempFolder folder_;
    std::filesystem::path root_;
};

}  // namespace plsdk_test

#pragma once

// A private folder for the files a fuzz target writes per input, made under $TMPDIR (memory-
// backed when run through scripts/run-fuzz.sh) and removed when the process exits.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& FuzzTempFolder() {
    static std::string folder;
    return folder;
}

inline void MakeFuzzTempFolder(const char* prefix) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        abort();
    }
    FuzzTempFolder() = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(FuzzTempFolder(), ignored);
    });
}

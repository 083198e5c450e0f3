// Scratch files of fuzz targets: one private folder per run, removed at exit.
#pragma once

// Scratch files of fuzz targets: one private folder per run, removed at exit.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        abort();
    }
    std::fclose(file);
}

// A new folder under $TMPDIR (or /tmp) named after the prefix, removed when the process ends.
inline const std::string& MakeScratchFolder(const char* prefix) {
    static std::string folder;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        abort();
    }
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

}  // namespace fuzz

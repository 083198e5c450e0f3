// What the tests of shrinking and tiling share: one base folder and the cancel flag.
#pragma once

// What the tests of shrinking and tiling share: one base folder for the whole program with the
// cancel flag configured (the flag's path is composed once per process), and ImageMagick as the
// independent reader of the files written.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "CApplicationContext.h"
#include "ImageFixtures.h"
#include "config/CConfig.h"

namespace shrinktest {

inline const std::string& BaseFolder() {
    static TempFolder base;
    return base.Path();
}

inline std::string ImageFolder() {
    return BaseFolder() + "/image";
}

inline std::string CancelFlag() {
    return BaseFolder() + "/cancel.flag";
}

// A clean "image" folder under the base folder, no cancel flag, and a folder of the test's
// own photos outside the base folder.
class ShrinkFolders : public ::testing::Test {
protected:
    void SetUp() override {
        pelor::sdk::rendering::CApplicationContext::GetInstance().setApplicationBasePath(
            BaseFolder());
        pelor::sdk::CConfig::GetInstance().SetConfig(
            "{\"printImageRendering\":{\"cancelRenderingFilePath\":\"cancel.flag\"}}");
        std::filesystem::remove_all(ImageFolder());
        std::filesystem::create_directories(ImageFolder());
        std::filesystem::remove(CancelFlag());
    }
    void TearDown() override { std::filesystem::remove(CancelFlag()); }

    void RaiseCancelFlag() { WriteBytes(CancelFlag(), ""); }

    TempFolder photos;
};

inline std::string Run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

inline bool HaveImageMagick() {
    return Run("identify -version 2>/dev/null").find("ImageMagick") != std::string::npos;
}

// The file as ImageMagick reads it: its size by identify and its pixels as R,G,B rows, top row
// first, by convert.
inline fixtures::Pixels MagickRead(const std::string& path) {
    const std::string size = Run("identify -format '%w %h' '" + path + "' 2>/dev/null");
    fixtures::Pixels p;
    unsigned long long w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%llu %llu", &w, &h) != 2) return p;
    const std::string bytes = Run("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
    p.width = w;
    p.height = h;
    p.data.assign(bytes.begin(), bytes.end());
    return p;
}

// The rectangle of an image.
inline fixtures::Pixels Crop(const fixtures::Pixels& image, uint64_t x, uint64_t y, uint64_t w,
                             uint64_t h) {
    fixtures::Pixels out{w, h, 3, std::vector<uint8_t>(w * h * 3)};
    for (uint64_t r = 0; r < h; ++r) {
        std::copy(image.Row(y + r) + x * 3, image.Row(y + r) + (x + w) * 3, out.Row(r));
    }
    return out;
}

}  // namespace shrinktest

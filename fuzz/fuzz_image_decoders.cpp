// Arbitrary bytes as a .jpg, a .png and a .heic photo through the whole image input: the
// decoder choice, the size, the raw working file, the platform's rectangles and PNG copies.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTempFolder.h"
#include "image/CPrintImage.h"
#include "image/CSystemImage.h"

using pelor::sdk::rendering::image::CPrintImage;
using pelor::sdk::rendering::image::CSystemImage;

namespace {

// Larger images are valid inputs but only slow the search down.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        abort();
    }
    std::fclose(file);
}

void Exercise(const std::string& path) {
    CPrintImage image;
    uint64_t width = 0, height = 0, fileSize = 0;
    if (image.GetImageSize(path, width, height, fileSize) != 0 || width * height > kMaxFuzzPixels) {
        return;
    }
    const std::string raw = FuzzTempFolder() + "/raw_orig.tmp";
    const uint64_t targetWidth = width > 48 ? 48 : width;
    const uint64_t targetHeight = height > 1100 ? 1100 : height;
    if (image.ShrinkImageToRaw(path, raw, targetWidth, targetHeight, (width & 1) != 0) == 0) {
        image.CreateThumbnailFileFromRaw(raw, targetWidth, targetHeight,
                                         FuzzTempFolder() + "/t.jpg", 16, 16, 3, 80);
    }
    CSystemImage system;
    std::vector<uint8_t> row(8 * 3);
    uint8_t* rows[1] = {row.data()};
    system.GetImageRect(path, width / 2, height / 2, 8, 1, rows);
    system.GetImageRect(path, 0, 0, 8, 1, rows);  // above the rows passed: decoded whole
    system.resizeToPNG(path, FuzzTempFolder() + "/copy.png", 20, 12);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzTempFolder("plsdk-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* extension : {".jpg", ".png", ".heic"}) {
        const std::string path = FuzzTempFolder() + "/input" + extension;
        WriteFile(path, data, size);
        Exercise(path);
        unlink(path.c_str());
    }
    return 0;
}

// Arbitrary bytes as a legacy image container, as a scrambled template JPEG (unscaled and
// scaled through the codec) and as the source of the template tile splitter (its PNG and its
// JPEG road).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "TemplateImageSecrets.h"
#include "core/image/ExtractPAJpeg.h"
#include "core/image/ExtractVux.h"
#include "core/image/GoxTemplateResizeSeparate.h"

using pelor::ubodatamanager::util::ExtractPAJpeg;
using pelor::ubodatamanager::util::ExtractVux;

namespace {

// Larger images are valid inputs but only slow the search down.
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

std::string g_Folder;

uint32_t BigEndian(const uint8_t* p, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// The largest size any frame header of the bytes claims (JPEG start-of-frame markers anywhere,
// and the PNG header), so that images too large to be quick are left out whatever the decoder
// takes as its header.
uint64_t LargestClaimedPixels(const uint8_t* data, size_t size) {
    uint64_t largest = 0;
    if (size >= 24 && data[0] == 0x89 && data[1] == 'P') {
        largest = uint64_t{BigEndian(data + 16, 4)} * BigEndian(data + 20, 4);
    }
    for (size_t i = 0; i + 9 <= size; ++i) {
        const uint8_t m = data[i + 1];
        if (data[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            const uint64_t pixels =
                uint64_t{BigEndian(data + i + 5, 2)} * BigEndian(data + i + 7, 2);
            largest = pixels > largest ? pixels : largest;
        }
    }
    return largest;
}

void AsContainer(const uint8_t* data, size_t size) {
    const std::string path = g_Folder + "/input.vux";
    fuzz::WriteFile(path, data, size);
    ExtractVux vux;
    vux.extract(path);
    if (vux.getLength() > 0) {
        vux.writeToFile(g_Folder + "/out." + vux.getExtension());
    }
    unlink(path.c_str());
}

void AsScrambledJpeg(const uint8_t* data, size_t size, bool small) {
    std::vector<uint8_t> scrambled(data, data + size);
    for (size_t n = 0; n < size; ++n) {
        const size_t k = n % 7;
        scrambled[n] ^= k < 6 ? pelor::ubodatamanager::util::secrets::kPAJpegKey[k] : 0;
    }
    const std::string path = g_Folder + "/input.pajpeg";
    fuzz::WriteFile(path, scrambled.data(), scrambled.size());
    ExtractPAJpeg extractor;
    std::vector<uint8_t> out;
    extractor.extractToBuffer(path, out);
    if (small) {
        extractor.setMaximumShortEdgeLength(size > 0 ? 1 + data[0] % 64 : 1);
        extractor.extractToBuffer(path, out);
        extractor.extractToFile(path, g_Folder + "/out.jpg");
    }
    unlink(path.c_str());
}

void AsSplitterSource(const uint8_t* data, size_t size) {
    const std::string path = g_Folder + "/input.img";
    fuzz::WriteFile(path, data, size);
    const int fitMode = size > 1 ? data[size - 1] % 6 : 0;
    const int side = size > 2 ? 1 + data[size - 2] % 48 : 16;
    const int overlap = size > 3 ? static_cast<int8_t>(data[size - 3]) % 8 : 0;
    std::string paths[4];
    gox_rect_path records[4];
    gox_rect_path* tiles[4];
    for (int i = 0; i < 4; ++i) {
        paths[i] = g_Folder + "/tile" + std::to_string(i) + ".png";
        records[i] = {0, 0, 0, 0, 0, 0, paths[i].c_str()};
        tiles[i] = &records[i];
    }
    int32_t width = 0, height = 0;
    std::string error;
    gox_template_resize_separate(path.c_str(), side, side + 3, 2, 2, fitMode, overlap, &width,
                                 &height, tiles, error);
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Folder = fuzz::MakeScratchFolder("ubo-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool small = LargestClaimedPixels(data, size) <= kMaxFuzzPixels;
    AsContainer(data, size);
    AsScrambledJpeg(data, size, small);
    if (small) {
        AsSplitterSource(data, size);
    }
    return 0;
}

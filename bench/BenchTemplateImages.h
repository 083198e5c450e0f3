// Template image files for the data manager's benchmarks: photo-like content, JPEG, scrambled form.
#pragma once

// Template image files for the data manager's benchmarks: photo-like RGB content, its JPEG and
// the scrambled form of template JPEGs.
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TemplateImageSecrets.h"

namespace bench_dm {

// Scrambles (equally: unscrambles) a whole file with the build's key.
inline std::vector<uint8_t> Scramble(std::vector<uint8_t> bytes) {
    for (size_t n = 0; n < bytes.size(); ++n) {
        const size_t k = n % 7;
        bytes[n] ^= k < 6 ? pelor::ubodatamanager::util::secrets::kPAJpegKey[k] : 0;
    }
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::abort();
    }
    std::fclose(f);
}

// Photo-like RGB content: smooth waves with a little noise; phase shifts the waves.
inline std::vector<uint8_t> SyntheticRgb(int width, int height, unsigned seed = 11, int phase = 0) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            const double base = 128 + 60 * std::sin((x + phase) / 97.0) * std::cos(y / 131.0);
            const int noise = static_cast<int>(rng() % 9) - 4;
            p[0] = static_cast<uint8_t>(
                std::clamp(base + 30 * std::sin((x + y) / 23.0) + noise, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(base + noise, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(255 - base + noise, 0.0, 255.0));
        }
    }
    return rgb;
}

// libjpeg-turbo at quality 90 with its defaults.
inline std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row[1] = {const_cast<uint8_t*>(rgb.data()) +
                           static_cast<size_t>(c.next_scanline) * width * 3};
        jpeg_write_scanlines(&c, row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

}  // namespace bench_dm

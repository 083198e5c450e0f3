// Small 8.8 images for the tone and dust tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "Image/CIBImageClasses.h"

// Small 8.8 images for the tone and dust tests.

inline void IBFillRandom(CIBImageRAW8_8& image, int w, int h, uint32_t seed, int maxValue = 65280) {
    image.SetColorSpace(CIBImageBase::CS_SRGB);
    image.Create(w, h);
    std::mt19937 rng(seed);
    // The default maximum of 65280 is level 255 in 8.8. A caller may go up to 65535 to get samples
    // above it; anything larger would wrap in the 16-bit cast.
    std::uniform_int_distribution<int> d(0, maxValue);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = image.RowPtr(y);
        for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<uint16_t>(d(rng));
    }
}

inline void IBFillUniform(CIBImageRAW8_8& image, int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    image.SetColorSpace(CIBImageBase::CS_SRGB);
    image.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint16_t* row = image.RowPtr(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
    }
}

// Copies 3 * width samples per row and leaves out any padding, so two images can be compared with
// == whatever their strides. An image of height 0 gives an empty vector.
inline std::vector<uint16_t> IBSamples(const CIBImageRAW8_8& image) {
    std::vector<uint16_t> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        out.insert(out.end(), row, row + 3 * image.GetWidth());
    }
    return out;
}

// Fixtures of the masked effect tests: varied working images, uniform masks, samples.
#pragma once

#include <cstdint>
#include <vector>

#include "IBTestPixels.h"
#include "Image/CIBImageClasses.h"

// Fixtures of the masked effect tests: a working image whose every pixel differs, uniform
// masks, and the samples of an image in raster order for exact comparisons.
namespace ib_mask_test {

// Pixel (x, y) holds a pattern that changes at every pixel; each channel stays below `limit`.
inline void Pattern(CIBImageRAW8_8& image, int w, int h, int limit = 65281) {
    image.SetColorSpace(CIBImageBase::CS_SRGB);
    image.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = (x * 7919 + y * 104729 + x * y * 31) % limit;
            SetPixel(image, x, y, {v, (v * 3 + 1000) % limit, (v * 11 + 7) % limit});
        }
    }
}

inline void Uniform(CIBImageY8& mask, int w, int h, int value) {
    mask.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) mask.RowPtr(y)[x] = static_cast<uint8_t>(value);
    }
}

template <class Image>
std::vector<int> Samples(const Image& image) {
    std::vector<int> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const auto* row = image.RowPtr(y);
        out.insert(out.end(), row, row + Image::kChannels * image.GetWidth());
    }
    return out;
}

}  // namespace ib_mask_test

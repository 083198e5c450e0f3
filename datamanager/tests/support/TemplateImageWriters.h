// Writers of the template image formats for tests: scrambled JPEG and legacy containers.
#pragma once

// Writers of the template image formats for tests: the scrambler of template JPEG files and the
// writer of legacy image containers (with the inverse of the build's substitution table), plus
// small PNG and JPEG encoders and decoders straight over libpng and libjpeg.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ubo_test {

using Bytes = std::vector<uint8_t>;

// Scrambles (equally: unscrambles) a whole file with the build's key.
Bytes scramblePAJpeg(const Bytes& plain);

// A container of at least 60 bytes: magic, payload offset and kind (big-endian), the payload at
// its offset with its first 16 bytes substituted. Header fields win where the payload overlaps
// them.
Bytes makeVuxContainer(uint16_t kind, uint32_t payloadOffset, const Bytes& payload);

// Reproducible random bytes.
Bytes randomBytes(size_t count, unsigned seed);

Bytes readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const Bytes& bytes);

// One pixel's samples for the encoders (count = components or channels of the colour type).
using PixelFunction = std::function<void(int x, int y, uint16_t* samples)>;

// libjpeg encoding: components 1 (grey), 3 (RGB) or 4 (CMYK, written with an Adobe marker).
Bytes encodeJpeg(int width, int height, int components, const PixelFunction& pixel,
                 int quality = 90, bool progressive = false);
struct JpegDecoded {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes samples;  // rows top first
};
// Plain libjpeg decode at a scale of 1/scaleDenominator (grey stays grey, colour as RGB);
// width 0 when it is no JPEG.
JpegDecoded decodeJpeg(const Bytes& jpeg, unsigned scaleDenominator = 1);

// libpng encoding of a colour type (PNG_COLOR_TYPE_*) and bit depth; a palette image takes
// sample 0 as the index into the palette; trns adds a tRNS chunk (palette alphas or one grey or
// RGB key colour, as the colour type allows).
struct PngPalette {
    std::vector<uint8_t> rgb;    // 3 bytes per entry
    std::vector<uint8_t> alpha;  // tRNS entries of a palette image
};
Bytes encodePng(int width, int height, int colorType, int bitDepth, const PixelFunction& pixel,
                const PngPalette* palette = nullptr, const uint16_t* trnsKey = nullptr);
struct RgbaImage {
    int width = 0;
    int height = 0;
    Bytes rgba;
};
// libpng's simplified reader as 8-bit RGBA; width 0 when it fails.
RgbaImage decodePngRgba(const std::string& path);

}  // namespace ubo_test

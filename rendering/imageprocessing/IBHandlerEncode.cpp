// The correction data sets' renders written out as BMP and JPEG files.
#include <cstdio>
#include <cstring>
#include <vector>

#include "imageprocessing/IBHandler.h"
#include "util/CAtomicFile.h"
#include "util/CTavoException.h"
#include "wrapper/codecs/PLJpegEncoder.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {

// Stores the lowest byte first whatever the byte order of the machine: 54 in 4 bytes becomes 36 00
// 00 00 in hex. bytes must not exceed 4, as shifting a 32-bit value by 32 or more is undefined.
void PutLE(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// 14 bytes of file header and 40 of info header.
constexpr uint32_t kBmpHeaderSize = 54;

// The 54-byte header of a bottom-up 24-bit BMP.
void setupBmpHeader(uint8_t (&header)[kBmpHeaderSize], uint32_t width, uint32_t height,
                    uint32_t imageSize) {
    // Fields not written below stay 0, among them the compression field, where 0 means
    // uncompressed.
    std::memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    // For a 5 x 2 image the padded row is 16 bytes, imageSize 32 and the file size 86. execBmpEnc
    // has checked that the sum fits 32 bits.
    PutLE(header + 2, kBmpHeaderSize + imageSize, 4);
    PutLE(header + 10, kBmpHeaderSize, 4);
    PutLE(header + 14, 40, 4);
    PutLE(header + 18, width, 4);
    // A positive height tells readers that the bottom row comes first.
    PutLE(header + 22, height, 4);
    PutLE(header + 26, 1, 2);
    PutLE(header + 28, 24, 2);
    PutLE(header + 34, imageSize, 4);
}

}  // namespace

bool execJpegEnc(const duma_imageinfo& image, const std::string& path, int subSampling,
                 int quality) {
    if (image.width == 0 || image.height == 0) {
        std::printf("Error: ImageSizeError !!! width=%d , height=%d", static_cast<int>(image.width),
                    static_cast<int>(image.height));
        return false;
    }
    // Also catches an unloaded photo, whose buffer is empty; the row pointers below would
    // otherwise reach outside it.
    if (image.pixels.size() < image.ByteCount()) return false;
    util::CAtomicFile output(path);
    if (!output.Open()) return false;
    OCWrapper::PLJpegEncoder jpeg;
    try {
        jpeg.Start(output.File(), image.width, image.height, subSampling, quality);
        // libjpeg only reads the rows; they are handed over in place, without a copy.
        auto* pixels = const_cast<uint8_t*>(image.pixels.data());
        std::vector<uint8_t*> rows(image.height);
        // Rows are found by stride and not by width, so padded rows would work as well.
        for (uint32_t y = 0; y < image.height; ++y) rows[y] = pixels + image.stride * y;
        jpeg.WriteRows(rows.data(), image.height);
        jpeg.Finish();
    } catch (const util::CTavoException&) {
        // Leaves without Commit, as does every other failure after Open.
        return false;
    }
    return output.Commit();
}

bool execBmpEnc(const duma_imageinfo& image, const std::string& path) {
    const uint64_t paddedRow = (static_cast<uint64_t>(image.width) * 3 + 3) / 4 * 4;
    // Rows must already be padded, because the body is written in one piece: width 5 with stride
    // 15 is refused, stride 16 accepted.
    if (image.width == 0 || image.stride != paddedRow) {
        std::puts("execBmpEnc param Error ");
        return false;
    }
    const uint64_t imageSize = paddedRow * image.height;
    // The header holds 32-bit sizes; a larger image would get a corrupt one.
    if (kBmpHeaderSize + imageSize > UINT32_MAX || image.width > INT32_MAX ||
        image.height > INT32_MAX || image.pixels.size() < image.ByteCount()) {
        std::puts("execBmpEnc param Error ");
        return false;
    }
    util::CAtomicFile output(path);
    if (!output.Open()) return false;
    uint8_t header[kBmpHeaderSize];
    setupBmpHeader(header, image.width, image.height, static_cast<uint32_t>(imageSize));
    if (std::fwrite(header, 1, sizeof header, output.File()) != sizeof header) return false;
    if (std::fwrite(image.pixels.data(), 1, imageSize, output.File()) != imageSize) return false;
    // Reached only after header and body were written in full.
    return output.Commit();
}

}  // namespace pelor::sdk::rendering::imageprocessing

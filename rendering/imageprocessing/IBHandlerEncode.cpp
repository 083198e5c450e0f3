#include <cstdio>
#include <cstring>
#include <vector>

#include "image/CJpegErrorManager.h"
#include "imageprocessing/IBHandler.h"
#include "util/CAtomicFile.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::imageprocessing {

namespace {

struct Compressor {
    Compressor() {
        info.err = error.Install();
        jpeg_create_compress(&info);
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    jpeg_compress_struct info{};
    image::CJpegErrorManager error{};
};

void LumaSampling(int setting, int& horizontal, int& vertical) {
    horizontal = 1;
    vertical = 1;
    if (setting == 2) horizontal = 2;
    if (setting == 3) horizontal = 2, vertical = 2;
    if (setting == 4) horizontal = 4;
}

void PutLE(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

constexpr uint32_t kBmpHeaderSize = 54;

// The 54-byte header of a bottom-up 24-bit BMP.
void setupBmpHeader(uint8_t (&header)[kBmpHeaderSize], uint32_t width, uint32_t height,
                    uint32_t imageSize) {
    std::memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    PutLE(header + 2, kBmpHeaderSize + imageSize, 4);
    PutLE(header + 10, kBmpHeaderSize, 4);
    PutLE(header + 14, 40, 4);
    PutLE(header + 18, width, 4);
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
    if (image.pixels.size() < image.ByteCount()) return false;
    util::CAtomicFile output(path);
    if (!output.Open()) return false;
    Compressor jpeg;
    try {
        jpeg_stdio_dest(&jpeg.info, output.File());
        jpeg.info.image_width = image.width;
        jpeg.info.image_height = image.height;
        jpeg.info.input_components = 3;
        jpeg.info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&jpeg.info);
        int horizontal = 1;
        int vertical = 1;
        LumaSampling(subSampling, horizontal, vertical);
        jpeg.info.comp_info[0].h_samp_factor = horizontal;
        jpeg.info.comp_info[0].v_samp_factor = vertical;
        for (int c = 1; c < 3; ++c) {
            jpeg.info.comp_info[c].h_samp_factor = 1;
            jpeg.info.comp_info[c].v_samp_factor = 1;
        }
        jpeg_set_quality(&jpeg.info, quality, TRUE);
        jpeg_start_compress(&jpeg.info, TRUE);
        // libjpeg only reads the rows; they are handed over in place, without a copy.
        auto* pixels = const_cast<uint8_t*>(image.pixels.data());
        std::vector<JSAMPROW> rows(image.height);
        for (uint32_t y = 0; y < image.height; ++y) rows[y] = pixels + image.stride * y;
        while (jpeg.info.next_scanline < jpeg.info.image_height) {
            const JDIMENSION at = jpeg.info.next_scanline;
            jpeg_write_scanlines(&jpeg.info, rows.data() + at, image.height - at);
        }
        jpeg_finish_compress(&jpeg.info);
    } catch (const util::CTavoException&) {
        return false;
    }
    return output.Commit();
}

bool execBmpEnc(const duma_imageinfo& image, const std::string& path) {
    if (image.width == 0 || image.stride == 0) {
        std::puts("execBmpEnc param Error ");
        return false;
    }
    const uint64_t paddedRow = (image.stride + 3) / 4 * 4;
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
    std::vector<uint8_t> row(paddedRow, 0xFF);
    for (uint64_t y = image.height; y-- > 0;) {
        const uint8_t* in = image.pixels.data() + image.stride * y;
        uint8_t* out = row.data();
        for (uint32_t x = 0; x < image.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        if (std::fwrite(row.data(), 1, paddedRow, output.File()) != paddedRow) return false;
    }
    return output.Commit();
}

}  // namespace pelor::sdk::rendering::imageprocessing

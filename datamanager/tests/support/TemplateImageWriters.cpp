// Writers of the template image formats for tests: scrambled JPEG and legacy containers.
#include "support/TemplateImageWriters.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "TemplateImageSecrets.h"

namespace ubo_test {

namespace secrets = pelor::ubodatamanager::util::secrets;

// Produces the input files of the image tests and reads results back, so that the code under test
// is not checked against itself. The scrambler XORs six bytes of each group of seven with the key
// and leaves the seventh alone; as XOR undoes itself, a second pass restores the file. The
// encoders ask a PixelFunction for each pixel, row by row from the top, and collect the whole file
// in memory. The decoders answer a result of width 0 for input they turn down.
Bytes scramblePAJpeg(const Bytes& plain) {
    Bytes out(plain.size());
    for (size_t n = 0; n < plain.size(); ++n) {
        const size_t k = n % 7;
        out[n] = plain[n] ^ (k < 6 ? secrets::kPAJpegKey[k] : 0);
    }
    return out;
}

Bytes makeVuxContainer(uint16_t kind, uint32_t payloadOffset, const Bytes& payload) {
    // The table turned round: a reader that looks up kVuxTable[stored byte] gets the payload byte
    // back. This needs a table that holds each byte value exactly once.
    uint8_t inverse[256];
    for (int i = 0; i < 256; ++i) {
        inverse[secrets::kVuxTable[i]] = static_cast<uint8_t>(i);
    }
    // The size covers the header as well as the payload: offset 60 with 100 bytes gives 160,
    // offset 20 with 10 bytes still gives 60. Gaps stay zero.
    Bytes out(std::max<size_t>(60, size_t{payloadOffset} + payload.size()), 0);
    for (size_t i = 0; i < payload.size(); ++i) {
        out[payloadOffset + i] = i < 16 ? inverse[payload[i]] : payload[i];
    }
    // The header is written after the payload, which is what lets it win where they overlap.
    // Offset 60 is stored as 00 00 00 3C in bytes 4 to 7.
    std::memcpy(out.data(), ".VUX", 4);
    out[4] = static_cast<uint8_t>(payloadOffset >> 24);
    out[5] = static_cast<uint8_t>(payloadOffset >> 16);
    out[6] = static_cast<uint8_t>(payloadOffset >> 8);
    out[7] = static_cast<uint8_t>(payloadOffset);
    out[44] = static_cast<uint8_t>(kind >> 8);
    out[45] = static_cast<uint8_t>(kind);
    return out;
}

Bytes randomBytes(size_t count, unsigned seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform;
    // each byte is the low 8 bits of one draw.
    std::mt19937 random(seed);
    Bytes out(count);
    for (auto& b : out) {
        b = static_cast<uint8_t>(random());
    }
    return out;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes encodeJpeg(int width, int height, int components, const PixelFunction& pixel, int quality,
                 bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a libjpeg error, so the calls below have no error
    // path.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and grows the memory itself; buffer and size are final
    // only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so it must be set before this call; quality and
    // progression change those defaults and must follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    uint16_t samples[4];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixel(x, y, samples);
            for (int k = 0; k < components; ++k) {
                // Only the low 8 bits of a sample are kept, so pixel functions give 0 to 255 here.
                row[static_cast<size_t>(x) * components + k] = static_cast<uint8_t>(samples[k]);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

JpegDecoded decodeJpeg(const Bytes& jpeg, unsigned scaleDenominator) {
    JpegDecoded out;
    // Tested before libjpeg sees the data, because its standard error handler would end the
    // process on input without the start marker.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return out;
    }
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = scaleDenominator;
    // The output size is known only from here on, as it includes the scale: 100 pixels at 1/8
    // become 13, rounded up.
    jpeg_start_decompress(&d);
    out.width = static_cast<int>(d.output_width);
    out.height = static_cast<int>(d.output_height);
    out.components = d.output_components;
    const size_t stride = static_cast<size_t>(out.width) * out.components;
    out.samples.resize(stride * out.height);
    // jpeg_read_scanlines moves output_scanline on, which both ends the loop and picks the next
    // row's place in samples.
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {out.samples.data() + stride * d.output_scanline};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the Bytes object that encodePng handed to png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Given because libpng would replace a null flush function with its own, which takes the io
// pointer for a FILE.
void flushNothing(png_structp) {}

// Samples per pixel as they lie in a row; a palette pixel is one sample, its index. The default
// covers RGBA.
int channelsOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

}  // namespace

Bytes encodePng(int width, int height, int colorType, int bitDepth, const PixelFunction& pixel,
                const PngPalette* palette, const uint16_t* trnsKey) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where the structures are released before the
    // throw.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encoding failed");
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    if (palette != nullptr) {
        // An incomplete last entry is dropped: 7 bytes give two colours.
        for (size_t i = 0; i + 2 < palette->rgb.size(); i += 3) {
            entries.push_back({palette->rgb[i], palette->rgb[i + 1], palette->rgb[i + 2]});
        }
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        // The alphas may be fewer than the colours; PNG treats the remaining entries as opaque.
        if (!palette->alpha.empty()) {
            png_set_tRNS(png, info, palette->alpha.data(), static_cast<int>(palette->alpha.size()),
                         nullptr);
        }
    }
    // All three values are read even for a grey key, so the array must hold three.
    if (trnsKey != nullptr) {
        png_color_16 key{};
        key.gray = trnsKey[0];
        key.red = trnsKey[0];
        key.green = trnsKey[1];
        key.blue = trnsKey[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const int channels = channelsOf(colorType);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<uint8_t> row(rowBytes);
    uint16_t samples[4];
    for (int y = 0; y < height; ++y) {
        // Samples below 8 bits are ORed into the row, so bits of the row before must be cleared.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            pixel(x, y, samples);
            for (int k = 0; k < channels; ++k) {
                const size_t sample = static_cast<size_t>(x) * channels + k;
                if (bitDepth == 16) {
                    // PNG stores 16-bit samples high byte first: 0x1234 becomes 12 34.
                    row[sample * 2] = static_cast<uint8_t>(samples[k] >> 8);
                    row[sample * 2 + 1] = static_cast<uint8_t>(samples[k]);
                } else if (bitDepth == 8) {
                    row[sample] = static_cast<uint8_t>(samples[k]);
                } else {
                    // Packs depths 1, 2 and 4 from the high bit down. At depth 2, sample 5 starts
                    // at bit 10: byte 1, shift 8 - 2 - 2 = 4. A sample must fit its depth or it
                    // would spill into its neighbours.
                    const size_t bit = sample * bitDepth;
                    const int shift = 8 - bitDepth - static_cast<int>(bit % 8);
                    row[bit / 8] |= static_cast<uint8_t>(samples[k] << shift);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

RgbaImage decodePngRgba(const std::string& path) {
    RgbaImage out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return out;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer from the format.
    image.format = PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return out;
    }
    // The size is filled in only after a full read, so a failure halfway still answers width 0.
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(pixels);
    return out;
}

}  // namespace ubo_test

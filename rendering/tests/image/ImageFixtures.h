// Small image files made by the tests (JPEG, PNG, HEIC, BMP) and a reference decoder.
#pragma once

// Small image files made by the tests: JPEG, PNG, HEIC and BMP writers, an Adobe RGB profile,
// a full reference decoder for JPEG, and the reference bilinear shrink over a whole image.

#include <libheif/heif.h>
#include <png.h>
#include <stdio.h>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

namespace fixtures {

// Turns pixel buffers in memory into encoded image files and back, so that a test knows the exact
// pixels behind a file. Pattern or Uniform fills a Pixels, a writer encodes it with the options
// given, and DecodeJpeg, ReadJpegInfo or ReadRaw reads a result back for comparison. Pixels is the
// form they share: rows from the top, channels interleaved, no padding between rows. The profile
// functions return ICC bytes that fit the icc field of JpegOptions or PngOptions. The functions
// keep no state between calls, so they can be used in any order.
struct Pixels {
    uint64_t width = 0;
    uint64_t height = 0;
    int channels = 3;
    // Must hold width * height * channels bytes, since Row checks nothing. A 400 pixel wide image
    // of 3 channels has row 2 at byte 2 * 400 * 3 = 2400.
    std::vector<uint8_t> data;
    uint8_t* Row(uint64_t y) { return data.data() + y * width * channels; }
    const uint8_t* Row(uint64_t y) const { return data.data() + y * width * channels; }
};

// A pattern that differs in every row and column, so that shifted rows show.
inline Pixels Pattern(uint64_t width, uint64_t height, int channels = 3) {
    Pixels p{width, height, channels, std::vector<uint8_t>(width * height * channels)};
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            uint8_t* q = p.Row(y) + x * channels;
            for (int c = 0; c < channels; ++c) {
                // Each channel has its own slopes, so swapped channels show as well, and the x * y
                // term keeps neighbouring rows from being mere shifts of each other. At x 10, y 4,
                // channel 1 the sum is 10 * 4 + 4 * 7 + 40 / 7 = 40 + 28 + 5 = 73; larger sums
                // wrap at 256.
                q[c] = static_cast<uint8_t>((x * (3 + c) + y * (5 + 2 * c) + (x * y) / 7) & 0xFF);
            }
        }
    }
    return p;
}

// The length of value sets the channel count: {200, 100, 50, 128} gives a four-channel image with
// 128 as its alpha.
inline Pixels Uniform(uint64_t width, uint64_t height, std::vector<uint8_t> value) {
    Pixels p{width, height, static_cast<int>(value.size()),
             std::vector<uint8_t>(width * height * value.size())};
    for (uint64_t i = 0; i < width * height; ++i) {
        std::memcpy(p.data.data() + i * value.size(), value.data(), value.size());
    }
    return p;
}

struct JpegOptions {
    // The sampling factors default to 1 x 1, full colour resolution. With h and v at 2, each
    // chrominance plane keeps half the width and half the height.
    JpegOptions(int h = 1, int v = 1, int q = 95, J_COLOR_SPACE space = JCS_RGB,
                std::vector<uint8_t> profile = {}, bool progression = false)
        : hSamp(h),
          vSamp(v),
          quality(q),
          inSpace(space),
          icc(std::move(profile)),
          progressive(progression) {}
    int hSamp, vSamp;  // luminance sampling
    int quality;
    J_COLOR_SPACE inSpace;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    std::vector<uint8_t> icc;
    bool progressive;
};

// pixels.channels must agree with o.inSpace: 3 for JCS_RGB, 1 for JCS_GRAYSCALE, 4 for JCS_CMYK.
// libjpeg takes the row length from the channel count and does not learn the size of the buffer.
inline void WriteJpeg(const std::string& path, const Pixels& pixels, const JpegOptions& o = {}) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = pixels.channels;
    info.in_color_space = o.inSpace;
    // Needs in_color_space to be set already, as it picks the file's colour space and components
    // from it. It also resets sampling, quality and scan layout, so the options are applied after
    // it.
    jpeg_set_defaults(&info);
    // RGB input is stored as luminance and two chrominance components, so component 0 carries the
    // chosen factors and the others stay at 1. Without these lines libjpeg's default of 2 x 2 for
    // luminance would subsample the colour in each RGB file.
    if (o.inSpace == JCS_RGB) {
        info.comp_info[0].h_samp_factor = o.hSamp;
        info.comp_info[0].v_samp_factor = o.vSamp;
        info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
        info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    }
    // TRUE keeps the quantisers within 255, the limit of baseline JPEG, at low qualities too.
    jpeg_set_quality(&info, o.quality, TRUE);
    if (o.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    if (!o.icc.empty()) {
        // The profile goes into marker segments, which libjpeg accepts only between
        // jpeg_start_compress and the first scanline.
        jpeg_write_icc_profile(&info, o.icc.data(), static_cast<unsigned>(o.icc.size()));
    }
    for (uint64_t y = 0; y < pixels.height; ++y) {
        // libjpeg's row type is not const, though the compressor only reads the samples.
        JSAMPROW row = const_cast<uint8_t*>(pixels.Row(y));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// The whole JPEG decoded as R,G,B by libjpeg with its defaults.
inline Pixels DecodeJpeg(const std::string& path, jpeg_decompress_struct* header = nullptr) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Copied before the output colour space is changed and decoding starts, so it shows the state
    // that jpeg_read_header left.
    if (header != nullptr) {
        *header = info;  // the fields the caller reads are plain values
    }
    // Must come after jpeg_read_header, which sets its own choice, and before the start. A grey
    // JPEG thus also comes out with three equal channels.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is known only once decompression has started. The 64-bit factor keeps the
    // product from wrapping in 32 bits.
    Pixels p{info.output_width, info.output_height, 3,
             std::vector<uint8_t>(uint64_t{info.output_width} * info.output_height * 3)};
    // output_scanline is advanced by jpeg_read_scanlines itself, so it serves both as the loop
    // counter and as the index of the row to fill.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = p.Row(info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return p;
}

// Facts from a JPEG header, as filled by ReadJpegInfo. Sampling entries beyond the file's
// components stay 0, and an empty quant entry means that the file had no table in that slot.
// colorSpace is the J_COLOR_SPACE of the stored data, not of a decode.
struct JpegInfo {
    uint64_t width = 0, height = 0;
    int components = 0;
    int h[3] = {}, v[3] = {};
    bool progressive = false;
    bool arithmetic = false;
    int colorSpace = 0;
    std::vector<int> quant[2];  // luminance and chrominance quantisers, natural order
};

inline JpegInfo ReadJpegInfo(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // Reading stops at the first scan, so no pixels are decoded; the tables seen below are those
    // defined before that point.
    jpeg_read_header(&info, TRUE);
    JpegInfo out;
    out.width = info.image_width;
    out.height = info.image_height;
    out.components = info.num_components;
    // h and v have room for three components. For a CMYK file the fourth is left out, while
    // components still says 4.
    for (int c = 0; c < info.num_components && c < 3; ++c) {
        out.h[c] = info.comp_info[c].h_samp_factor;
        out.v[c] = info.comp_info[c].v_samp_factor;
    }
    out.progressive = info.progressive_mode;
    out.arithmetic = info.arith_code;
    out.colorSpace = info.jpeg_color_space;
    for (int slot = 0; slot < 2; ++slot) {
        // libjpeg leaves the pointer null for a slot without a table, as a grey file may have for
        // slot 1.
        if (const JQUANT_TBL* table = info.quant_tbl_ptrs[slot])
            out.quant[slot].assign(table->quantval, table->quantval + DCTSIZE2);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return out;
}

// WritePng stores two bytes a sample for a bitDepth of 16 and one byte for other values, so 8 and
// 16 are the depths to use.
struct PngOptions {
    PngOptions(int depth = 8, bool interlace = false, std::vector<uint8_t> profile = {})
        : bitDepth(depth), interlaced(interlace), icc(std::move(profile)) {}
    int bitDepth;
    bool interlaced;
    std::vector<uint8_t> icc;
};

// Writes 8-bit pixels (channels 1 to 4); with bitDepth 16 each sample v becomes v * 257 + low,
// low taken from the pattern's low16 function.
inline void WritePng(const std::string& path, const Pixels& pixels, const PngOptions& o = {},
                     std::function<uint16_t(uint64_t, uint64_t, int)> sample16 = nullptr) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // Indexed by the channel count; entry 0 only fills the place so that 1 to 4 can be used
    // directly.
    const int types[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                          PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width),
                 static_cast<png_uint_32>(pixels.height), o.bitDepth, types[pixels.channels],
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The profile has to be set before png_write_info, which writes the chunks that stand ahead of
    // the image data.
    if (!o.icc.empty()) {
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, o.icc.data(),
                     static_cast<png_uint_32>(o.icc.size()));
    }
    png_write_info(png, info);
    const uint64_t samples = pixels.width * pixels.channels;
    // rows owns the encoded samples and pointers refers into it, so rows must outlive
    // png_write_image. All rows are prepared first because an interlaced image is written in
    // several passes over the whole picture.
    std::vector<std::vector<uint8_t>> rows(pixels.height);
    std::vector<png_bytep> pointers(pixels.height);
    for (uint64_t y = 0; y < pixels.height; ++y) {
        if (o.bitDepth == 16) {
            rows[y].resize(samples * 2);
            for (uint64_t i = 0; i < samples; ++i) {
                // A given sample16 supplies the whole 16-bit value, called with row, column and
                // channel in that order, and the 8-bit pixels are not read. Without it the byte is
                // repeated: 200 * 257 = 51400, which is 0xC8C8, and 255 becomes 65535.
                const uint16_t v = sample16
                                       ? sample16(y, i / pixels.channels, int(i % pixels.channels))
                                       : static_cast<uint16_t>(pixels.Row(y)[i] * 257);
                // PNG stores 16-bit samples with the high byte first.
                rows[y][2 * i] = static_cast<uint8_t>(v >> 8);
                rows[y][2 * i + 1] = static_cast<uint8_t>(v & 0xFF);
            }
        } else {
            rows[y].assign(pixels.Row(y), pixels.Row(y) + samples);
        }
        pointers[y] = rows[y].data();
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// HEIC through libheif's default HEVC encoder; false when none is built in.
inline bool WriteHeic(const std::string& path, const Pixels& pixels, int quality = 90,
                      int nclxPrimaries = 0) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok) {
        heif_context_free(context);
        return false;
    }
    heif_encoder_set_lossy_quality(encoder, quality);
    heif_image* image = nullptr;
    // Four channels are encoded as RGBA and all other counts as RGB, so pixels should have 3 or 4.
    const bool alpha = pixels.channels == 4;
    heif_image_create(static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                      heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, static_cast<int>(pixels.width),
                         static_cast<int>(pixels.height), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because libheif chooses the stride, which may be longer than the packed
    // row.
    for (uint64_t y = 0; y < pixels.height; ++y) {
        std::memcpy(plane + y * stride, pixels.Row(y), pixels.width * pixels.channels);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    heif_color_profile_nclx* nclx = nullptr;
    // With 0 no colour description is attached here. Otherwise the given primaries are joined to
    // the sRGB transfer curve, BT.601 coefficients and full range.
    if (nclxPrimaries != 0) {
        nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, static_cast<uint16_t>(nclxPrimaries));
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(image, nclx);
        // options holds only the pointer, so nclx must live until the encoding is over; it is
        // freed after that below.
        options->output_nclx_profile = nclx;
        options->macOS_compatibility_workaround_no_nclx_profile = 0;  // write the colr box
    }
    heif_image_handle* handle = nullptr;
    // The file is written only after a successful encode. A failure of either step also gives
    // false, so false does not always mean that the encoder is absent.
    const bool ok = heif_context_encode_image(context, image, encoder, options, &handle).code ==
                        heif_error_Ok &&
                    heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// A bottom-up 24-bit or 8-bit (grey palette) Windows bitmap; negative heightSign writes it
// top-down.
inline void WriteBmp(const std::string& path, const Pixels& pixels, int bits, bool topDown) {
    // Bitmap rows are padded to a multiple of 4 bytes. At 5 pixels and 24 bits: (120 + 31) / 32 *
    // 4 = 16, which is 15 bytes of colour and 1 of padding.
    const uint64_t stride = (pixels.width * bits + 31) / 32 * 4;
    const uint32_t paletteBytes = bits == 8 ? 1024 : 0;
    // The file header of 14 bytes and the info header of 40 come first, then for 8 bits a palette
    // of 256 entries of 4 bytes, so pixels start at 54 or 1078.
    const uint32_t offset = 54 + paletteBytes;
    // The zero fill supplies the row padding and the header fields that are not set below, among
    // them the compression field, where 0 means uncompressed.
    std::string out(offset + stride * pixels.height, '\0');
    // Bitmap header numbers are stored with the lowest byte first, written out by hand so that the
    // host's byte order does not matter.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(pixels.width));
    // The sign of the height tells the row order: top-down rows need a negative height, stored in
    // two's complement.
    put32(22, static_cast<uint32_t>(topDown ? -static_cast<int32_t>(pixels.height)
                                            : static_cast<int32_t>(pixels.height)));
    out[26] = 1;
    out[28] = static_cast<char>(bits);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        // The palette runs from white to black, so a reader that took the index for the grey value
        // would produce a negative. Sample 200 is stored as index 55, whose entry is 255 - 55 =
        // 200.
        out[54 + i * 4] = out[55 + i * 4] = out[56 + i * 4] = static_cast<char>(255 - i);
    }
    for (uint64_t y = 0; y < pixels.height; ++y) {
        // Bottom-up files begin with the last picture row: of 3 rows, row 0 is stored at position
        // 2.
        const uint64_t stored = topDown ? y : pixels.height - 1 - y;
        char* row = out.data() + offset + stored * stride;
        for (uint64_t x = 0; x < pixels.width; ++x) {
            const uint8_t* p = pixels.Row(y) + x * pixels.channels;
            if (bits == 24) {
                // Bitmap colours are stored as blue, green, red. The 24-bit form therefore needs
                // at least three channels, while the 8-bit form uses the first one only.
                row[x * 3] = static_cast<char>(p[2]);
                row[x * 3 + 1] = static_cast<char>(p[1]);
                row[x * 3 + 2] = static_cast<char>(p[0]);
            } else {
                row[x] = static_cast<char>(255 - p[0]);  // palette entry i is grey 255 - i
            }
        }
    }
    WriteBytes(path, out);
}

// An Adobe RGB (1998) profile: its primaries, D65 and gamma 563/256.
inline std::vector<uint8_t> AdobeRGBProfile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // Little CMS is asked twice: a null buffer makes it report the size, and the second call fills
    // a buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// Display P3: DCI-P3 primaries, D65 and the sRGB tone curve.
inline cmsHPROFILE NewDisplayP3Profile() {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Type 4 takes gamma, a, b, c, d: (a * x + b) ^ gamma from d upwards and c * x below. The two
    // branches meet at 0.04045, where both give about 0.00313.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

inline std::vector<uint8_t> DisplayP3Profile() {
    cmsHPROFILE profile = NewDisplayP3Profile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// One Display P3 colour in sRGB, by Little CMS.
inline std::vector<int> DisplayP3ToSRGB(std::vector<uint8_t> p3) {
    cmsHPROFILE source = NewDisplayP3Profile();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    uint8_t out[3];
    cmsDoTransform(transform, p3.data(), out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    return {out[0], out[1], out[2]};
}

// The sRGB profile that Little CMS builds in, as bytes that can be embedded in a file.
inline std::vector<uint8_t> SRGBProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The shrink of a whole image by the pipeline's mapping and bilinear value, computed without
// a ring: what every streamed shrink must reproduce byte for byte.
inline Pixels ReferenceShrink(const Pixels& src, uint64_t outWidth, uint64_t outHeight) {
    auto map = [](uint64_t i, uint64_t out, uint64_t in, uint64_t& low, double& pos) {
        // The quotient is formed first and then divided by; i * in / out could round differently
        // in the last bit and change a byte. For 5 rows shrunk to 2, row 1 maps to 1 / (2 / 5) =
        // 2.5, between rows 2 and 3.
        double y = static_cast<double>(i) / (static_cast<double>(out) / static_cast<double>(in));
        // A single row or column has no neighbour, and in - 2 would wrap round in unsigned
        // arithmetic.
        if (in < 2) {
            low = 0;
            pos = 0;
            return;
        }
        // low stops at in - 2 so that low + 1 is still inside the image. At equal sizes of 4,
        // index 3 gives position 3 and low 2, so the whole weight falls on row 3.
        y = std::min(y, static_cast<double>(in - 1));
        low = std::min(static_cast<uint64_t>(y), in - 2);
        pos = y;
    };
    // Samples are addressed in steps of three, so src must have exactly three channels too.
    Pixels out{outWidth, outHeight, 3, std::vector<uint8_t>(outWidth * outHeight * 3)};
    for (uint64_t i = 0; i < outHeight; ++i) {
        uint64_t t;
        double y;
        map(i, outHeight, src.height, t, y);
        const uint64_t b = src.height > 1 ? t + 1 : t;
        for (uint64_t j = 0; j < outWidth; ++j) {
            uint64_t u;
            double x;
            map(j, outWidth, src.width, u, x);
            const uint64_t r = src.width > 1 ? u + 1 : u;
            // The two weights on each axis add up to 1. With y 2.5 and x 1.25 the four neighbours
            // weigh 0.375, 0.125, 0.375 and 0.125.
            const double fy = y - t, fx = x - u, wy0 = (t + 1) - y, wx0 = (u + 1) - x;
            for (int k = 0; k < 3; ++k) {
                // The grouping is part of the result: floating-point sums depend on their order,
                // and the cast below cuts off the fraction, so 99.9999 gives 99 where 100 would
                // give 100.
                const double v =
                    ((src.Row(t)[u * 3 + k] * (wy0 * wx0) + src.Row(t)[r * 3 + k] * (wy0 * fx)) +
                     src.Row(b)[u * 3 + k] * (wx0 * fy)) +
                    src.Row(b)[r * 3 + k] * (fx * fy);
                out.Row(i)[j * 3 + k] = static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
            }
        }
    }
    return out;
}

// A raw file carries no header, so the caller must know its sides. A size other than width *
// height * 3 throws instead of giving shifted rows.
inline Pixels ReadRaw(const std::string& path, uint64_t width, uint64_t height) {
    const std::string bytes = ReadBytes(path);
    if (bytes.size() != width * height * 3) {
        throw std::runtime_error("raw file of " + std::to_string(bytes.size()) + " bytes");
    }
    return Pixels{width, height, 3, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// Only the samples are written; sides and channel count are lost, and ReadRaw can take back
// three-channel images only.
inline void WriteRaw(const std::string& path, const Pixels& pixels) {
    WriteBytes(path, std::string(pixels.data.begin(), pixels.data.end()));
}

// The names of the files in a folder.
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to be compared with a
    // literal list. Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fixtures

// The template image tools of the data manager beside their floors, on the same files in one
// run: the unscaled extraction of a 20 MB scrambled file beside an fread/fwrite copy of it; the
// scaled extraction of a 6000 x 4000 JPEG to a short edge of 1500 beside libjpeg-turbo
// decoding the plain file at the same scale and encoding it at quality 95; and the splitter
// (6000 x 4000 PNG fitted to 3000 x 2000 in mode 1, cut three by two) beside libpng decoding
// the source and encoding six 1000 x 1000 PNGs at the same zlib level.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "BenchTemplateImages.h"
#include "core/image/ExtractPAJpeg.h"
#include "core/image/GoxTemplateResizeSeparate.h"

using pelor::ubodatamanager::util::ExtractPAJpeg;

namespace {

// Sets the size of the picture behind the scaling and splitting pairs. Data creates the inputs
// once in a temporary folder, and the two benchmarks of a pair then start from the same bytes or
// the same picture. Outputs go into that folder too, overwritten on each pass, so deleting the
// folder at exit removes everything.
constexpr int kW = 6000;
constexpr int kH = 4000;
constexpr size_t kCopyBytes = 20u << 20;

using bench_dm::Scramble;
using bench_dm::WriteFile;

// libpng with its default settings (zlib level, filters), as the splitter writes its tiles.
void WritePngRgba(const std::string& path, const uint8_t* pixels, int width, int height,
                  size_t stride) {
    // Rows are found by stride and not by width, so the caller can pass a pointer into a larger
    // picture and write just a window of it. The stride is in bytes and may exceed width * 4.
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels + stride * y);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Owns the temporary folder and the inputs in it. The constructor encodes a 24-megapixel picture
// as both JPEG and PNG, which is slow and is therefore done once per process.
struct Files {
    std::string folder;
    std::string copySource, copyTarget, pajpeg, plainJpeg, jpegTarget, png;
    Files() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/ubo-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real folder name only after this call. That is why folder is assigned below and not
        // before.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        copySource = folder + "/copy.pajpeg";
        copyTarget = folder + "/copy.out";
        pajpeg = folder + "/photo.pajpeg";
        plainJpeg = folder + "/photo.jpg";
        jpegTarget = folder + "/scaled.jpg";
        png = folder + "/photo.png";

        std::vector<uint8_t> random(kCopyBytes);
        // The fixed seed gives the same bytes in every run. They form no JPEG, so the copy pair
        // depends on an unscaled extraction succeeding without decodable picture data.
        std::mt19937 rng(3);
        for (auto& b : random) {
            b = static_cast<uint8_t>(rng());
        }
        WriteFile(copySource, random);

        const std::vector<uint8_t> rgb = bench_dm::SyntheticRgb(kW, kH);
        // Encoded once and stored twice, plain and scrambled, so the extractor and libjpeg decode
        // identical JPEG data.
        const std::vector<uint8_t> jpeg = bench_dm::EncodeJpeg(rgb, kW, kH);
        WriteFile(plainJpeg, jpeg);
        WriteFile(pajpeg, Scramble(jpeg));

        std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
        // Widens three bytes per pixel to four with full opacity: pixel 2 moves from bytes 6 to 8
        // to bytes 8 to 10, and byte 11 becomes 255.
        for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) {
            rgba[i * 4] = rgb[i * 3];
            rgba[i * 4 + 1] = rgb[i * 3 + 1];
            rgba[i * 4 + 2] = rgb[i * 3 + 2];
            rgba[i * 4 + 3] = 255;
        }
        WritePngRgba(png, rgba.data(), kW, kH, static_cast<size_t>(kW) * 4);
    }
    ~Files() {
        std::error_code ignored;
        // The error_code overload reports failure through its argument, so a folder that cannot be
        // removed does not throw out of the destructor.
        std::filesystem::remove_all(folder, ignored);
    }
};

// The first call does all the preparation. main makes that call, so no benchmark pays for it.
Files& Data() {
    static Files files;
    return files;
}

void BM_PAJpegCopy_Ours(benchmark::State& state) {
    Files& d = Data();
    // No short edge limit is set, which selects the unscaled extraction. One extractor serves all
    // passes.
    ExtractPAJpeg extractor;
    for (auto _ : state) {
        if (!extractor.extractToFile(d.copySource, d.copyTarget)) {
            state.SkipWithError("extraction failed");
        }
    }
}

void BM_PAJpegCopy_Stdio(benchmark::State& state) {
    Files& d = Data();
    std::vector<uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        FILE* in = std::fopen(d.copySource.c_str(), "rb");
        FILE* out = std::fopen(d.copyTarget.c_str(), "wb");
        // fread returns 0 at the end of the file, which ends the loop, and the last block may be
        // shorter than the buffer. Passing n to fwrite keeps the copy at the exact source length.
        for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
            std::fwrite(buffer.data(), 1, n, out);
        }
        std::fclose(in);
        std::fclose(out);
    }
}

void BM_PAJpegScaled_Ours(benchmark::State& state) {
    Files& d = Data();
    ExtractPAJpeg extractor;
    // The source's short edge is 4000, so a limit of 1500 means a scale of 3/8 and a result of
    // 2250 x 1500.
    extractor.setMaximumShortEdgeLength(1500);
    for (auto _ : state) {
        if (!extractor.extractToFile(d.pajpeg, d.jpegTarget)) {
            state.SkipWithError("extraction failed");
        }
    }
}

void BM_PAJpegScaled_Libjpeg(benchmark::State& state) {
    Files& d = Data();
    for (auto _ : state) {
        FILE* in = std::fopen(d.plainJpeg.c_str(), "rb");
        FILE* out = std::fopen(d.jpegTarget.c_str(), "wb");
        jpeg_decompress_struct dec{};
        jpeg_compress_struct enc{};
        jpeg_error_mgr decErrors{}, encErrors{};
        // The error managers must be attached before the create calls, which keep this pointer
        // while clearing the rest of the struct and may already report through it.
        dec.err = jpeg_std_error(&decErrors);
        enc.err = jpeg_std_error(&encErrors);
        jpeg_create_decompress(&dec);
        jpeg_stdio_src(&dec, in);
        jpeg_read_header(&dec, TRUE);
        // Must come after jpeg_read_header, which resets the scale, and before
        // jpeg_start_decompress, which computes the output size from it. 1500/4000 is exactly 3/8,
        // a ratio libjpeg-turbo can apply while decoding.
        dec.scale_num = 1500;
        dec.scale_denom = kH;
        jpeg_start_decompress(&dec);
        jpeg_create_compress(&enc);
        jpeg_stdio_dest(&enc, out);
        // These values are known only once decompression has started. Taking them from the decoder
        // makes the encoder expect exactly the rows it will get, 2250 pixels wide.
        enc.image_width = dec.output_width;
        enc.image_height = dec.output_height;
        enc.input_components = dec.output_components;
        enc.in_color_space = dec.out_color_space;
        // Needs in_color_space set beforehand, because the defaults depend on it. It also sets a
        // default quality, so the call for 95 has to follow.
        jpeg_set_defaults(&enc);
        jpeg_set_quality(&enc, 95, TRUE);
        jpeg_start_compress(&enc, TRUE);
        std::vector<uint8_t> row(static_cast<size_t>(dec.output_width) * dec.output_components);
        JSAMPROW rows[1] = {row.data()};
        // Each row goes straight from decoder to encoder through one buffer of 2250 * 3 = 6750
        // bytes, so the full picture is never held in memory.
        while (dec.output_scanline < dec.output_height) {
            jpeg_read_scanlines(&dec, rows, 1);
            jpeg_write_scanlines(&enc, rows, 1);
        }
        // Writes out the buffered rest of the JPEG and its end marker, so it has to run before the
        // output file is closed.
        jpeg_finish_compress(&enc);
        jpeg_finish_decompress(&dec);
        jpeg_destroy_compress(&enc);
        jpeg_destroy_decompress(&dec);
        std::fclose(in);
        std::fclose(out);
    }
}

void BM_SplitPng_Ours(benchmark::State& state) {
    Files& d = Data();
    std::vector<std::string> paths;
    std::vector<gox_rect_path> records(6);
    std::vector<gox_rect_path*> tiles;
    // Fills paths completely before the next loop takes c_str() pointers. A push_back that
    // reallocates could move the strings and leave earlier pointers dangling.
    for (int i = 0; i < 6; ++i) {
        paths.push_back(d.folder + "/tile" + std::to_string(i) + ".png");
    }
    for (int i = 0; i < 6; ++i) {
        records[i].path = paths[i].c_str();
        // records has its final size from the start, so these addresses stay valid through all
        // passes.
        tiles.push_back(&records[i]);
    }
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        std::string error;
        // The tiles are 1000 x 1000 each, since 3000 / 3 and 2000 / 2 both give 1000, the size the
        // libpng side writes.
        if (gox_template_resize_separate(d.png.c_str(), 3000, 2000, 3, 2, 1, 0, &width, &height,
                                         tiles.data(), error) != GOX_SUCCESS) {
            state.SkipWithError(error.c_str());
        }
    }
}

void BM_SplitPng_Libpng(benchmark::State& state) {
    Files& d = Data();
    for (auto _ : state) {
        FILE* in = std::fopen(d.png.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, in);
        png_read_info(png, info);
        // The source was written as 8-bit RGBA, so a row takes 6000 * 4 = 24000 bytes and the
        // whole picture 96 million.
        const size_t stride = png_get_rowbytes(png, info);
        std::vector<uint8_t> pixels(stride * kH);
        std::vector<png_bytep> rows(kH);
        for (int y = 0; y < kH; ++y) {
            rows[y] = pixels.data() + stride * y;
        }
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        for (int i = 0; i < 6; ++i) {
            // Tiles run left to right, then down. For i = 4 the row is 1 and the column 1, so the
            // tile starts at 24000 * 1000 + 4000 = 24,004,000 bytes. The six windows cover the top
            // left 3000 x 2000 pixels of the source as they are, so this side does no resizing.
            const uint8_t* origin = pixels.data() + stride * ((i / 3) * 1000) + (i % 3) * 1000 * 4;
            WritePngRgba(d.folder + "/ref" + std::to_string(i) + ".png", origin, 1000, 1000,
                         stride);
        }
    }
}

BENCHMARK(BM_PAJpegCopy_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PAJpegCopy_Stdio)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PAJpegScaled_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PAJpegScaled_Libjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
// A pass decodes 24 megapixels and encodes six files, so the count is fixed at three and not left
// to the library to choose.
BENCHMARK(BM_SplitPng_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SplitPng_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    Data();
    return RunWithRatios(
        argc, argv,
        {{"pajpeg_copy_20mb", "BM_PAJpegCopy_Ours", "BM_PAJpegCopy_Stdio"},
         {"pajpeg_scaled_6000x4000", "BM_PAJpegScaled_Ours", "BM_PAJpegScaled_Libjpeg"},
         {"split_png_6000x4000", "BM_SplitPng_Ours", "BM_SplitPng_Libpng"}});
}

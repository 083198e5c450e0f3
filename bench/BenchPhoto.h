// The pipeline benchmarks' input: a 6000 x 4000 baseline JPEG made once from a test photo.
#pragma once

// The input of the pipeline benchmarks: a 6000 x 4000 baseline JPEG made once from a test photo
// (scaled up, its colour profile dropped so that it is plain sRGB), and a base folder for the
// library's files.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CApplicationContext.h"
#include "config/CConfig.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

namespace bench_photo {

constexpr int kW = 6000;
constexpr int kH = 4000;

inline const std::filesystem::path& Base() {
    static const std::filesystem::path base = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plsdk-bench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        std::filesystem::path path = made ? made : "/tmp";
        pelor::sdk::rendering::CApplicationContext::GetInstance().setApplicationBasePath(
            path.string());
        pelor::sdk::CConfig::GetInstance().SetConfig("{}");
        return path;
    }();
    return base;
}

// How a photo of another size is made from the test photo.
enum class Fill {
    // Scaled bilinearly: the same picture, ever smoother as it grows, so that its compressed
    // bits per pixel (and a decoder's time per pixel) fall with the size.
    Scaled,
    // Tiled at its own scale, every other tile mirrored so that no edge shows: the same detail,
    // and about the same bits per pixel, at every size.
    MirrorTiled,
};

// The test photo made to the given size and written as a baseline JPEG (quality 90, 4:2:0, no
// colour profile) into the file.
inline std::string MakeJpeg(const std::string& out, int width, int height,
                            Fill fill = Fill::Scaled) {
    {
        jpeg_decompress_struct in{};
        jpeg_error_mgr inError{};
        in.err = jpeg_std_error(&inError);
        jpeg_create_decompress(&in);
        FILE* source = std::fopen(PLSDK_TEST_PHOTO, "rb");
        jpeg_stdio_src(&in, source);
        jpeg_read_header(&in, TRUE);
        in.out_color_space = JCS_RGB;
        jpeg_start_decompress(&in);
        const int sw = static_cast<int>(in.output_width);
        const int sh = static_cast<int>(in.output_height);
        std::vector<unsigned char> small(static_cast<size_t>(sw) * sh * 3);
        while (in.output_scanline < in.output_height) {
            JSAMPROW row = small.data() + static_cast<size_t>(in.output_scanline) * sw * 3;
            jpeg_read_scanlines(&in, &row, 1);
        }
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        std::fclose(source);

        jpeg_compress_struct jc{};
        jpeg_error_mgr outError{};
        jc.err = jpeg_std_error(&outError);
        jpeg_create_compress(&jc);
        FILE* target = std::fopen(out.c_str(), "wb");
        jpeg_stdio_dest(&jc, target);
        jc.image_width = width;
        jc.image_height = height;
        jc.input_components = 3;
        jc.in_color_space = JCS_RGB;
        jpeg_set_defaults(&jc);
        jpeg_set_quality(&jc, 90, TRUE);
        jpeg_start_compress(&jc, TRUE);
        std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
        auto at = [&](int xx, int yy, int c) {
            return small[(static_cast<size_t>(yy) * sw + xx) * 3 + c];
        };
        // Source index of output index i in a mirrored tiling of n source samples.
        auto mirror = [](int i, int n) {
            const int t = i % (2 * n);
            return t < n ? t : 2 * n - 1 - t;
        };
        for (int y = 0; y < height; ++y) {
            if (fill == Fill::MirrorTiled) {
                const int sy = mirror(y, sh);
                for (int x = 0; x < width; ++x) {
                    const int sx = mirror(x, sw);
                    for (int c = 0; c < 3; ++c) {
                        row[static_cast<size_t>(x) * 3 + c] = at(sx, sy, c);
                    }
                }
            } else {
                const double fy = (y + 0.5) * sh / height - 0.5;
                const int y0 = fy < 0 ? 0 : static_cast<int>(fy);
                const int y1 = y0 + 1 < sh ? y0 + 1 : sh - 1;
                const double wy = fy < 0 ? 0 : fy - y0;
                for (int x = 0; x < width; ++x) {
                    const double fx = (x + 0.5) * sw / width - 0.5;
                    const int x0 = fx < 0 ? 0 : static_cast<int>(fx);
                    const int x1 = x0 + 1 < sw ? x0 + 1 : sw - 1;
                    const double wx = fx < 0 ? 0 : fx - x0;
                    for (int c = 0; c < 3; ++c) {
                        const double top = at(x0, y0, c) * (1 - wx) + at(x1, y0, c) * wx;
                        const double bottom = at(x0, y1, c) * (1 - wx) + at(x1, y1, c) * wx;
                        row[static_cast<size_t>(x) * 3 + c] =
                            static_cast<unsigned char>(top * (1 - wy) + bottom * wy + 0.5);
                    }
                }
            }
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&jc, rows, 1);
        }
        jpeg_finish_compress(&jc);
        jpeg_destroy_compress(&jc);
        std::fclose(target);
    }
    return out;
}

// The test photo at width x height as a JPEG in the base folder; answers its path.
inline std::string MakeJpeg(int width, int height, Fill fill = Fill::Scaled) {
    return MakeJpeg(
        (Base() / ("photo-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg")).string(),
        width, height, fill);
}

// The 6000 x 4000 photo, made once per process.
inline const std::string& Jpeg() {
    static const std::string path = MakeJpeg((Base() / "photo-6000x4000.jpg").string(), kW, kH);
    return path;
}

// Peak resident memory in KiB of running `work` once in a child process.
template <class Work>
long ChildPeakKiB(Work&& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        work();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
    return usage.ru_maxrss;
}

}  // namespace bench_photo

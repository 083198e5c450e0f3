// The benchmarks' test photo decoded with libpng into an R,G,B OpenCV image.
#pragma once

// The benchmarks' test photo (PLSDK_BENCH_PHOTO) decoded with libpng into an R,G,B OpenCV image.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>

namespace bench_png {

inline cv::Mat DecodeRgb() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, PLSDK_BENCH_PHOTO)) {
        std::fprintf(stderr, "cannot read %s\n", PLSDK_BENCH_PHOTO);
        std::exit(1);
    }
    image.format = PNG_FORMAT_RGB;
    cv::Mat rgb(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC3);
    png_image_finish_read(&image, nullptr, rgb.data, static_cast<png_int_32>(rgb.step), nullptr);
    return rgb;
}

}  // namespace bench_png

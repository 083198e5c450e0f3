// The effect benchmarks' input: a test photo as 8.8 samples, enlarged to benchmark size.
#pragma once

// The input of the effect benchmarks: a test photo (PLSDK_TEST_PHOTO_PNG) as 8.8 samples,
// enlarged bilinearly to 6000 x 4000 and made once, with OpenCV limited to one thread.
#include <png.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Image/CIBImageClasses.h"

namespace bench_photo88 {

constexpr int kW = 6000;
constexpr int kH = 4000;

inline cv::Mat MatOf(CIBImageRAW8_8& image) {
    return cv::Mat(image.GetHeight(), image.GetWidth(), CV_16UC3, image.GetImagePtr(),
                   image.GetStride());
}

inline CIBImageRAW8_8& Photo() {
    static CIBImageRAW8_8* image = [] {
        cv::setNumThreads(1);
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> rgb;
        if (png_image_begin_read_from_file(&png, PLSDK_TEST_PHOTO_PNG)) {
            png.format = PNG_FORMAT_RGB;
            rgb.resize(PNG_IMAGE_SIZE(png));
            png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr);
        }
        cv::Mat small(static_cast<int>(png.height), static_cast<int>(png.width), CV_8UC3,
                      rgb.data());
        cv::Mat wide;
        small.convertTo(wide, CV_16UC3, 256.0);
        auto* out = new CIBImageRAW8_8(CIBImageBase::CS_SRGB);
        out->Create(kW, kH);
        cv::Mat target = MatOf(*out);
        cv::resize(wide, target, target.size(), 0, 0, cv::INTER_LINEAR);
        return out;
    }();
    return *image;
}

// A destination written once before the timed runs, so that no run pays for first touching it.
struct Target {
    explicit Target(int w = kW, int h = kH) : image(CIBImageBase::CS_SRGB) {
        image.Create(w, h);
        MatOf(image).setTo(cv::Scalar::all(1000));
    }
    CIBImageRAW8_8 image;
};

}  // namespace bench_photo88

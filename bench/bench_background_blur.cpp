// The masked resize and the background blur on a 6000 x 4000 8.8 image made from a test photo
// with an elliptical object mask, one thread, each beside OpenCV doing the plain form of the
// same work on CV_16UC3 buffers.
#include <png.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchRatio.h"
#include "Function/Effect/CIBBackgroundBlur.h"
#include "Function/Effect/CIBEffectTool.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;
constexpr int kWorkW = 1440;
constexpr int kWorkH = 960;

cv::Mat MatOf(CIBImageRAW8_8& image) {
    return cv::Mat(image.GetHeight(), image.GetWidth(), CV_16UC3, image.GetImagePtr(),
                   image.GetStride());
}

// The photo as 8.8 samples, enlarged bilinearly to 6000 x 4000; made once.
CIBImageRAW8_8& Photo() {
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

// An ellipse filling the middle of the image: 255 inside, 0 outside.
CIBImageY8& Mask() {
    static CIBImageY8* mask = [] {
        auto* m = new CIBImageY8;
        m->Create(kW, kH);
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = m->RowPtr(y);
            for (int x = 0; x < kW; ++x) {
                const double dx = (x - kW / 2) / (0.3 * kW), dy = (y - kH / 2) / (0.4 * kH);
                row[x] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
            }
        }
        return m;
    }();
    return *mask;
}

struct Target {
    explicit Target(int w = kW, int h = kH) : image(CIBImageBase::CS_SRGB) {
        image.Create(w, h);
        MatOf(image).setTo(cv::Scalar::all(1000));
    }
    CIBImageRAW8_8 image;
};

void BM_MaskedResize_Ours(benchmark::State& s) {
    Target dst(kWorkW, kWorkH);
    for (auto _ : s) CIBEffectTool().ResizeFast(Photo(), dst.image, kWorkW, kWorkH, Mask());
}
void BM_MaskedResize_OpenCV(benchmark::State& s) {
    Target dst(kWorkW, kWorkH);
    cv::Mat out = MatOf(dst.image);
    for (auto _ : s) cv::resize(MatOf(Photo()), out, out.size(), 0, 0, cv::INTER_AREA);
}
void BM_BackgroundBlur_Ours(benchmark::State& s) {
    Target dst;
    for (auto _ : s) CIBBackgroundBlur().backgroundBlur(&Photo(), &dst.image, 5, Mask());
}
// The full-size work: down to the working size and back, then one blend by the mask.
void BM_BackgroundBlur_OpenCV(benchmark::State& s) {
    Target dst, work(kWorkW, kWorkH);
    cv::Mat out = MatOf(dst.image), w = MatOf(work.image);
    for (auto _ : s) {
        cv::resize(MatOf(Photo()), w, w.size(), 0, 0, cv::INTER_AREA);
        cv::resize(w, out, out.size(), 0, 0, cv::INTER_LINEAR);
        for (int y = 0; y < kH; ++y) {
            const uint8_t* m = Mask().RowPtr(y);
            const uint16_t* sharp = Photo().RowPtr(y);
            uint16_t* o = dst.image.RowPtr(y);
            for (int x = 0; x < kW; ++x) {
                if (m[x] == 0) continue;
                const double a = m[x] * 0.00392156862745098;
                for (int c = 3 * x; c < 3 * x + 3; ++c) {
                    o[c] = static_cast<uint16_t>(o[c] * (1.0 - a) + sharp[c] * a);
                }
            }
        }
        benchmark::DoNotOptimize(dst.image.GetImagePtr());
    }
}

BENCHMARK(BM_MaskedResize_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MaskedResize_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BackgroundBlur_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BackgroundBlur_OpenCV)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {
            {"masked_resize_6000x4000_to_1440x960", "BM_MaskedResize_Ours",
             "BM_MaskedResize_OpenCV"},
            {"background_blur_l5_6000x4000", "BM_BackgroundBlur_Ours", "BM_BackgroundBlur_OpenCV"},
        });
}

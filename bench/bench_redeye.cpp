// Red-eye detection on the sensing image of a 6000 x 4000 photo (1800 x 1200): the portrait
// test photo resampled to that size with two flash-lit red pupils painted on. Beside it OpenCV
// (one thread) does the bulk of the same chain on the same pixels: the redness map, the
// horizontal box means of the same window, the threshold and cv::findContours. Ours also
// traces with its shape tests and judges every contour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchRatio.h"
#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"
#include "IBRedEyeTestEye.h"
#include "IBTestPhoto.h"
#include "Image/CIBImageClasses.h"

namespace {

constexpr int kW = 1800;
constexpr int kH = 1200;

// Built on the first call and then shared: both benchmarks work on this one buffer, without
// copies.
std::vector<uint8_t>& Pixels() {
    static std::vector<uint8_t> px = [] {
        IBTestPhoto photo;
        std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 3);
        // A photo that cannot be loaded leaves the picture black but at its full size, so the
        // buffer can still be read.
        if (!photo.Load("astronaut.png")) return v;
        for (int y = 0; y < kH; ++y) {
            // Maps pixel centres, not corners. With a photo 600 high, y = 1 gives 1.5 * 0.5 - 0.5
            // = 0.25: row 0 with weight 0.25 for row 1. y = 0 would give -0.25 and is held at 0,
            // and the last row is its own neighbour.
            const double fy = std::max(0.0, (y + 0.5) * photo.height / kH - 0.5);
            const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, photo.height - 1);
            const double wy = fy - y0;
            for (int x = 0; x < kW; ++x) {
                const double fx = std::max(0.0, (x + 0.5) * photo.width / kW - 0.5);
                const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, photo.width - 1);
                const double wx = fx - x0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int xx, int yy) {
                        return photo.rgb[(static_cast<size_t>(yy) * photo.width + xx) * 3 + c];
                    };
                    // Blends along x in both rows, then between the rows. The weights sum to 1, so
                    // the value stays within 0 to 255 and adding 0.5 rounds it without overflow.
                    const double value = (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) +
                                         (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
                    v[(static_cast<size_t>(y) * kW + x) * 3 + c] =
                        static_cast<uint8_t>(value + 0.5);
                }
            }
        }
        CIBImagesRAW8_0 image;
        // The image only wraps v, so the pupils are painted straight into the returned pixels.
        image.SetBufferWithoutCopy(v.data(), kW, kH, kW * 3);
        // The pupil centres are given in the photo's own pixels and scaled per axis; the 12 is
        // passed unscaled.
        const double sx = static_cast<double>(kW) / photo.width;
        const double sy = static_cast<double>(kH) / photo.height;
        ibredeye_test::PaintRedPupil(image, 204 * sx, 100 * sy, 12);
        ibredeye_test::PaintRedPupil(image, 246 * sx, 102 * sy, 12);
        return v;
    }();
    return px;
}

void Ours(benchmark::State& state) {
    CIBImagesRAW8_0 image;
    image.SetBufferWithoutCopy(Pixels().data(), kW, kH, kW * 3);
    const CIBFaceArray faces;
    int found = 0;
    for (auto _ : state) {
        // Fresh in each pass, so no result carries over into the next detection.
        CIBClassArray<CIBRect, 256> rects;
        CIBRedEyeParam param;
        CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(&image, &rects, found, &faces, &param, false);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}

void OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat rgb(kH, kW, CV_8UC3, Pixels().data());
    // Here 1200 * 0.02 = 24; the 5 would only matter for sides below 250.
    const int window = std::max(5, static_cast<int>(std::min(kW, kH) * 0.02));
    size_t found = 0;
    for (auto _ : state) {
        std::vector<cv::Mat> channels;
        cv::split(rgb, channels);
        cv::Mat r, g, redness, mean;
        // Float keeps the fractions and the negative differences, which 8-bit subtraction would
        // cut to 0.
        channels[0].convertTo(r, CV_32F);
        channels[1].convertTo(g, CV_32F);
        cv::divide(r - g, r, redness);  // 0 where R is 0
        // R 200 and G 50 give 0.75, capped at 0.6; more green than red gives 0.
        redness = cv::max(cv::min(redness, 0.6), 0.0);
        cv::blur(redness, mean, cv::Size(window, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        // A mean of 0.05 is raised to 0.2, so the pixel must exceed 0.3; a mean of 0.4 asks for
        // more than 0.5. Because of the cap, nothing passes where the mean is 0.55.
        const cv::Mat map = redness > cv::max(mean, 0.2) + 0.1;
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(map, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        found = contours.size();
        benchmark::DoNotOptimize(found);
    }
    // Counts raw contours that nobody has judged, so it is not comparable with the found counter
    // of ours.
    state.counters["contours"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, {{"redeye_detect_1800x1200", "Ours", "OpenCV"}});
}

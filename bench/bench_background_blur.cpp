// The masked resize and the background blur on a 6000 x 4000 8.8 image made from a test photo
// with an elliptical object mask, one thread, each beside OpenCV doing the plain form of the
// same work on CV_16UC3 buffers.
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchPhoto88.h"
#include "BenchRatio.h"
#include "Function/Effect/CIBBackgroundBlur.h"
#include "Function/Effect/CIBEffectTool.h"

namespace {

using bench_photo88::kH;
using bench_photo88::kW;
using bench_photo88::MatOf;
using bench_photo88::Photo;
using bench_photo88::Target;
constexpr int kWorkW = 1440;
constexpr int kWorkH = 960;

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

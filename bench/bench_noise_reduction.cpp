// Benchmark of the noise reduction's box filter beside OpenCV's normalised box filter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchRatio.h"
#include "Function/AutoRevivo/IICN.h"

// The noise reduction's box filter at level 10 (k = 35) on a 6000 x 4000 8.8 picture beside
// OpenCV's normalised box filter of the same window on the same samples, one thread each.
namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;
constexpr int kLevel = 10;

CIBImageRAW8_8& Source() {
    static CIBImageRAW8_8 img(CIBImageBase::CS_SRGB);
    if (img.GetWidth() == 0) {
        img.Create(kW, kH);
        uint32_t s = 12345;
        for (int y = 0; y < kH; ++y) {
            uint16_t* p = img.RowPtr(y);
            for (int i = 0; i < 3 * kW; ++i) {
                s = s * 1103515245u + 12345u;
                p[i] = static_cast<uint16_t>((s >> 8) % 65281);
            }
        }
    }
    return img;
}

void BM_BoxFilter_Ours(benchmark::State& state) {
    CIBImageRAW8_8& src = Source();
    CIBImageRAW8_8 dst(CIBImageBase::CS_SRGB);
    dst.Create(kW, kH);
    for (auto _ : state) {
        IICN_Filter_AveALL(&src, &dst, kLevel);
        benchmark::DoNotOptimize(dst.RowPtr(0));
    }
}

void BM_BoxFilter_OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    CIBImageRAW8_8& src = Source();
    const int k = IICN_BoxWindow(kW, kH, kLevel, 350, 50);
    cv::Mat in(kH, kW, CV_16UC3, src.RowPtr(0), static_cast<size_t>(src.GetStride()));
    cv::Mat out(kH, kW, CV_16UC3);
    for (auto _ : state) {
        cv::boxFilter(in, out, -1, cv::Size(k, k), cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}

BENCHMARK(BM_BoxFilter_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxFilter_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"nr_box_6000x4000_k35", "BM_BoxFilter_Ours", "BM_BoxFilter_OpenCV"}});
}

// The engine's nearest-neighbour resize and box-average reduction beside OpenCV's cv::resize
// (INTER_NEAREST and INTER_AREA, one thread) on the same 6000 x 4000 24-bit R,G,B buffer, both
// writing into preallocated destination buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "Image/CIBImageClasses.h"
#include "Image/ResizeAve.h"
#include "Image/ResizeNN.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

// Fills the 72,000,000 bytes once, on the first call. The fixed seed gives the same bytes in every
// run, and both sides read this one buffer.
std::vector<uint8_t>& Source() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(static_cast<size_t>(kW) * kH * 3);
        std::mt19937 rng(11);
        for (auto& b : v) b = static_cast<uint8_t>(rng());
        return v;
    }();
    return px;
}

// Box chooses the engine call at compile time, so the timed loop carries no test for it.
template <bool Box>
void Ours(benchmark::State& state, int dw, int dh) {
    CIBImagesRAW8_0 src;
    src.SetBufferWithoutCopy(Source().data(), kW, kH, kW * 3);
    // Writing a 1 to every byte touches the pages before the timing starts, so the first pass does
    // not pay for mapping them.
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 3, 1);
    CIBImagesRAW8_0 dst;
    dst.SetBufferWithoutCopy(out.data(), dw, dh, dw * 3);
    for (auto _ : state) {
        if constexpr (Box) {
            CIB_ResizeAveBitmap(&src, &dst, dw, dh);
        } else {
            CIB_ResizeNNBitmapMainFast(&src, &dst, dw, dh);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void OpenCV(benchmark::State& state, int dw, int dh, int interpolation) {
    cv::setNumThreads(1);
    cv::Mat src(kH, kW, CV_8UC3, Source().data());
    std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 3, 1);
    cv::Mat dst(dh, dw, CV_8UC3, out.data());
    for (auto _ : state) {
        // dst already has the asked size and type, so OpenCV keeps its buffer and writes into out.
        // With another size or type it would allocate its own, and out.data() would no longer be
        // the result.
        cv::resize(src, dst, dst.size(), 0, 0, interpolation);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_ResizeNN_Ours(benchmark::State& s) {
    // 6000 / 1500 and 4000 / 1000 are both 4, a whole step in each direction.
    Ours<false>(s, 1500, 1000);
}
void BM_ResizeNN_OpenCV(benchmark::State& s) {
    OpenCV(s, 1500, 1000, cv::INTER_NEAREST);
}
void BM_ResizeAve_Ours(benchmark::State& s) {
    // The width shrinks by exactly 6, the height by 4000 / 667, about 5.997, so output rows cover
    // fractions of source rows and plain 6 x 6 blocks do not suffice.
    Ours<true>(s, 1000, 667);
}
void BM_ResizeAve_OpenCV(benchmark::State& s) {
    OpenCV(s, 1000, 667, cv::INTER_AREA);
}

BENCHMARK(BM_ResizeNN_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeNN_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeAve_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeAve_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"resize_nn_6000x4000_to_1500x1000", "BM_ResizeNN_Ours", "BM_ResizeNN_OpenCV"},
         {"resize_ave_6000x4000_to_1000x667", "BM_ResizeAve_Ours", "BM_ResizeAve_OpenCV"}});
}

// The scene analysis and classification of the automatic fix on a 960 x 640 image made from
// coffee.png, beside OpenCV (one thread) building the same statistics: the conversion to Y,Cr,Cb,
// the histogram of every channel of both colour forms for the whole image and the 36 parts, and
// a two-dimensional (Cb, Cr) histogram of the whole image. Ours also counts colours, colour
// directions, the cube, chroma and hue, and classifies.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchPng.h"
#include "BenchRatio.h"
#include "Function/Sensing/IICSImageAnalysis.h"
#include "Function/Sensing/IICSImageVectorClassification.h"
#include "Image/CIBImageClasses.h"

namespace {

constexpr int kW = 960;
constexpr int kH = 640;

// coffee.png decoded and scaled bilinearly to 960 x 640, R,G,B.
const cv::Mat& Photo() {
    static const cv::Mat photo = [] {
        const cv::Mat small = bench_png::DecodeRgb();
        cv::Mat big;
        cv::resize(small, big, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
        return big;
    }();
    return photo;
}

void BM_SceneAnalysis_Ours(benchmark::State& state) {
    const cv::Mat& photo = Photo();
    CIBImagesRAW8_0 rgb;
    rgb.Create(kW, kH);
    for (int y = 0; y < kH; ++y) std::copy_n(photo.ptr<uint8_t>(y), kW * 3, rgb.RowPtr(y));
    CIBImageYCC24 ycc;
    rgb.CopyTo(&ycc);
    std::vector<uint8_t> work(_IICS_ANALYSISINPUT::kWorkBytes);
    auto describe = [](const CIBImageBase& i) {
        return _IICS_IMAGEINFO{i.GetWidth(), i.GetHeight(), i.GetStride(),
                               static_cast<const uint8_t*>(i.GetImagePtr())};
    };
    const _IICS_ANALYSISINPUT input = {describe(rgb), describe(rgb), describe(ycc), work.data()};
    _ANALYSIS_INFO info;
    _IICS_OUTPUTINFO out{};
    for (auto _ : state) {
        IICS_ImageAnalysis(&input, &info);
        IICS_ImageVectorClassification(&info, &out, &IICS_WholeImageClasses, &IICS_PartClasses);
        benchmark::DoNotOptimize(out.sceneId);
        benchmark::ClobberMemory();
    }
}

void BM_SceneAnalysis_OpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat& rgb = Photo();
    cv::Mat ycrcb;
    std::vector<cv::Rect> areas = {cv::Rect(0, 0, kW, kH)};
    const int pw = kW / 6, ph = kH / 6;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            areas.emplace_back(c * pw, r * ph, c == 5 ? kW - 5 * pw : pw,
                               r == 5 ? kH - 5 * ph : ph);
        }
    }
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        cv::cvtColor(rgb, ycrcb, cv::COLOR_RGB2YCrCb);
        for (const cv::Rect& a : areas) {
            const cv::Mat forms[2] = {rgb(a), ycrcb(a)};
            for (const cv::Mat& m : forms) {
                for (int ch = 0; ch < 3; ++ch) {
                    cv::calcHist(&m, 1, &ch, cv::Mat(), hist, 1, bins, ranges);
                    benchmark::DoNotOptimize(hist.data);
                }
            }
        }
        const int both[] = {2, 1};
        const int bins2[] = {256, 256};
        const float* ranges2[] = {range, range};
        cv::calcHist(&ycrcb, 1, both, cv::Mat(), hist, 2, bins2, ranges2);
        benchmark::DoNotOptimize(hist.data);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_SceneAnalysis_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneAnalysis_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"scene_analysis_960x640", "BM_SceneAnalysis_Ours", "BM_SceneAnalysis_OpenCV"}});
}

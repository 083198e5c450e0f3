// The CIECAM02 model of the automatic fix's colour adaptation (forward and inverse) over the
// 4,913 colours of a 17-point sRGB grid, beside Little CMS's cmsCIECAM02Forward and
// cmsCIECAM02Reverse on the same colours and viewing conditions. The same program times the
// whole sensing step (Exif control, dynamic-range weight, light-source tone correction and
// estimate) on the 640-pixel face image of a 6000 x 4000 photo made from coffee.png.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "BenchPng.h"
#include "BenchRatio.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "Function/Sensing/IBSensingMain.h"
#include "Function/Sensing/IICSImageAnalysis.h"
#include "Function/Sensing/IICSImageVectorClassification.h"

namespace {

constexpr TCLViewingConditions kConditions = {20.0, 1.0, 0.69, 1.0, 38.197, 0.8, 97.0, 100.0, 70.0};

double Decode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// X, Y, Z (0..100) of the 17 x 17 x 17 sRGB grid.
const std::vector<double>& Grid() {
    static const std::vector<double> grid = [] {
        std::vector<double> g;
        for (int r = 0; r < 17; ++r) {
            for (int gr = 0; gr < 17; ++gr) {
                for (int b = 0; b < 17; ++b) {
                    // Black itself has J = 0, which both models take; start the grid just above.
                    const double R = Decode(std::max(r, 1) / 16.0);
                    const double G = Decode(std::max(gr, 1) / 16.0);
                    const double B = Decode(std::max(b, 1) / 16.0);
                    g.push_back(100.0 * (0.4124 * R + 0.3576 * G + 0.1805 * B));
                    g.push_back(100.0 * (0.2126 * R + 0.7152 * G + 0.0722 * B));
                    g.push_back(100.0 * (0.0193 * R + 0.1192 * G + 0.9505 * B));
                }
            }
        }
        return g;
    }();
    return grid;
}

void BM_Ciecam02_Ours(benchmark::State& state) {
    const std::vector<double>& in = Grid();
    const int n = static_cast<int>(in.size() / 3);
    std::vector<double> jch(in.size());
    std::vector<double> back(in.size());
    for (auto _ : state) {
        TCLTransformXYZtoJCH(in.data(), jch.data(), &kConditions, n);
        TCLTransformJCHtoXYZ(jch.data(), back.data(), &kConditions, n);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
}

void BM_Ciecam02_LittleCms(benchmark::State& state) {
    const std::vector<double>& in = Grid();
    const size_t n = in.size() / 3;
    cmsViewingConditions vc{};
    vc.whitePoint = {kConditions.whiteX, kConditions.whiteY, kConditions.whiteZ};
    vc.Yb = kConditions.Yb;
    vc.La = kConditions.La;
    vc.surround = AVG_SURROUND;
    vc.D_value = kConditions.D;
    cmsHANDLE model = cmsCIECAM02Init(nullptr, &vc);
    std::vector<cmsJCh> jch(n);
    std::vector<cmsCIEXYZ> back(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            const cmsCIEXYZ xyz = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
            cmsCIECAM02Forward(model, &xyz, &jch[i]);
        }
        for (size_t i = 0; i < n; ++i) cmsCIECAM02Reverse(model, &jch[i], &back[i]);
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    cmsCIECAM02Done(model);
}

// coffee.png scaled to 6000 x 4000, then reduced to the 640-pixel face image (R,G,B).
const cv::Mat& FaceImage() {
    static const cv::Mat face = [] {
        const cv::Mat small = bench_png::DecodeRgb();
        cv::Mat photo;
        cv::resize(small, photo, cv::Size(6000, 4000), 0, 0, cv::INTER_LINEAR);
        cv::Mat reduced;
        cv::resize(photo, reduced, cv::Size(640, 427), 0, 0, cv::INTER_AREA);
        return reduced;
    }();
    return face;
}

void BM_Sensing_640(benchmark::State& state) {
    const cv::Mat& face = FaceImage();
    CIBImagesRAW8_0 rgb;
    rgb.Create(face.cols, face.rows);
    for (int y = 0; y < face.rows; ++y) {
        std::copy_n(face.ptr<uint8_t>(y), face.cols * 3, rgb.RowPtr(y));
    }
    CIBImageYCC24 ycc;
    rgb.CopyTo(&ycc);
    CIBParam param;
    param.handle = CIB_ParamInit(&param);
    CIBParamPrv& prv = *param.handle;
    prv.boundColorSpace = 0;
    std::vector<uint8_t> work(_IICS_ANALYSISINPUT::kWorkBytes);
    auto describe = [](const CIBImageBase& i) {
        return _IICS_IMAGEINFO{i.GetWidth(), i.GetHeight(), i.GetStride(),
                               static_cast<const uint8_t*>(i.GetImagePtr())};
    };
    const _IICS_ANALYSISINPUT input = {describe(rgb), describe(rgb), describe(ycc), work.data()};
    IICS_ImageAnalysis(&input, &prv.analysisInfo);
    IB_SensingMain_SceneClassification(&prv);
    for (auto _ : state) {
        IB_SensingMain_Sensing(&rgb, &ycc, &prv);
        benchmark::DoNotOptimize(prv.colorTemperature);
    }
    state.counters["kelvin"] = prv.colorTemperature;
}

BENCHMARK(BM_Ciecam02_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ciecam02_LittleCms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sensing_640)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"ciecam02_4913", "BM_Ciecam02_Ours", "BM_Ciecam02_LittleCms"}});
}

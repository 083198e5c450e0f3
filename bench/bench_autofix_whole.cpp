// The automatic fix as a host runs it: one full-size render through the processing object with
// the automatic fix on, of a 6000 x 4000 back-lit portrait made from astronaut.png (the top
// 512 x 341 of the photo, the face darkened to 40 % and everything else lifted 40 % towards
// white, scaled up bilinearly). The render makes the analysis images, detects faces with the
// platform's dlib framework, analyses and classifies the scene, senses, makes both tables and
// the dynamic-range mask and applies them; it runs beside Little CMS 2 transforming the same
// pixels once as 16-bit R,G,B through a device link whose only stage is a colour lookup table
// of the same 17 x 17 x 17 nodes (the render's lutA). Single thread.
//
// The steps are timed from outside the engine: the render runs with a stage-operation table
// and a face-detection framework that note the time on entry (and the application also on
// exit) and pass on to the engine's own, so the step times add up to the render's time. The
// same render with every job off is measured as well. The dynamic-range path is checked once,
// outside the timing.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchLcmsLink.h"
#include "BenchRatio.h"
#include "CIB.h"
#include "CIBJobCalls.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "CIBStageOperations.h"
#include "Function/Sensing/IBFaceDetector.h"
#include "IBTestPhoto.h"
#include "wrapper/face/PLFaceDetector.h"

namespace {

using Clock = std::chrono::steady_clock;
using pelor::sdk::rendering::OCWrapper::PLFaceDetector;

constexpr int kW = 6000;
constexpr int kH = 4000;
constexpr int kPhoto = 512;  // astronaut.png is 512 x 512

// The moments one render passes, in order; each step runs from its mark to the next one. The
// set-up holds the handle, the job, the render's checks, the analysis images and the 8.8 copy
// of the source; the detection the framework and the bridge's face records; the sensing the
// rest of stage 0; the output copy the conversion into the caller's 8-bit image.
enum Mark {
    kStart,
    kDetect,
    kAnalysis,
    kSensing,
    kMakeParam,
    kMask,
    kApply,
    kApplied,
    kEnd,
    kMarks
};
const char* const kStepNames[kMarks - 1] = {
    "image set-up", "face detection",   "analysis and classification",
    "sensing",      "parameter making", "dynamic-range mask",
    "application",  "output copy"};

Clock::time_point g_marks[kMarks];
bool g_marked[kMarks];

void Note(Mark m) {
    g_marks[m] = Clock::now();
    g_marked[m] = true;
}

void ClearMarks() {
    std::fill(std::begin(g_marked), std::end(g_marked), false);
}

// The engine's own operations with the time noted on entry.
const CIBStageOperations& Engine() {
    return CIBStageOperations::Default();
}

void TimedSceneAnalysis(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv,
                        CIBFaceArray& faces) {
    Note(kAnalysis);
    Engine().sceneAnalysis(face, ycc, prv, faces);
}
void TimedSensing(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv) {
    Note(kSensing);
    Engine().sensing(face, ycc, prv);
}
void TimedMakeParam(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv) {
    Note(kMakeParam);
    Engine().makeParam(face, ycc, prv);
}
void TimedMakeMask(CIBImageY8* luminance, CIBImageY8* mask, CIBParamPrv* prv) {
    Note(kMask);
    Engine().makeMask(luminance, mask, prv);
}
void TimedCorrection(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, CIBParamPrv* prv) {
    Note(kApply);
    Engine().autoRevivoCorrection(src, dst, prv);
    Note(kApplied);
}

const CIBStageOperations& TimedOperations() {
    static const CIBStageOperations table = [] {
        CIBStageOperations t = CIBStageOperations::Default();
        t.sceneAnalysis = TimedSceneAnalysis;
        t.sensing = TimedSensing;
        t.makeParam = TimedMakeParam;
        t.makeMask = TimedMakeMask;
        t.autoRevivoCorrection = TimedCorrection;
        return t;
    }();
    return table;
}

// The platform framework with the time noted when a detection starts.
class TimedDetector final : public IBFaceDetector {
public:
    void FdInitOption(FD_OPTION* option) override { m_inner.FdInitOption(option); }
    int32_t FdFaceDetection(const FD_IMAGE* image, const FD_OPTION* option,
                            FD_DETECTRESULT** result) override {
        Note(kDetect);
        return m_inner.FdFaceDetection(image, option, result);
    }
    void FdFreeDetectResult(FD_DETECTRESULT** result) override {
        m_inner.FdFreeDetectResult(result);
    }

private:
    PLFaceDetector m_inner{PLFaceDetector::kDefaultModelPath};
};

// The back-lit edit of the photo, at its own size: her face darkened, the rest lifted.
void BackLight(IBTestPhoto& photo) {
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            const bool face = x >= 180 && x < 270 && y >= 80 && y < 180;
            uint8_t* p = photo.rgb.data() + (static_cast<size_t>(y) * photo.width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                p[c] = face ? static_cast<uint8_t>(p[c] * 0.4)
                            : static_cast<uint8_t>(p[c] + (255 - p[c]) * 0.4);
            }
        }
    }
}

// Bilinear enlargement of the photo's top part to kW x kH (one scale for both axes).
void Enlarge(const IBTestPhoto& photo, CIBImageRAW8_0& out) {
    const double scale = static_cast<double>(kPhoto) / kW;
    std::vector<int> x0(kW);
    std::vector<int> wx(kW);
    for (int x = 0; x < kW; ++x) {
        const double sx = std::clamp((x + 0.5) * scale - 0.5, 0.0, photo.width - 1.0);
        x0[x] = std::min(static_cast<int>(sx), photo.width - 2);
        wx[x] = static_cast<int>((sx - x0[x]) * 256 + 0.5);
    }
    for (int y = 0; y < kH; ++y) {
        const double sy = std::clamp((y + 0.5) * scale - 0.5, 0.0, photo.height - 1.0);
        const int y0 = std::min(static_cast<int>(sy), photo.height - 2);
        const int wy = static_cast<int>((sy - y0) * 256 + 0.5);
        const uint8_t* r0 = photo.rgb.data() + static_cast<size_t>(y0) * photo.width * 3;
        const uint8_t* r1 = r0 + static_cast<size_t>(photo.width) * 3;
        uint8_t* row = out.RowPtr(y);
        for (int x = 0; x < kW; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x0[x] + c;
                const int top = r0[i] * (256 - wx[x]) + r0[i + 3] * wx[x];
                const int bottom = r1[i] * (256 - wx[x]) + r1[i + 3] * wx[x];
                row[3 * x + c] =
                    static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
            }
        }
    }
}

cmsHTRANSFORM Link(const CIB3DRGB& table) {
    return BenchLcmsLink(table.GetTable(), CIB3DRGB::kGrid);
}

// One full-size render of the source into the output, with or without the automatic fix.
// False when the engine refuses; the handle's block is left for the caller to look at.
bool Render(CIBImageRAW8_0& source, CIBImageRAW8_0& output, bool autoFix, CIBParam& param) {
    param.handle = CIB_ParamInit(&param);
    if (param.handle == nullptr) return false;
    if (autoFix && !CIB_AutoImageFixOn(&param, false, true, true, -1)) return false;
    CIB cib;
    cib.Init();
    return cib.ExecFinal(param, source, output);
}

struct Data {
    CIBImageRAW8_0 source{CIBImageBase::CS_SRGB};
    CIBImageRAW8_0 output{CIBImageBase::CS_SRGB};
    std::vector<uint16_t> lcmsIn;
    std::vector<uint16_t> lcmsOut;
    cmsHTRANSFORM link = nullptr;
    TimedDetector detector;

    Data()
        : lcmsIn(static_cast<size_t>(kW) * kH * 3), lcmsOut(static_cast<size_t>(kW) * kH * 3, 1) {
        IBTestPhoto photo;
        if (!photo.Load("astronaut.png") || photo.width != kPhoto || photo.height != kPhoto) {
            std::fprintf(stderr, "no test photo\n");
            std::exit(1);
        }
        BackLight(photo);
        source.Create(kW, kH);
        output.Create(kW, kH);
        Enlarge(photo, source);
        std::fill_n(output.RowPtr(0), static_cast<size_t>(output.GetStride()) * kH, uint8_t{1});
        for (int y = 0; y < kH; ++y) {
            const uint8_t* p = source.RowPtr(y);
            uint16_t* q = lcmsIn.data() + static_cast<size_t>(y) * kW * 3;
            for (int i = 0; i < 3 * kW; ++i) q[i] = static_cast<uint16_t>(p[i] << 8);
        }
        IB_SetFaceDetector(&detector);
        CIBStageOperations::Install(&TimedOperations());

        // The first render builds the detector and reads its model; it also shows that the
        // render takes the dynamic-range path.
        CIBParam param;
        ClearMarks();
        if (!Render(source, output, true, param)) {
            std::fprintf(stderr, "the render failed\n");
            std::exit(1);
        }
        const CIBParamPrv& prv = *param.handle;
        std::printf("faces found: %d, drcWeight %d, lutB %s, mask %d x %d\n", prv.faces.GetCount(),
                    prv.drcWeight, prv.lutB.IsFilled() ? "filled" : "empty", prv.drcMask.GetWidth(),
                    prv.drcMask.GetHeight());
        if (prv.faces.GetCount() == 0 || prv.drcWeight == 0 || !prv.lutB.IsFilled() ||
            prv.drcMask.GetWidth() == 0 || prv.drcMask.GetHeight() == 0) {
            std::fprintf(stderr, "the render did not take the dynamic-range path\n");
            std::exit(1);
        }
        for (int m = kDetect; m < kEnd; ++m) {
            if (!g_marked[m]) {
                std::fprintf(stderr, "the render skipped step %s\n", kStepNames[m - 1]);
                std::exit(1);
            }
        }
        link = Link(prv.lutA);
    }
    ~Data() {
        cmsDeleteTransform(link);
        CIBStageOperations::Install(nullptr);
        IB_SetFaceDetector(nullptr);
    }
};

Data& GetData() {
    static Data d;
    return d;
}

// The mean step times of the last measured run, in milliseconds.
double g_steps[kMarks - 1];

void RenderLoop(benchmark::State& state, bool autoFix) {
    Data& d = GetData();
    double sums[kMarks - 1] = {};
    for (auto _ : state) {
        CIBParam param;
        ClearMarks();
        Note(kStart);
        const bool ok = Render(d.source, d.output, autoFix, param);
        Note(kEnd);
        if (!ok) {
            state.SkipWithError("the render failed");
            return;
        }
        benchmark::DoNotOptimize(d.output.GetImagePtr());
        benchmark::ClobberMemory();
        if (autoFix) {
            for (int m = kStart; m < kEnd; ++m) {
                sums[m] +=
                    std::chrono::duration<double, std::milli>(g_marks[m + 1] - g_marks[m]).count();
            }
        }
    }
    if (autoFix) {
        for (int m = kStart; m < kEnd; ++m) {
            g_steps[m] = sums[m] / static_cast<double>(state.iterations());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Ours_AutoFixWhole(benchmark::State& state) {
    RenderLoop(state, true);
}

void BM_Ours_AllJobsOff(benchmark::State& state) {
    RenderLoop(state, false);
}

void BM_LittleCMS_OneLink(benchmark::State& state) {
    Data& d = GetData();
    for (auto _ : state) {
        cmsDoTransformLineStride(d.link, d.lcmsIn.data(), d.lcmsOut.data(), kW, kH, kW * 6, kW * 6,
                                 0, 0);
        benchmark::DoNotOptimize(d.lcmsOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

BENCHMARK(BM_Ours_AutoFixWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Ours_AllJobsOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LittleCMS_OneLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    const int rc = RunWithRatios(
        argc, argv, {{"autofix_whole_6000x4000", "BM_Ours_AutoFixWhole", "BM_LittleCMS_OneLink"}});
    double total = 0.0;
    for (double t : g_steps) total += t;
    if (total > 0.0) {
        std::printf("ns per pixel autofix_whole_6000x4000: %.1f\n",
                    total * 1e6 / (double{kW} * kH));
        std::printf("steps of the render with the automatic fix (mean ms):\n");
        for (int s = 0; s < kMarks - 1; ++s) {
            std::printf("  %-28s %9.1f  %5.1f %%\n", kStepNames[s], g_steps[s],
                        100.0 * g_steps[s] / total);
        }
        std::printf("  %-28s %9.1f\n", "total", total);
    }
    return rc;
}

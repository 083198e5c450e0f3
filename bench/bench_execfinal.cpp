// A final render with nothing to correct (every operation passes its input through) of a
// 6000 x 4000 photo, beside the floor it cannot beat: a plain loop that takes the same bytes
// through the same formats (24-bit R,G,B into 8.8 samples and back), with its 8.8 buffer
// allocated outside the timing. After the table the program prints the ratio and the render's
// peak memory beyond the caller's two images, in bytes per pixel. The cold case empties the
// engine's cache of large blocks before every render, as for the first render of a photo.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "CIB.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Image/IBMemory.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

struct Photo {
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;
    std::vector<uint16_t> raw88;
    Photo()
        : source(static_cast<size_t>(kW) * kH * 3),
          output(source.size(), 1),
          raw88(source.size(), 1) {
        std::mt19937 rng(11);
        for (auto& b : source) b = static_cast<uint8_t>(rng());
    }
};

Photo& Data() {
    static Photo p;
    return p;
}

struct Render {
    Render() {
        param.handle = CIB_ParamInit(&param);
        Photo& p = Data();
        src.SetImageData(kW, kH, kW * 3, p.source.data(), CIBImageBase::CF_RAW8_0,
                         CIBImageBase::CS_SRGB);
        out.SetImageData(kW, kH, kW * 3, p.output.data(), CIBImageBase::CF_RAW8_0,
                         CIBImageBase::CS_SRGB);
    }
    bool Run() {
        CIB cib;
        cib.Init();
        return cib.ExecFinal(param, src, out);
    }
    CIBParam param;
    CIBImageBase src;
    CIBImageBase out;
};

void BM_ExecFinal_PassThrough(benchmark::State& state) {
    Render r;
    for (auto _ : state) {
        if (!r.Run()) state.SkipWithError("ExecFinal failed");
        benchmark::ClobberMemory();
    }
}

void BM_ExecFinal_PassThrough_Cold(benchmark::State& state) {
    Render r;
    for (auto _ : state) {
        state.PauseTiming();
        IBBlockCache::Release();
        state.ResumeTiming();
        if (!r.Run()) state.SkipWithError("ExecFinal failed");
        benchmark::ClobberMemory();
    }
}

void BM_PlainCopy_ThroughRAW88(benchmark::State& state) {
    Photo& p = Data();
    const size_t n = p.source.size();
    for (auto _ : state) {
        const uint8_t* s = p.source.data();
        uint16_t* m = p.raw88.data();
        for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint16_t>(s[i] << 8);
        uint8_t* o = p.output.data();
        for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(m[i] >> 8);
        benchmark::DoNotOptimize(p.output.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ExecFinal_PassThrough)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecFinal_PassThrough_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy_ThroughRAW88)->Unit(benchmark::kMillisecond);

long MaxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // Peak memory first, while the process holds only the caller's images: the growth of the
    // resident peak over one render is what the render itself needed.
    Data();
    Render r;
    const long before = MaxRssKb();
    const bool ok = r.Run();
    const long after = MaxRssKb();
    const int rc = RunWithRatios(argc, argv,
                                 {{"execfinal_passthrough_6000x4000", "BM_ExecFinal_PassThrough",
                                   "BM_PlainCopy_ThroughRAW88"},
                                  {"execfinal_passthrough_cold_6000x4000",
                                   "BM_ExecFinal_PassThrough_Cold", "BM_PlainCopy_ThroughRAW88"}});
    if (ok) {
        std::printf("peak memory execfinal_passthrough_6000x4000: %.2f bytes per pixel\n",
                    (after - before) * 1024.0 / (static_cast<double>(kW) * kH));
    }
    return rc;
}

// Layout conversion of the engine (24-bit R,G,B 8.0 to the 8.8 working layout and back) beside
// a plain memcpy, on a 6000 x 4000 image. The conversion reads one image and writes the other,
// so it is compared with a memcpy of each: of the 8.8 image's bytes (144 MB) and of the 24-bit
// image's bytes (72 MB). All buffers are allocated and touched once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "Image/CIBImageClasses.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

struct Buffers {
    std::vector<uint8_t> rgb8;    // 3 bytes a pixel
    std::vector<uint16_t> raw88;  // 3 samples of 16 bits a pixel
    std::vector<uint8_t> scratch;
    Buffers()
        : rgb8(static_cast<size_t>(kW) * kH * 3),
          raw88(static_cast<size_t>(kW) * kH * 3),
          scratch(static_cast<size_t>(kW) * kH * 6) {
        std::mt19937 rng(7);
        for (auto& b : rgb8) b = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < raw88.size(); ++i) raw88[i] = static_cast<uint16_t>(rgb8[i] << 8);
        std::memset(scratch.data(), 1, scratch.size());
    }
};

Buffers& Data() {
    static Buffers b;
    return b;
}

void BM_CopyTo_RGB8_to_RAW88(benchmark::State& state) {
    Buffers& d = Data();
    CIBImageRAW8_0 src(CIBImageBase::CS_SRGB);
    src.SetBufferWithoutCopy(d.rgb8.data(), kW, kH, kW * 3);
    CIBImageRAW8_8 dst(CIBImageBase::CS_SRGB);
    dst.SetBufferWithoutCopy(d.raw88.data(), kW, kH, kW * 6);
    for (auto _ : state) {
        src.CopyTo(&dst);
        benchmark::DoNotOptimize(dst.GetImagePtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 6);
}

void BM_Memcpy_RAW88_Bytes(benchmark::State& state) {
    Buffers& d = Data();
    const size_t n = d.raw88.size() * sizeof(uint16_t);
    for (auto _ : state) {
        std::memcpy(d.raw88.data(), d.scratch.data(), n);
        benchmark::DoNotOptimize(d.raw88.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_CopyTo_RAW88_to_RGB8(benchmark::State& state) {
    Buffers& d = Data();
    CIBImageRAW8_8 src(CIBImageBase::CS_SRGB);
    src.SetBufferWithoutCopy(d.raw88.data(), kW, kH, kW * 6);
    CIBImageRAW8_0 dst(CIBImageBase::CS_SRGB);
    dst.SetBufferWithoutCopy(d.rgb8.data(), kW, kH, kW * 3);
    for (auto _ : state) {
        src.CopyTo(&dst);
        benchmark::DoNotOptimize(dst.GetImagePtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 3);
}

void BM_Memcpy_RGB8_Bytes(benchmark::State& state) {
    Buffers& d = Data();
    const size_t n = d.rgb8.size();
    for (auto _ : state) {
        std::memcpy(d.rgb8.data(), d.scratch.data(), n);
        benchmark::DoNotOptimize(d.rgb8.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

BENCHMARK(BM_CopyTo_RGB8_to_RAW88)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy_RAW88_Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyTo_RAW88_to_RGB8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy_RGB8_Bytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"copyto_rgb8_to_raw88_6000x4000", "BM_CopyTo_RGB8_to_RAW88", "BM_Memcpy_RAW88_Bytes"},
         {"copyto_raw88_to_rgb8_6000x4000", "BM_CopyTo_RAW88_to_RGB8", "BM_Memcpy_RAW88_Bytes"},
         {"copyto_rgb8_to_raw88_6000x4000_vs_memcpy_rgb8", "BM_CopyTo_RGB8_to_RAW88",
          "BM_Memcpy_RGB8_Bytes"},
         {"copyto_raw88_to_rgb8_6000x4000_vs_memcpy_rgb8", "BM_CopyTo_RAW88_to_RGB8",
          "BM_Memcpy_RGB8_Bytes"}});
}

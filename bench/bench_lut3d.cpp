// The 17-node tetrahedral table apply of the engine on a 6000 x 4000 8.8 image, single thread,
// beside Little CMS 2 transforming the same pixels as 16-bit R,G,B through a device link whose
// only stage is a colour lookup table built from the same 17 x 17 x 17 nodes (Little CMS
// interpolates R,G,B tables tetrahedrally). The table is a gentle tone and saturation change,
// the image smooth gradients with noise, so that the pixels fall into every cell and every
// tetrahedron. Little CMS runs with its default optimisation and without its one-pixel cache,
// which only costs time on noisy pixels (its faster setting). Buffers are allocated and
// touched once, outside the timing.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchLcmsLink.h"
#include "BenchRatio.h"
#include "Image/CIBTetraIPLRGB.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;
constexpr int kGrid = 17;

struct Data {
    CIBImageRAW8_8 src{CIBImageBase::CS_SRGB};
    CIBImageRAW8_8 dst{CIBImageBase::CS_SRGB};
    std::vector<uint16_t> lcmsOut;
    CIB3DRGB table;
    cmsHTRANSFORM transform = nullptr;

    Data() : lcmsOut(static_cast<size_t>(kW) * kH * 3, 1) {
        src.Create(kW, kH);
        dst.Create(kW, kH);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> noise(-1500, 1500);
        for (int y = 0; y < kH; ++y) {
            uint16_t* row = src.RowPtr(y);
            for (int x = 0; x < kW; ++x) {
                const double u = static_cast<double>(x) / kW, v = static_cast<double>(y) / kH;
                const double base[3] = {u, 0.5 + 0.5 * std::sin(6.0 * u + 4.0 * v), v * v};
                for (int c = 0; c < 3; ++c) {
                    const int s = static_cast<int>(base[c] * 65280.0) + noise(rng);
                    row[x * 3 + c] = static_cast<uint16_t>(std::clamp(s, 0, 65280));
                }
            }
        }
        std::fill_n(dst.RowPtr(0), static_cast<size_t>(kW) * kH * 3, uint16_t{1});

        // Nodes: a soft S-curve on each channel plus a little more saturation.
        table.SetStraightTable();
        unsigned short* nodes = table.GetTable();
        for (int i = 0; i < CIB3DRGB::kNodes; ++i) {
            double c[3];
            for (int k = 0; k < 3; ++k) {
                const double t = nodes[i * 3 + k] / 65280.0;
                c[k] = t + 0.15 * std::sin(2.0 * 3.141592653589793 * t) / 6.0;
            }
            const double grey = (c[0] + c[1] + c[2]) / 3.0;
            for (int k = 0; k < 3; ++k) {
                const double s = std::clamp(grey + 1.2 * (c[k] - grey), 0.0, 1.0);
                nodes[i * 3 + k] = static_cast<unsigned short>(std::lround(s * 65280.0));
            }
        }

        transform = BenchLcmsLink(nodes, kGrid);
    }
    ~Data() { cmsDeleteTransform(transform); }
};

Data& GetData() {
    static Data d;
    return d;
}

void BM_Ours_Tetra17_RAW88(benchmark::State& state) {
    Data& d = GetData();
    for (auto _ : state) {
        CIB_TetraIPLRGB(&d.src, &d.dst, &d.table, nullptr);
        benchmark::DoNotOptimize(d.dst.GetImagePtr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_LittleCMS_DeviceLink17_RGB16(benchmark::State& state) {
    Data& d = GetData();
    for (auto _ : state) {
        cmsDoTransformLineStride(d.transform, d.src.RowPtr(0), d.lcmsOut.data(), kW, kH,
                                 static_cast<cmsUInt32Number>(d.src.GetStride()),
                                 static_cast<cmsUInt32Number>(kW * 6), 0, 0);
        benchmark::DoNotOptimize(d.lcmsOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

BENCHMARK(BM_Ours_Tetra17_RAW88)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LittleCMS_DeviceLink17_RGB16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"lut3d_tetra17_6000x4000", "BM_Ours_Tetra17_RAW88", "BM_LittleCMS_DeviceLink17_RGB16"}});
}

// The automatic fix's stage 2 on a 6000 x 4000 8.8 image made from a test photo (coffee.png
// scaled up), source and destination apart, single thread, beside Little CMS 2 transforming
// the same pixels as 16-bit R,G,B through device links whose only stage is a colour lookup
// table of the same 17 x 17 x 17 nodes:
//   lutA alone       against one link;
//   lutA, lutB and the 768-pixel dynamic-range mask  against the two links one after the other.
// The tables come from the parameter making on an analysis with one dark face, which is timed
// as well (both tables). Buffers are allocated and touched once, outside the timing.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchLcmsLink.h"
#include "BenchRatio.h"
#include "CIBParam.h"
#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_AutoRevivo_Correction.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Function/AutoRevivo/IICC_ATC.h"
#include "IBAutoFixScene.h"
#include "IBTestPhoto.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

// An analysis the parameter making corrects with both tables: a portrait with a face at 30.
void Analysis(CIBParamPrv& prv) {
    IBAutoFixAnalysis(prv, 1, 30);
    prv.drcWeight = 100;
}

cmsHTRANSFORM Link(const CIB3DRGB& table) {
    return BenchLcmsLink(table.GetTable(), CIB3DRGB::kGrid);
}

struct Data {
    CIBImageRAW8_8 src{CIBImageBase::CS_SRGB};
    CIBImageRAW8_8 dst{CIBImageBase::CS_SRGB};
    std::vector<uint16_t> lcmsMid;
    std::vector<uint16_t> lcmsOut;
    CIBParam param;
    cmsHTRANSFORM linkA = nullptr;
    cmsHTRANSFORM linkB = nullptr;

    Data()
        : lcmsMid(static_cast<size_t>(kW) * kH * 3, 1),
          lcmsOut(static_cast<size_t>(kW) * kH * 3, 1) {
        IBTestPhoto photo;
        if (!photo.Load("coffee.png")) {
            std::fprintf(stderr, "no test photo\n");
            std::exit(1);
        }
        src.Create(kW, kH);
        dst.Create(kW, kH);
        for (int y = 0; y < kH; ++y) {
            uint16_t* row = src.RowPtr(y);
            const int py = y * photo.height / kH;
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = photo.rgb.data() + (static_cast<size_t>(py) * photo.width +
                                                       static_cast<size_t>(x) * photo.width / kW) *
                                                          3;
                for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint16_t>(p[c] << 8);
            }
        }
        std::fill_n(dst.RowPtr(0), static_cast<size_t>(kW) * kH * 3, uint16_t{1});
        param.handle = CIB_ParamInit(&param);
        CIBParamPrv& prv = *param.handle;
        Analysis(prv);
        IB_SensingMain_MakeParamWith(&prv, IICC_ATCLibraryTables());
        if (prv.drcWeight == 0 || !prv.lutB.IsFilled()) {
            std::fprintf(stderr, "the parameter making made no lutB\n");
            std::exit(1);
        }
        prv.drcMask.Create(768, 512);
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 768; ++x)
                prv.drcMask.RowPtr(y)[x] = static_cast<uint8_t>((x + y) & 0xFF);
        }
        linkA = Link(prv.lutA);
        linkB = Link(prv.lutB);
    }
    ~Data() {
        cmsDeleteTransform(linkA);
        cmsDeleteTransform(linkB);
    }
};

Data& GetData() {
    static Data d;
    return d;
}

void Lcms(cmsHTRANSFORM t, const void* in, cmsUInt32Number inStride, void* out) {
    cmsDoTransformLineStride(t, in, out, kW, kH, inStride, kW * 6, 0, 0);
}

void BM_Ours_LutA(benchmark::State& state) {
    Data& d = GetData();
    CIBParamPrv& prv = *d.param.handle;
    for (auto _ : state) {
        prv.drcWeight = 0;
        CIB_AutoRevivo_Correction(&d.src, &d.dst, &prv);
        benchmark::DoNotOptimize(d.dst.GetImagePtr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_LittleCMS_OneLink(benchmark::State& state) {
    Data& d = GetData();
    for (auto _ : state) {
        Lcms(d.linkA, d.src.RowPtr(0), static_cast<cmsUInt32Number>(d.src.GetStride()),
             d.lcmsOut.data());
        benchmark::DoNotOptimize(d.lcmsOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_Ours_Drc(benchmark::State& state) {
    Data& d = GetData();
    CIBParamPrv& prv = *d.param.handle;
    for (auto _ : state) {
        prv.drcWeight = 100;
        CIB_AutoRevivo_Correction(&d.src, &d.dst, &prv);
        benchmark::DoNotOptimize(d.dst.GetImagePtr());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_LittleCMS_TwoLinks(benchmark::State& state) {
    Data& d = GetData();
    for (auto _ : state) {
        Lcms(d.linkA, d.src.RowPtr(0), static_cast<cmsUInt32Number>(d.src.GetStride()),
             d.lcmsMid.data());
        Lcms(d.linkB, d.lcmsMid.data(), kW * 6, d.lcmsOut.data());
        benchmark::DoNotOptimize(d.lcmsOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_MakeParam_BothTables(benchmark::State& state) {
    Data& d = GetData();
    CIBParamPrv& prv = *d.param.handle;
    for (auto _ : state) {
        Analysis(prv);
        IB_SensingMain_MakeParamWith(&prv, IICC_ATCLibraryTables());
        benchmark::DoNotOptimize(prv.lutB.GetTable());
    }
}

BENCHMARK(BM_Ours_LutA)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LittleCMS_OneLink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Ours_Drc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LittleCMS_TwoLinks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MakeParam_BothTables)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"autofix_apply_lutA_6000x4000", "BM_Ours_LutA", "BM_LittleCMS_OneLink"},
                          {"autofix_apply_drc_6000x4000", "BM_Ours_Drc", "BM_LittleCMS_TwoLinks"}});
}

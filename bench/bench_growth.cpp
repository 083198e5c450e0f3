// How the main road's cost grows with the photo: the import (createImage at full size, no pixel
// budget) and the final render with every job off (imageProcessingExecFinal: raw working file
// in, full-size BMP out) of the same photo at 6, 12, 24 and 48 megapixels (3:2, made from a
// test photo). A ratio of the program with itself: for each step, the slowest median time per
// pixel over the fastest across the four sizes (1.000 is perfectly linear growth). After the table
// it prints each step's peak memory per pixel at each size, measured in a child process beyond the
// child's own baseline.
//
// The photos are the test photo tiled at its own scale, not scaled up: a scaled-up photo grows
// smoother with its size, its JPEG holds fewer bits per pixel (0.59 at 6 megapixels, 0.35 at 48)
// and a plain decode of it takes a sixth less time per pixel at 48 than at 6, which would be
// counted against the import. The plain decode's own time per pixel at each size is printed
// too, to show that the input grows linearly.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "BenchPhoto.h"
#include "Image/IBMemory.h"
#include "image/CImageManager.h"
#include "imageprocessing/CIBWrapper.h"

namespace {

namespace ip = pelor::sdk::rendering::imageprocessing;

struct Step {
    int megapixels;
    int width;
    int height;
    std::string jpeg;
    std::string id;  // of the photo imported once for the final render
};

std::vector<Step>& Steps() {
    static std::vector<Step> steps = {
        {6, 3000, 2000, {}, {}},
        {12, 4243, 2828, {}, {}},
        {24, 6000, 4000, {}, {}},
        {48, 8485, 5657, {}, {}},
    };
    return steps;
}

double Pixels(const Step& s) {
    return static_cast<double>(s.width) * s.height;
}

// Imports the photo at full size; answers its id, empty on failure.
std::string Import(const Step& s) {
    const std::string request =
        nlohmann::json{{"url", s.jpeg}, {"shortSize", 256}, {"imageSizeUpperLimit", 1}}.dump();
    const auto reply =
        nlohmann::json::parse(pelor::sdk::rendering::image::CImageManager().CreateImage(request));
    return reply.value("id", std::string());
}

// The best of seven plain libjpeg decodes of the photo from memory, in ns per pixel.
double PlainDecodeNsPerPixel(const Step& s) {
    std::ifstream file(s.jpeg, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    double best = 0.0;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        jpeg_decompress_struct in{};
        jpeg_error_mgr error{};
        in.err = jpeg_std_error(&error);
        jpeg_create_decompress(&in);
        jpeg_mem_src(&in, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&in, TRUE);
        in.out_color_space = JCS_RGB;
        jpeg_start_decompress(&in);
        std::vector<unsigned char> row(static_cast<size_t>(in.output_width) * 3);
        JSAMPROW rows[] = {row.data()};
        while (in.output_scanline < in.output_height) jpeg_read_scanlines(&in, rows, 1);
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        const std::chrono::duration<double, std::nano> took =
            std::chrono::steady_clock::now() - start;
        const double nsPerPixel = took.count() / Pixels(s);
        best = round == 0 ? nsPerPixel : std::min(best, nsPerPixel);
    }
    return best;
}

bool Final(const Step& s) {
    return ip::CIBWrapper().execFinalToIB(s.id).find("\"OK\"") != std::string::npos;
}

void BM_Import(benchmark::State& state) {
    const Step& s = Steps()[static_cast<size_t>(state.range(0))];
    Import(s);  // warm: the JPEG in the page cache
    for (auto _ : state) {
        if (Import(s).empty()) state.SkipWithError("import failed");
    }
}

void BM_Final(benchmark::State& state) {
    const Step& s = Steps()[static_cast<size_t>(state.range(0))];
    if (s.id.empty() || !Final(s)) state.SkipWithError("final render failed");
    for (auto _ : state) {
        if (!Final(s)) state.SkipWithError("final render failed");
    }
}

// Both steps end in an fsync, whose time on a shared disk varies from run to run far more than
// the work does: each size runs 21 times, the runs of all sizes in a random interleaved order
// (so that a busy spell of the disk does not fall on one size alone), and the median counts.
BENCHMARK(BM_Import)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Final)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

// Keeps the median time of every benchmark by function and size ("BM_Final/2").
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    GrowthReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred) {
                times[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
            }
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Large blocks always mapped anew and unmapped when freed: otherwise the heap's sliding
    // mapping threshold lets a child reuse heap memory its parent already holds, and the peak
    // misses it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    for (Step& s : Steps()) {
        s.jpeg = bench_photo::MakeJpeg(s.width, s.height, bench_photo::Fill::MirrorTiled);
        s.id = Import(s);
    }
    // The plain decodes before anything else: the benchmarks leave gigabytes of files behind
    // whose write-back and reclaim slow a decode measured after them.
    std::vector<double> decodeNsPerPixel;
    for (const Step& s : Steps()) decodeNsPerPixel.push_back(PlainDecodeNsPerPixel(s));
    // Peak memory first, each measurement in a child of its own that starts without the blocks
    // the imports left in the engine's cache (a child reusing them would not show them).
    IBBlockCache::Release();
    const long baseline = bench_photo::ChildPeakKiB([] {});
    std::vector<long> importPeak, finalPeak;
    for (const Step& s : Steps()) {
        importPeak.push_back(bench_photo::ChildPeakKiB([&] { Import(s); }));
        finalPeak.push_back(bench_photo::ChildPeakKiB([&] { Final(s); }));
    }

    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(argv, argv + argc, [](const char* a) {
            return std::string_view(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
        })) {
        arguments.push_back(interleave);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char* step : {"import", "final"}) {
        const std::string name = std::string(step) == "import" ? "BM_Import" : "BM_Final";
        double lo = 0.0, hi = 0.0;
        bool all = true;
        for (size_t i = 0; i < Steps().size(); ++i) {
            const auto it = reporter.times.find(name + "/" + std::to_string(i));
            if (it == reporter.times.end()) {
                all = false;
                continue;
            }
            const double nsPerPixel = it->second * 1e6 / Pixels(Steps()[i]);  // time in ms
            std::printf("ns per pixel %s_%dmp: %.3f\n", step, Steps()[i].megapixels, nsPerPixel);
            lo = lo == 0.0 ? nsPerPixel : std::min(lo, nsPerPixel);
            hi = std::max(hi, nsPerPixel);
        }
        if (all && lo > 0.0) {
            std::printf("ratio growth_%s_max_over_min_ns_per_pixel: %.3f\n", step, hi / lo);
        }
    }
    double decodeLo = 0.0, decodeHi = 0.0;
    for (size_t i = 0; i < Steps().size(); ++i) {
        const Step& s = Steps()[i];
        const double nsPerPixel = decodeNsPerPixel[i];
        std::printf("plain decode ns per pixel %dmp: %.3f (%.2f bits per pixel)\n", s.megapixels,
                    nsPerPixel,
                    static_cast<double>(std::filesystem::file_size(s.jpeg)) * 8.0 / Pixels(s));
        decodeLo = decodeLo == 0.0 ? nsPerPixel : std::min(decodeLo, nsPerPixel);
        decodeHi = std::max(decodeHi, nsPerPixel);
    }
    std::printf("plain decode max over min ns per pixel: %.3f\n", decodeHi / decodeLo);
    for (size_t i = 0; i < Steps().size(); ++i) {
        const double pixels = Pixels(Steps()[i]);
        std::printf("peak memory %dmp: import %.2f, final %.2f bytes per pixel\n",
                    Steps()[i].megapixels, (importPeak[i] - baseline) * 1024.0 / pixels,
                    (finalPeak[i] - baseline) * 1024.0 / pixels);
    }
    std::error_code ignored;
    std::filesystem::remove_all(bench_photo::Base(), ignored);
    return 0;
}

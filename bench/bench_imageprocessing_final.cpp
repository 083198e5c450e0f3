// The final run of a 6000 x 4000 photo with every job off (imageProcessingExecFinal: raw
// working file in, full-size BMP out) beside the I/O floor: reading the same raw file and
// writing a BMP of the same size with plain stdio, made durable the same way ours is (written
// under a temporary name, fsync, rename).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "BenchPhoto.h"
#include "BenchRatio.h"
#include "image/CImageManager.h"
#include "imageprocessing/CIBWrapper.h"

namespace {

namespace ip = pelor::sdk::rendering::imageprocessing;

// The photo imported at full size (budget 1: no limit); its id.
const std::string& PhotoId() {
    static const std::string id = [] {
        const std::string request = nlohmann::json{
            {"url", bench_photo::Jpeg()},
            {"shortSize", 256},
            {"imageSizeUpperLimit", 1}}.dump();
        const auto reply = nlohmann::json::parse(
            pelor::sdk::rendering::image::CImageManager().CreateImage(request));
        return reply.value("id", std::string());
    }();
    return id;
}

std::string RawPath() {
    return (bench_photo::Base() / "image" / (PhotoId() + "_orig.tmp")).string();
}

void BM_ExecFinal_Ours(benchmark::State& state) {
    if (PhotoId().empty()) state.SkipWithError("import failed");
    for (auto _ : state) {
        const std::string reply = ip::CIBWrapper().execFinalToIB(PhotoId());
        if (reply.find("\"OK\"") == std::string::npos) state.SkipWithError(reply.c_str());
    }
}

// Reads the raw file whole and writes it as a bottom-up 24-bit BMP, B,G,R with padded rows.
void BM_ExecFinal_StdioFloor(benchmark::State& state) {
    const uint32_t w = bench_photo::kW;
    const uint32_t h = bench_photo::kH;
    const size_t stride = static_cast<size_t>(w) * 3;
    const size_t padded = (stride + 3) / 4 * 4;
    const std::string out = (bench_photo::Base() / "floor.bmp").string();
    const std::string temporary = out + ".part";
    for (auto _ : state) {
        std::vector<unsigned char> pixels(stride * h);
        FILE* in = std::fopen(RawPath().c_str(), "rb");
        if (!in || std::fread(pixels.data(), 1, pixels.size(), in) != pixels.size())
            state.SkipWithError("read failed");
        if (in) std::fclose(in);
        FILE* file = std::fopen(temporary.c_str(), "wb");
        unsigned char header[54] = {'B', 'M'};
        const uint32_t image = static_cast<uint32_t>(padded * h);
        auto put = [&](int at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        put(2, 54 + image, 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, w, 4);
        put(22, h, 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(34, image, 4);
        std::fwrite(header, 1, sizeof header, file);
        std::vector<unsigned char> row(padded, 0xFF);
        for (uint32_t y = h; y-- > 0;) {
            const unsigned char* p = pixels.data() + stride * y;
            for (uint32_t x = 0; x < w; ++x) {
                row[x * 3] = p[x * 3 + 2];
                row[x * 3 + 1] = p[x * 3 + 1];
                row[x * 3 + 2] = p[x * 3];
            }
            std::fwrite(row.data(), 1, padded, file);
        }
        if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) state.SkipWithError("fsync failed");
        std::fclose(file);
        if (std::rename(temporary.c_str(), out.c_str()) != 0) state.SkipWithError("rename failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_ExecFinal_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExecFinal_StdioFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    bench_photo::Jpeg();
    PhotoId();
    return RunWithRatios(
        argc, argv,
        {{"execfinal_6000x4000_jobs_off", "BM_ExecFinal_Ours", "BM_ExecFinal_StdioFloor"}});
}

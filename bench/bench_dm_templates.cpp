// The "getTemplateImages" command on a work whose list names 20 scrambled 4000 x 3000 JPEGs, with
// no display (so nothing is scaled), beside its floor on the same files in one run: unscrambling
// each file into memory with the extractor and encoding it with a plain one-line Base64 encoder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "BenchTemplateImages.h"
#include "api/UBODesktop.h"
#include "core/image/ExtractPAJpeg.h"
#include "store/UboDataManager.h"

namespace {

namespace fs = std::filesystem;
using pelor::ubodatamanager::UboDataManager;
using pelor::ubodatamanager::UBODesktop;
using pelor::ubodatamanager::util::ExtractPAJpeg;

// Sets the picture size and the number of files. Fixture prepares a private data folder with the
// scrambled files and a ready JSON argument. One benchmark then sends that argument through the
// whole command, while the other extracts and encodes the same files directly. The environment is
// changed for the whole process, so Fixture has to be built before the data manager is first used.
constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr int kFiles = 20;

// A textbook Base64 encoder: one line, "=" padding.
std::string PlainBase64(const std::vector<uint8_t>& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes becomes four characters: 4 bytes need (4 + 2) / 3 * 4 =
    // 8. Reserving this avoids regrowing a string of several megabytes.
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size and not as i < size - 2, which would wrap around for inputs shorter
    // than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // Packs three bytes into 24 bits and cuts them into four 6-bit indexes. The bytes of "Man"
        // give 19, 22, 5 and 46, hence "TWFu". The first index needs no mask, as v has no bits
        // above the 24th.
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One or two bytes remain, and the missing ones count as zero bits. "Ma" becomes "TWE=" and
    // "M" becomes "TQ==".
    if (i < in.size()) {
        uint32_t v = uint32_t{in[i]} << 16;
        if (i + 1 < in.size()) v |= uint32_t{in[i + 1]} << 8;
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

struct Fixture {
    std::string root;
    std::string arguments;
    std::vector<std::string> files;

    Fixture() {
        char pattern[] = "/tmp/bench-dm-templates-XXXXXX";
        root = mkdtemp(pattern);
        // Set before the work directory path is requested below, so that a path derived from these
        // variables falls under root and is removed with it.
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
        unsetenv("DISPLAY");
        const std::string templates = UboDataManager::templatesInWorkDirectoryPath("W1");
        fs::create_directories(templates + "/images");
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "images/view" + std::to_string(i) + ".pajpeg";
            // The last two arguments change with i, so the twenty pictures are generated from
            // different parameters.
            bench_dm::WriteFile(templates + "/" + name,
                                bench_dm::Scramble(bench_dm::EncodeJpeg(
                                    bench_dm::SyntheticRgb(kW, kH, 11 + i, i * 31), kW, kH)));
            // The floor opens these full paths, while the list below names the same files relative
            // to the templates folder.
            files.push_back(templates + "/" + name);
            list.push_back({{"imageId", "img" + std::to_string(i)},
                            {"viewImagePath", name},
                            {"url", ""},
                            {"x", i * 10}});
        }
        // Serialised once here, so the benchmark passes a finished string and does not time
        // building the request.
        arguments = nlohmann::json{{"workId", "W1"}, {"printImgList", list}}.dump();
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_GetTemplateImages(benchmark::State& state) {
    Fixture& f = Shared();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string reply =
            UBODesktop::GetInstance().execute("getTemplateImages", f.arguments);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
        // The search stops at the first match, so it proves that at least one picture was encoded
        // without scanning the whole reply.
        if (reply.find("data:image/jpeg;base64,") == std::string::npos) {
            state.SkipWithError("no data URL in the reply");
            break;
        }
    }
    // Size of the last reply, in units of 10^6 bytes.
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ExtractAndBase64Floor(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        // Keeps all encoded strings until the pass ends, so the floor also holds the full result
        // in memory, as a single reply must.
        std::vector<std::string> urls;
        for (const std::string& file : f.files) {
            ExtractPAJpeg extractor;
            std::vector<uint8_t> jpeg;
            if (!extractor.extractToBuffer(file, jpeg)) std::abort();
            urls.push_back(PlainBase64(jpeg));
        }
        benchmark::DoNotOptimize(urls.data());
    }
}

BENCHMARK(BM_GetTemplateImages)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ExtractAndBase64Floor)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    // Creates the files and changes the environment before any benchmark runs.
    Shared();
    return RunWithRatios(
        argc, argv,
        {{"gettemplateimages_20_pajpeg", "BM_GetTemplateImages", "BM_ExtractAndBase64Floor"}});
}

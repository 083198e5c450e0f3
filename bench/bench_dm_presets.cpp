// "contestsInitalize" (the preset installation) into an empty store, on 22 generated packages of
// 4 layouts each (50 KB SVG, the layout's template images of 200 KB each), beside a recursive
// copy of the same tree into an empty folder, the floor of any installation.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchRatio.h"
#include "app/config/UBOConfig.h"
#include "app/store/UboDataManager.h"

namespace {

namespace fs = std::filesystem;
using pelor::ubodatamanager::UBOConfig;
using pelor::ubodatamanager::UboDataManager;

std::string g_Root;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Res() {
    return g_Root + "/app/addons/pelor-ubodt/res";
}

void MakeTree() {
    const std::string data = std::string(UBO_DM_TEST_DATA) + "/templates/";
    Write(Res() + "/work_info_skeleton.json", Read(data + "work_info_skeleton.json"));
    Write(Res() + "/work_template_info_skeleton.json",
          Read(data + "work_template_info_skeleton.json"));
    Write(Res() + "/templates_preset/template-preset-list.json", "{}");
    std::string svg = Read(data + "card/card_a.svg");
    const std::size_t end = svg.rfind("</svg>");
    svg.insert(end, "<!--" + std::string(50 * 1024 - svg.size(), 'x') + "-->");
    std::mt19937 random(7);
    std::string image(200 * 1024, '\0');
    const char* images[] = {"images/bg_card.png", "print/bg_card.png", "deco/star.png",
                            "print/star.png",     "dupimg.png",        "print/dupimg.png",
                            "deco/moon.jpg",      "print/moon.jpg"};
    const char* categories[] = {"Card", "Poster", "PhotoLayout"};
    for (int p = 0; p < 22; ++p) {
        const std::string t = Res() + "/templates_preset/" + categories[p % 3] + "/pkg" +
                              std::to_string(p) + ".mig/template/";
        Write(t + "theme.xml", Read(data + "card/theme.xml"));
        Write(t + "ThemeExInfo.xml", Read(data + "card/ThemeExInfo.xml"));
        Write(t + "thumbnail.png", image.substr(0, 4096));
        for (int l = 0; l < 4; ++l) {
            const std::string base = t + "qzr/L" + std::to_string(l) + ".qzr";
            Write(base, "");
            Write(base + ".svg", svg);
            Write(base + ".settings.xml", Read(data + "card/card_a.settings.xml"));
            Write(base + ".settings.xml.default.xml",
                  Read(data + "card/card_a.settings.xml.default.xml"));
        }
        for (const char* name : images) {
            for (char& c : image) c = static_cast<char>(random());
            Write(t + name, image);
        }
    }
}

// Each installation goes into an empty store, as the copy goes into an empty folder.
void BM_Ours_ContestsInitalize(benchmark::State& state) {
    UboDataManager& store = UboDataManager::sharedManager();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(UboDataManager::templateRootPath());
        store.setupDirectory();
        state.ResumeTiming();
        store.loadPreset();
    }
}

void BM_Reference_RecursiveCopy(benchmark::State& state) {
    const std::string target = g_Root + "/copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        fs::copy(Res() + "/templates_preset", target, fs::copy_options::recursive);
    }
}

BENCHMARK(BM_Ours_ContestsInitalize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Reference_RecursiveCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/bench-dm-presets-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    g_Root = pattern;
    setenv("XDG_DATA_HOME", (g_Root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_Root + "/config").c_str(), 1);
    MakeTree();
    UBOConfig::sharedInstance().initialize(std::string(R"({"appBasePath":")") + g_Root +
                                           R"(/app"})");
    UboDataManager::sharedManager().setupDirectory();
    const int result = RunWithRatios(argc, argv,
                                     {{"contestsinitalize_22_packages", "BM_Ours_ContestsInitalize",
                                       "BM_Reference_RecursiveCopy"}});
    fs::remove_all(g_Root);
    return result;
}

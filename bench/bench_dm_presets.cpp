// "contestsInitalize" (the preset installation) into an empty store, on 22 generated packages of
// 4 layouts each (50 KB SVG, ten template image files of 200 KB of its own per layout), beside a
// fixed reference that makes the same tree durable in an empty folder: the same copy with one
// fsync per file and one per folder.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchRatio.h"
#include "base/config/UBOConfig.h"
#include "store/UboDataManager.h"

namespace {

namespace fs = std::filesystem;
using pelor::ubodatamanager::UBOConfig;
using pelor::ubodatamanager::UboDataManager;

// Set in main before anything else, since the source tree, the store's folders and the reference
// copy all lie below it.
std::string g_Root;

// Reads the file byte for byte; one that can't be opened gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An output stream doesn't create folders, so the parents are made first. The temporary stream
// closes at the end of its statement, so the file is complete when the function returns.
void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// main passes the "/app" folder as appBasePath, so this path has to stay below it for the
// installation to find the packages.
std::string Res() {
    return g_Root + "/app/addons/pelor-ubodt/res";
}

// Each layout names five template images, each with a view file and a print file: ten 200 KB
// files of its own per layout, all listed in the package's theme.xml.
void MakeTree() {
    const std::string data = std::string(UBO_DM_TEST_DATA) + "/templates/";
    Write(Res() + "/work_info_skeleton.json", Read(data + "work_info_skeleton.json"));
    Write(Res() + "/work_template_info_skeleton.json",
          Read(data + "work_template_info_skeleton.json"));
    Write(Res() + "/templates_preset/template-preset-list.json", "{}");
    const std::string settings = Read(data + "card/card_a.settings.xml");
    const std::string themeXml = Read(data + "card/theme.xml");
    // The fixed seed gives the same image bytes in every run, so runs stay comparable.
    std::mt19937 random(7);
    std::string image(200 * 1024, '\0');
    const char* categories[] = {"Card", "Poster", "PhotoLayout"};
    for (int p = 0; p < 22; ++p) {
        // The packages rotate through the three categories: package 4 goes to Poster, as 4 % 3 is
        // 1. Over 22 packages that makes 8 Card, 7 Poster and 7 PhotoLayout.
        const std::string t = Res() + "/templates_preset/" + categories[p % 3] + "/pkg" +
                              std::to_string(p) + ".mig/template/";
        std::string printImgList = "<printImgList>";
        for (int l = 0; l < 4; ++l) {
            const std::string layout = "L" + std::to_string(l);
            std::string svg =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" height=\"140\">\n";
            std::string slots = "<BGSlots>";
            for (int k = 0; k < 5; ++k) {
                const std::string id = "bg" + std::to_string(k);
                const std::string name = layout + "_img" + std::to_string(k) + ".png";
                svg += "  <image id=\"" + id + "\" x=\"0\" y=\"0\" width=\"200\" height=\"140\" " +
                       "xlink:href=\"images/" + name + "\"/>\n";
                slots += "<BG objectid=\"" + id + "\"/>";
                printImgList +=
                    "<printImg data=\"images/" + name + "\" printData=\"print/" + name + "\"/>";
                // The view and the print file share a name, such as L2_img3.png, and differ in
                // their folder. The buffer is refilled before each write, so the two don't share
                // their content.
                for (const std::string& file : {"images/" + name, "print/" + name}) {
                    for (char& c : image) c = static_cast<char>(random());
                    Write(t + file, image);
                }
            }
            slots += "</BGSlots>";
            // The comment pads the SVG to 50 KB less one byte: 16 bytes are set aside and the
            // markup around the padding takes 15. The subtraction is unsigned, so the text so far
            // must be shorter than 51,184 bytes, which a header and five image lines are.
            svg += "<!--" + std::string(50 * 1024 - svg.size() - 16, 'x') + "-->\n</svg>\n";
            std::string layoutSettings = settings;
            const std::size_t from = layoutSettings.find("<BGSlots>");
            // The 10 is the length of the closing tag, so the replaced range includes it and the
            // new slots bring their own. The edit is made on a copy, which leaves the settings
            // read above intact for the next layout.
            const std::size_t to = layoutSettings.find("</BGSlots>") + 10;
            layoutSettings.replace(from, to - from, slots);
            const std::string base = t + "qzr/" + layout + ".qzr";
            // The .qzr file itself stays empty; the layout's content is in the files whose names
            // extend its own.
            Write(base, "");
            Write(base + ".svg", svg);
            Write(base + ".settings.xml", layoutSettings);
            Write(base + ".settings.xml.default.xml",
                  Read(data + "card/card_a.settings.xml.default.xml"));
        }
        printImgList += "</printImgList>";
        std::string theme = themeXml;
        const std::size_t from = theme.find("<printImgList>");
        // The 15 is the length of the closing tag, as with the slots above.
        const std::size_t to = theme.find("</printImgList>") + 15;
        theme.replace(from, to - from, printImgList);
        Write(t + "theme.xml", theme);
        Write(t + "ThemeExInfo.xml", Read(data + "card/ThemeExInfo.xml"));
        Write(t + "thumbnail.png", image.substr(0, 4096));
    }
}

// Each installation goes into an empty store, as the copy goes into an empty folder.
void BM_Ours_ContestsInitalize(benchmark::State& state) {
    UboDataManager& store = UboDataManager::sharedManager();
    for (auto _ : state) {
        // Emptying the store and setting up its folders is kept out of the time. setupDirectory
        // comes after the removal, as it comes before the first loadPreset in main.
        state.PauseTiming();
        fs::remove_all(UboDataManager::templateRootPath());
        store.setupDirectory();
        state.ResumeTiming();
        store.loadPreset();
    }
}

// Copies the tree from into the new folder to: each file copied, flushed and closed, then each
// folder flushed once after its entries.
void DurableCopy(const std::string& from, const std::string& to) {
    // mkdir makes a single level, so the parent must exist. It does in the recursion, because each
    // folder is made before its entries are visited.
    mkdir(to.c_str(), 0755);
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string target = to + "/" + entry.path().filename().string();
        if (entry.is_directory()) {
            DurableCopy(entry.path().string(), target);
            continue;
        }
        const int in = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // With null offsets the call advances both descriptors' own positions, so each round
        // continues where the last one stopped. It returns 0 at the end of the source, which an
        // empty .qzr file reaches at once.
        while (copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0) > 0) {
        }
        fsync(out);
        close(out);
        close(in);
    }
    // Flushing a file doesn't guarantee that its name in the folder is durable, so the folder is
    // flushed too, once all its entries exist.
    const int folder = open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(folder);
    close(folder);
}

void BM_Reference_DurableCopy(benchmark::State& state) {
    const std::string target = g_Root + "/copy";
    for (auto _ : state) {
        state.PauseTiming();
        // Only the old copy is removed here; DurableCopy makes the target folder itself.
        fs::remove_all(target);
        state.ResumeTiming();
        DurableCopy(Res() + "/templates_preset", target);
    }
}

// Wall-clock time is used because waiting for a flush takes time but hardly any CPU.
BENCHMARK(BM_Ours_ContestsInitalize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Reference_DurableCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/bench-dm-presets-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    g_Root = pattern;
    setenv("XDG_DATA_HOME", (g_Root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_Root + "/config").c_str(), 1);
    MakeTree();
    // The JSON is put together as text, which works because the temporary path has no character
    // that needs escaping.
    UBOConfig::sharedInstance().initialize(std::string(R"({"appBasePath":")") + g_Root +
                                           R"(/app"})");
    UboDataManager::sharedManager().setupDirectory();
    // The timing means something only if every layout's images are installed.
    UboDataManager::sharedManager().loadPreset();
    std::size_t installed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(UboDataManager::templateRootPath())) {
        // View and print files both carry "_img" in their names, so a full installation counts
        // 880. Any other number ends the program before a benchmark runs.
        if (entry.is_regular_file() &&
            entry.path().filename().string().find("_img") != std::string::npos) {
            ++installed;
        }
    }
    constexpr std::size_t kImageFiles = 22 * 4 * 10;  // packages x layouts x files
    if (installed != kImageFiles) {
        fprintf(stderr, "installed %zu template image files, expected %zu\n", installed,
                kImageFiles);
        fs::remove_all(g_Root);
        return 1;
    }
    const int result = RunWithRatios(argc, argv,
                                     {{"contestsinitalize_22_packages", "BM_Ours_ContestsInitalize",
                                       "BM_Reference_DurableCopy"}});
    fs::remove_all(g_Root);
    return result;
}

// Creation of a 24-month matrix calendar work, one month per page, from the prepared matrix
// template package, beside its floor: libxml2 parsing and serialising the template SVG once per
// page, and nlohmann-json serialising the finished work.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "BenchRatio.h"
#include "core/document/CUBODataManager.h"
#include "core/xml/XmlLibrary.h"

namespace {

using namespace pelor::ubodatamanager;

// Used for the skeleton's range, the floor's page loop and the page count check, so both
// benchmarks handle the same number of pages. The 24 in the benchmark and ratio names is plain
// text and does not follow it.
constexpr int kPages = 24;

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, not an
// error.
std::string File(const std::string& name) {
    std::ifstream in(std::string(UBO_DM_TEST_DATA) + "/templates/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// All five members are strings and Prepared() fills them by position, so the compiler would not
// notice two of them swapped there.
struct Inputs {
    std::string svg;
    std::string templateJson;
    std::string workSkeleton;
    std::string fontSizes;
    std::string themeExInfo;
};

const Inputs& Prepared() {
    static const Inputs inputs = [] {
        CUBODataManager& dm = CUBODataManager::GetInstance();
        const std::string folder = "calendar_matrix/";
        const std::string layout = folder + "calendar_matrix_a";
        // Has to run before the getters below, which fetch what it leaves in the data manager.
        dm.prepareTemplate(
            "Calendar", "Wall", "T", File(folder + "theme.xml"), File(layout + ".settings.xml"),
            File(layout + ".settings.xml.default.xml"), File(layout + ".svg"),
            File("work_template_info_skeleton.json"), File("work_info_skeleton.json"));
        nlohmann::json skeleton = nlohmann::json::parse(dm.getWorkSkelton());
        // Operator[] on a non-const json creates missing keys, so a wrong path here would raise no
        // error; the page count check after the timed loop would show it.
        skeleton["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"]["range"] =
            kPages;
        return Inputs{dm.getTemplateSVG(), dm.getTemplateSkelton(), skeleton.dump(),
                      File("default_font_size.xml"), File(folder + "ThemeExInfo.xml")};
    }();
    return inputs;
}

std::string CreateWork() {
    const Inputs& in = Prepared();
    return CUBODataManager::GetInstance().createWork("Calendar", "Wall", "T", "W", "portrait", "A4",
                                                     "en", in.fontSizes, in.themeExInfo, in.svg,
                                                     in.templateJson, in.workSkeleton);
}

void BM_CreateWorkCalendar24(benchmark::State& state) {
    CUBODataManager::GetInstance().setLocale("en_US");
    std::string work;
    for (auto _ : state) {
        work = CreateWork();
        benchmark::DoNotOptimize(work.data());
    }
    // Checks the last work only, outside the timing. A work without "pages" yields null, whose
    // size is 0, and so is reported too.
    if (nlohmann::json::parse(work)["pages"].size() != kPages) {
        state.SkipWithError("wrong page count");
    }
}

void BM_Floor24ParseSerialiseAndJsonDump(benchmark::State& state) {
    Xml::EnsureLibraryInitialised();
    const std::string& svg = Prepared().svg;
    // One finished work is created and parsed before timing, so the loop pays only for its dump.
    const nlohmann::json work = nlohmann::json::parse(CreateWork());
    for (auto _ : state) {
        for (int page = 0; page < kPages; ++page) {
            xmlDocPtr doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), nullptr,
                                          nullptr, Xml::kParseOptions);
            xmlChar* buffer = nullptr;
            int size = 0;
            xmlDocDumpMemory(doc, &buffer, &size);
            benchmark::DoNotOptimize(buffer);
            // The dump allocates its buffer with libxml2's allocator, separately from the
            // document, so each needs its own release on every page.
            xmlFree(buffer);
            xmlFreeDoc(doc);
        }
        // Once per iteration, not per page, because this one JSON holds all the pages.
        std::string text = work.dump();
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(BM_CreateWorkCalendar24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor24ParseSerialiseAndJsonDump)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"create_work_calendar_24", "BM_CreateWorkCalendar24",
                           "BM_Floor24ParseSerialiseAndJsonDump"}});
}

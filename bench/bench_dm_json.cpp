// A 24-page work JSON of about 2 MB: parsed, its "pages" taken as children, a new "pageData"
// set on each page (written through to the work) and the work serialised, by the data
// manager's JSON object and by the same steps on plain nlohmann-json values.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "core/json/CJsonObject.h"

namespace {

using nlohmann::json;
using pelor::ubodatamanager::json::CJsonObject;

json PageData(int page, int variant) {
    json items = json::array();
    for (int i = 0; i < 40; ++i) {
        items.push_back({{"id", "ITEM-" + std::to_string(page) + "-" + std::to_string(i)},
                         {"x", i * 12.5 + variant},
                         {"y", i * 7},
                         {"width", 320},
                         {"height", 240},
                         {"rotate", 0.0},
                         {"imageId", "7D1C5A0E-3B7F-4C11-9A22-" + std::to_string(100000 + i)},
                         {"text", "Caption of photo " + std::to_string(i) + " on page " +
                                      std::to_string(page)}});
    }
    return {{"svg", std::string(2000, 's')}, {"items", items}, {"variant", variant}};
}

// The text is built on the first call and the same string is returned afterwards. Both benchmarks
// call this before their loops, so the building isn't timed.
const std::string& WorkText() {
    static const std::string text = [] {
        json pages = json::array();
        for (int page = 0; page < 24; ++page) {
            json layers = json::array();
            // These layers make up the bulk of the text: 24 pages of 580 give 13,920 objects.
            // Every third one, starting with layer 0, is invisible.
            for (int l = 0; l < 580; ++l) {
                layers.push_back({{"name", "layer" + std::to_string(l)},
                                  {"visible", l % 3 != 0},
                                  {"opacity", 0.75},
                                  {"path", "M0 0 L" + std::to_string(l * 10) + " 100 Z"},
                                  {"style", "fill:#a0b0c0;stroke:#102030;stroke-width:2"}});
            }
            pages.push_back({{"pageNo", page + 1},
                             {"layers", layers},
                             {"pageData", PageData(page, 0)},
                             {"thumbnail", "WorkPage" + std::to_string(page + 1) + ".jpg"}});
        }
        json work = {{"workId", "0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"},
                     {"pages", pages},
                     {"templateLanguage", "ja"},
                     {"calendar", {{"startYear", 2025}, {"startMonth", 4}}}};
        return work.dump();
    }();
    return text;
}

// One serialised page data per page, in page order, so that index i here belongs to page i of the
// work.
const std::vector<std::string>& NewPageDataTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int page = 0; page < 24; ++page) out.push_back(PageData(page, 1).dump());
        return out;
    }();
    return texts;
}

void BM_dm_json_ours(benchmark::State& state) {
    const std::string& text = WorkText();
    std::vector<CJsonObject> pageData;
    // The new page data is parsed ahead of the loop, so an iteration pays for setting it but not
    // for reading it.
    for (const std::string& t : NewPageDataTexts()) pageData.emplace_back(t);
    for (auto _ : state) {
        CJsonObject work(text);
        std::vector<CJsonObject> pages;
        work.GetObjectArrayValue(pages, "pages");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The children write through to the work, so nothing has to be put back before the
            // work is serialised.
            pages[i].SetObjectValue("pageData", pageData[i]);
        }
        std::string out;
        work.ToJsonString(out);
        benchmark::DoNotOptimize(out.data());
    }
    // This is the size of the input text, not of the serialised result.
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_dm_json_reference(benchmark::State& state) {
    const std::string& text = WorkText();
    std::vector<json> pageData;
    for (const std::string& t : NewPageDataTexts()) pageData.push_back(json::parse(t));
    for (auto _ : state) {
        json work = json::parse(text);
        // The vector holds copies of the pages, as plain nlohmann-json values are independent of
        // the object they came from.
        std::vector<json> pages(work["pages"].begin(), work["pages"].end());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            pages[i]["pageData"] = pageData[i];
            // A change to the copy doesn't reach the work, so the value is assigned a second time
            // here. Without this line the dump below would still hold the old page data.
            work["pages"][i]["pageData"] = pages[i]["pageData"];
        }
        std::string out = work.dump();
        // Using the output's address keeps the compiler from dropping the serialisation as unused
        // work.
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_dm_json_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dm_json_reference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {{"dm_json_work_24_pages", "BM_dm_json_ours", "BM_dm_json_reference"}});
}

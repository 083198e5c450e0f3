// Random texts into the document core's work operations: a work JSON and a settings JSON through
// the calendar and disc-label updates, and a template JSON through the creation of a calendar
// work from a small monthly template. Every answer must parse again as JSON.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/document/CUBODataManager.h"

namespace {

using pelor::ubodatamanager::CUBODataManager;

std::string CalendarSvg() {
    std::string svg =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"70\" "
        "height=\"50\"><g id=\"yr\"><text>0</text></g><g id=\"mo\"><text>0</text></g>";
    for (int d = 1; d <= 31; ++d) {
        svg += "<g id=\"d" + std::to_string(d) + "\"><text>0</text></g><g id=\"w" +
               std::to_string(d) + "\"><text>W</text></g>";
    }
    return svg + "</svg>";
}

const char* kSkeleton =
    R"({"pages":[{"pageData":"","pageInfo":{},"pageSettings":{"layoutDefaultSettings":{}}}],)"
    R"("workSettings":{"commonSettings":{"projectSettings":{}},"detailSettings":{"calendarSettings":)"
    R"({"holidays":[],"style":{"common":{"range":12,"start":{"month":1,"year":2024}}}}}}})";

void MustParse(const std::string& text) {
    if (!nlohmann::json::accept(text)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const std::string svg = CalendarSvg();
    CUBODataManager& dm = CUBODataManager::GetInstance();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = text.find('\x01');
    const std::string first = text.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : text.substr(split + 1);
    std::string result;
    switch (data[0] % 3) {
        case 0:
            dm.updateCalendarDetail(result, "W", first, second);
            break;
        case 1:
            dm.updateDisclabelDetail(result, "W", first, second);
            break;
        default:
            result = dm.createWork("Calendar", "S", "T", "W", "portrait", "A4", "en", "", "", svg,
                                   first, kSkeleton);
            break;
    }
    MustParse(result);
    return 0;
}

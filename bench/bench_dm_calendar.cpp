// One matrix calendar page: createPage on a template of about 200 KB (42 date cells, seven of
// them double-date cells, 7 weekday headers, year and month, plus decoration), beside libxml2
// parsing and serialising the same template with the same parse options: the floor every page
// pays.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRatio.h"
#include "core/calendar/CalendarPageCreator.h"
#include "core/json/CJsonObject.h"
#include "core/xml/XmlLibrary.h"

namespace {

using namespace pelor::ubodatamanager;

// snprintf into a text (GCC 12 warns falsely on some chains of string additions).
template <typename... Args>
std::string Format(const char* format, Args... args) {
    // snprintf cuts anything past 511 characters without an error, so a longer format needs a
    // bigger buffer here or the SVG would lose its closing tags.
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// The id is the prefix and number run together, so Cell("c", 23, ...) yields c23. Items() must
// list the same string as an objectid.
std::string Cell(const char* prefix, int number, int x, int y) {
    return Format(
        "<g id=\"%s%d\"><text x=\"%d\" y=\"%d\" font-size=\"24\" fill=\"#231815\" "
        "style=\"font-family:Sans\">0</text></g>\n",
        prefix, number, x, y);
}

// Builds the SVG in order: separators in defs, then decoration up to the target size, then the
// cells. Each id written after the decoration has an entry in Items(), so the two must change
// together.
std::string Template() {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"2480\" height=\"3508\" viewBox=\"0 0 2480 3508\">\n<defs>\n";
    for (const char* day : {"sun", "mon", "tue", "wed", "thr", "fri", "sat"}) {
        text += Format("<path id=\"qzr_svg_separator_%s\" d=\"M0 0 L40 40\" stroke=\"#888888\"/>\n",
                       day);
    }
    text += "</defs>\n";
    char line[512];
    // Decoration: the bulk of a real template's size.
    for (int i = 0; text.size() < 190000; ++i) {
        // The fill varies with i and stays within six hex digits: i = 1 gives 009e37, and i = 415
        // gives 16808745, which wraps to 31530, or 007b2a. The two remainders keep each start
        // point inside the 2480 x 3508 view box.
        std::snprintf(line, sizeof line,
                      "<path id=\"deco%d\" fill=\"#%06x\" stroke=\"#231815\" stroke-width=\"0.75\""
                      " d=\"M%d,%d c10.5,-3.25 21.75,4.5 30.25,12.125 s18.5,22.75 9.375,31.5 "
                      "l-12.25,8.875 z\"/>\n",
                      i, i * 40503 % 0xffffff, i % 2480, (i * 7) % 3508);
        text += line;
    }
    text += Format("<g id=\"yr\"><text x=\"100\" y=\"200\">0</text></g>\n");
    text += Format("<g id=\"mo\"><text x=\"400\" y=\"200\">0</text></g>\n");
    for (int c = 1; c <= 7; ++c) {
        text += Cell("h", c, 300 * c, 400);
    }
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 7; ++c) {
            // Rows and columns count from 1, so the cells run from (300, 800) to (2100, 2800),
            // below the weekday headers at y = 400.
            const int x = 300 * c, y = 400 + 400 * r;
            if (r == 5) {
                // A double-date cell holds two alternatives: a visible group with one text, and a
                // hidden one with two offset texts and a separator between them. Its id starts
                // with m, as in m53.
                std::snprintf(line, sizeof line,
                              "<g id=\"m5%d\"><g display=\"inline\"><g><text x=\"%d\" y=\"%d\">0"
                              "</text></g></g><g display=\"none\"><g><text x=\"%d\" y=\"%d\">0"
                              "</text><text x=\"%d\" y=\"%d\">0</text></g><use xlink:href=\""
                              "#qzr_svg_separator_sun\" x=\"%d\" y=\"%d\"/></g></g>\n",
                              c, x, y, x, y - 40, x + 60, y + 40, x + 20, y);
                text += line;
            } else {
                text += Cell("c", r * 10 + c, x, y);
            }
        }
    }
    return text + "</svg>\n";
}

void Add(CalendarItems& group, const std::string& objectid, const std::string& itemtype) {
    auto item = CalendarItem::createInstance();
    item->objectid = objectid;
    item->itemtype = itemtype;
    group.items.push_back(item);
}

// Describes the template's cells in a single group, pairing each element id with the kind of value
// it shows.
CalendarItemsList Items() {
    auto group = CalendarItems::createInstance();
    group->basismonth = "0+0";
    Add(*group, "yr", "year");
    Add(*group, "mo", "month");
    for (int c = 1; c <= 7; ++c) {
        Add(*group, Format("h%d", c), Format("wcell%d", c));
    }
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 7; ++c) {
            const int rc = r * 10 + c;
            // Row 5 takes the double-date names: r = 5, c = 3 gives m53 with cell53-m, while r =
            // 2, c = 3 gives c23 with cell23.
            Add(*group, Format(r == 5 ? "m%d" : "c%d", rc),
                Format(r == 5 ? "cell%d-m" : "cell%d", rc));
        }
    }
    return {group};
}

// Built on first use and then kept, so both benchmarks work on identical bytes.
const std::string& TemplateText() {
    static const std::string text = Template();
    return text;
}

void BM_CalendarMatrixPage(benchmark::State& state) {
    CalendarPageCreator::setLocale("en_US");
    json::CJsonObject json(
        R"({"style":{"common":{"range":12,"firstDayOfWeek":1,"start":{"year":2024,"month":3}},)"
        R"("day":{"dayFontFamily":"Sans","holidayFontColor":"#e60012",)"
        R"("sundayFontColor":"#e60012","saturdayFontColor":"#0068b7","weekdayFontColor":"#231815"},)"
        R"("month":{"format":"Native"},"year":{"format":"None"}},)"
        R"("holidays":[{"day":1,"month":1},{"dayType":2,"day":1,"month":0}]})");
    // The creator receives the address of this list, so it is declared first and outlives the
    // creator.
    const CalendarItemsList items = Items();
    CalendarPageCreator creator("matrix", 1, &items, CalendarSettings::createInstance(json));
    std::string out;
    int page = 0;
    for (auto _ : state) {
        // Cycles through pages 0 to 11, matching the range of 12 in the settings, so the time
        // averages over a whole year of pages.
        creator.createPage(out, TemplateText(), page++ % 12);
        benchmark::DoNotOptimize(out.data());
    }
    if (out.empty()) {
        state.SkipWithError("page not filled");
    }
    state.counters["template_bytes"] = static_cast<double>(TemplateText().size());
}

void BM_Libxml2ParseSerialise(benchmark::State& state) {
    // Done before the loop so that library setup stays out of the timing.
    Xml::EnsureLibraryInitialised();
    const std::string& text = TemplateText();
    for (auto _ : state) {
        // No encoding is passed, so libxml2 takes it from the XML declaration.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                      Xml::kParseOptions);
        xmlChar* buffer = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &buffer, &size);
        benchmark::DoNotOptimize(buffer);
        // The dump allocates a new buffer each time, and the caller owns both it and the document.
        // Freeing them inside the loop keeps memory flat and counts as part of the measured floor.
        xmlFree(buffer);
        xmlFreeDoc(doc);
    }
}

// Each benchmark is registered under its function's name, which main repeats as a string, so a
// rename must change both.
BENCHMARK(BM_CalendarMatrixPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libxml2ParseSerialise)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"calendar_matrix_page", "BM_CalendarMatrixPage", "BM_Libxml2ParseSerialise"}});
}

// Tests of filled calendar pages rendered with librsvg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/CalendarPageTestSupport.h"
#include "core/calendar/CalendarPageCreator.h"
#include "core/calendar/CalendarTexts.h"
#include "support/RsvgRender.h"

// fontconfig, under librsvg, keeps its font cache until the process ends.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook by its C name and ignores leaks with a matching library in
    // their stack. Leaks from other code are still reported.
    return "leak:libfontconfig.so\n";
}

namespace {

using namespace pelor::ubodatamanager;
using namespace calendar_test;

TEST(CalendarRender, EveryPageOfTwoYearsInEveryLocaleRenders) {
    const std::string templates[2] = {Fixture("standard.svg"), Fixture("matrix.svg")};
    // The creators below take a pointer to an element of this array, so it has to outlive them.
    const CalendarItemsList items[2] = {StandardItems(), MatrixItems()};
    SettingsValues values;
    values.year = 2024;
    values.month = 5;
    // From May 2024, 24 months reach April 2026, so the pages cross two year ends.
    values.range = 24;
    values.dayOfWeekFormat = 2;
    values.firstDayOfWeek = 1;
    values.yearFormat = "Native";
    values.monthFormat = "Native";
    // One fixed date, 1 January, and one weekday rule, the second Monday of each month; neither
    // names a year.
    values.holidays = R"([{"day":1,"month":1},{"dayType":2,"day":1,"month":0}])";
    auto settings = Settings(values);
    int pages = 0;
    for (const auto& [locale, texts] : monthLocaleMap) {
        // The locale is set on the class, not on a creator, so it outlasts the loop and is put
        // back to "en_US" at the end.
        CalendarPageCreator::setLocale(locale);
        for (int layout = 0; layout < 2; ++layout) {
            CalendarPageCreator creator(layout == 0 ? "standard" : "matrix", 1, &items[layout],
                                        settings);
            for (int page = 0; page < 24; ++page) {
                std::string svg;
                creator.createPage(svg, templates[layout], page);
                ASSERT_FALSE(svg.empty()) << locale << " " << layout << " " << page;
                EXPECT_EQ(ubo_test::RenderSvg(svg), "") << locale << " " << layout << " " << page;
                ++pages;
            }
        }
    }
    // 20 locales, 2 layouts and 24 pages make 960. The count fails if the locale map shrinks or is
    // empty, when the loops alone would pass.
    EXPECT_EQ(pages, 20 * 2 * 24);
    CalendarPageCreator::setLocale("en_US");
}

}  // namespace

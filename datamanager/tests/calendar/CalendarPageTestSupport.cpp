// Templates, item groups and settings shared by the page tests of the calendar.
#include "calendar/CalendarPageTestSupport.h"

#include <fstream>
#include <sstream>

#include "core/json/CJsonObject.h"

namespace calendar_test {

using pelor::ubodatamanager::CalendarItem;
using pelor::ubodatamanager::CalendarItems;

namespace {

// Appends one item to the group, so the order of the calls is the order of group.items. Nothing
// checks for a repeated objectid or itemtype.
void Add(CalendarItems& group, const std::string& objectid, const std::string& itemtype) {
    auto item = CalendarItem::createInstance();
    item->objectid = objectid;
    item->itemtype = itemtype;
    group.items.push_back(item);
}

}  // namespace

// Binary mode keeps the bytes of the file as they are. A file that cannot be opened gives an empty
// string, not an error, so a wrong name shows up later as an empty template.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(UBO_DM_TEST_DATA) + "/calendar/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CalendarItemsList StandardItems(const std::string& basismonth) {
    auto group = CalendarItems::createInstance();
    group->basismonth = basismonth;
    Add(*group, "yr", "year");
    Add(*group, "mo", "month");
    // Items go up to 31 whatever the length of the month, which makes 2 + 31 * 2 = 64 items in the
    // group.
    for (int d = 1; d <= 31; ++d) {
        Add(*group, "d" + std::to_string(d), "day" + std::to_string(d));
        Add(*group, "w" + std::to_string(d), "week" + std::to_string(d));
    }
    return {group};
}

CalendarItemsList MatrixItems(const std::string& basismonth) {
    auto group = CalendarItems::createInstance();
    group->basismonth = basismonth;
    Add(*group, "yr", "year");
    Add(*group, "mo", "month");
    for (int c = 1; c <= 7; ++c) {
        Add(*group, "h" + std::to_string(c), "wcell" + std::to_string(c));
    }
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 7; ++c) {
            // Row and column become two digits, so r = 2 and c = 3 give "c23" for "cell23". With c
            // at most 7 no two cells share a number.
            const std::string rc = std::to_string(r * 10 + c);
            Add(*group, "c" + rc, "cell" + rc);
        }
    }
    for (int c = 1; c <= 7; ++c) {
        Add(*group, "m5" + std::to_string(c), "cell5" + std::to_string(c) + "-m");
    }
    return {group};
}

// Builds the JSON text and parses it. Formats are put between quotes without escaping, so they
// must not contain quotes or backslashes; holidays goes in raw and must itself be valid JSON.
std::shared_ptr<CalendarSettings> Settings(const SettingsValues& v) {
    pelor::ubodatamanager::json::CJsonObject json(
        R"({"style":{"common":{"dayOfWeekFormat":)" + std::to_string(v.dayOfWeekFormat) +
        R"(,"firstDayOfWeek":)" + std::to_string(v.firstDayOfWeek) + R"(,"range":)" +
        std::to_string(v.range) + R"(,"start":{"year":)" + std::to_string(v.year) + R"(,"month":)" +
        std::to_string(v.month) +
        R"(}},"day":{"dayFontFamily":"DF","dayOfWeekFontFamily":"WF","holidayFontColor":"#h",)"
        R"("saturdayFontColor":"#sa","sundayFontColor":"#su","weekdayFontColor":"#w"},)"
        R"("month":{"fontFamily":"MF","fontColor":"#m","format":")" +
        v.monthFormat + R"("},"year":{"fontFamily":"YF","fontColor":"#y","format":")" +
        v.yearFormat + R"("}},"holidays":)" + v.holidays + "}");
    return CalendarSettings::createInstance(json);
}

}  // namespace calendar_test

// The settings of a calendar work.
#pragma once

// The settings of a calendar work (start, range, first weekday, text formats, fonts, colours,
// holiday rules) with the rules expanded into a set of dates, and the item groups of a calendar
// template.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json/CJsonObject.h"

namespace pelor::ubodatamanager {

class CalendarSettings {
public:
    // The expansion of rules that cover every year reaches at most this many months past the
    // start, whatever the range holds.
    static constexpr int64_t kMaxExpandedMonths = 1200;

    // Reads the object's member "style" and "holidays" (absent or malformed members keep the
    // defaults; reading adds absent ones with null) and expands the holidays. A start month
    // outside 1 to 12 is moved into it by whole years.
    static std::shared_ptr<CalendarSettings> createInstance(json::CJsonObject& settings);

    // Writes everything but the holiday rules under "style" of the object, in place.
    void ToJson(json::CJsonObject& settings) const;
    // Recomputes the holiday dates from the rules, the start and the range.
    void initHolidayInfo();
    bool isHoliday(int year, int month, int day) const;

    std::vector<json::CJsonObject> holidayRules;
    std::set<int64_t> holidayDates;  // year * 10000 + month * 100 + day
    int dayOfWeekFormat = 0;
    int firstDayOfWeek = 0;
    int range = 1;
    int startMonth = 0;
    int startYear = 0;
    std::string dayFontFamily;
    std::string dayOfWeekFontFamily;
    std::string holidayFontColor;
    std::string saturdayFontColor;
    std::string sundayFontColor;
    std::string weekdayFontColor;
    std::string monthFontColor;
    std::string monthFontFamily;
    std::string monthFormat;
    std::string yearFontColor;
    std::string yearFontFamily;
    std::string yearFormat;
};

class CalendarItem {
public:
    static std::shared_ptr<CalendarItem> createInstance() {
        return std::make_shared<CalendarItem>();
    }

    std::string objectid;  // id of the SVG group the item fills
    std::string itemtype;  // "year", "month", a weekday id or a date id
};

class CalendarItems {
public:
    static std::shared_ptr<CalendarItems> createInstance() {
        return std::make_shared<CalendarItems>();
    }

    std::string basismonth;  // month offset of the group: "a+b" or "a-b"
    std::vector<std::shared_ptr<CalendarItem>> items;
};

using CalendarItemsList = std::vector<std::shared_ptr<CalendarItems>>;

// Reads a decimal integer at the start of the text (after spaces, with an optional sign) into
// out; false, and out unchanged, when there is none or it does not fit 32 bits.
bool ReadLeadingInt(const std::string& text, int& out);

}  // namespace pelor::ubodatamanager

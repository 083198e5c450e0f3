// The settings of a calendar work read from its JSON.
#include "core/calendar/CalendarSettings.h"

#include <climits>

#include "core/calendar/QZRDateTimeFormatterCommon.h"
#include "core/util/Util.h"

namespace pelor::ubodatamanager {

namespace {

using json::CJsonObject;

// An int member; a value that does not fit 32 bits counts as no number and keeps out.
void ReadInt(CJsonObject& object, const std::string& key, int& out) {
    // LONG_MIN marks that nothing was read. It needs its own test because where long has 32 bits
    // it equals INT_MIN and would pass the range check. If nothing usable is read, out keeps its
    // earlier value, which is how defaults survive.
    long value = LONG_MIN;
    object.GetLongValue(value, key);
    if (value != LONG_MIN && value >= INT_MIN && value <= INT_MAX) {
        out = static_cast<int>(value);
    }
}

// An absent member reads as 0, which initHolidayInfo takes as a fixed date for "dayType" and as no
// restriction for "month" and "year".
int RuleMember(CJsonObject& rule, const std::string& key) {
    int value = 0;
    ReadInt(rule, key, value);
    return value;
}

// The member as an object that writes through to object; replaced by an empty object first when
// it is absent, null or of another kind.
CJsonObject ObjectMember(CJsonObject& object, const std::string& key) {
    CJsonObject child;
    if (object.Exists(key) && !object.IsStringValue(key)) {
        object.GetObjectValue(child, key);
        std::string text;
        child.ToJsonString(text);
        // Only an object serialises with a leading brace, so arrays, numbers and null go on to be
        // replaced.
        if (!text.empty() && text[0] == '{') {
            return child;
        }
    }
    object.SetObjectValue(key, CJsonObject(std::string("{}")));
    // Fetched again after the replacement, so that the caller gets the member held by object and
    // not the temporary.
    object.GetObjectValue(child, key);
    return child;
}

// A day the month lacks is skipped, not moved: 31 adds nothing in April, and 29 February appears
// in leap years only. The caller has already ruled out days below 1.
void AddFixedDates(int64_t year, int64_t month, int day, std::set<int64_t>& dates) {
    if (day <= QZRDateTimeFormatterCommon::NumberOfDays(year, month)) {
        dates.insert(CalendarDateKey(year, month, day));
    }
}

// Walks the month and counts matching weekdays. Weekday 1 with occurrence 2 in January 2024 passes
// Monday the 1st and adds Monday the 8th. An occurrence the month does not reach, such as a fifth
// Monday where there are four, adds nothing.
void AddWeekdayDate(int64_t year, int64_t month, int weekday, int occurrence,
                    std::set<int64_t>& dates) {
    const int days = QZRDateTimeFormatterCommon::NumberOfDays(year, month);
    int count = 0;
    for (int day = 1; day <= days; ++day) {
        if (QZRDateTimeFormatterCommon::DaysOfWeek(year, month, day) != weekday) {
            continue;
        }
        ++count;
        // Occurrence 7 stands for the first such weekday of each month.
        if (count == occurrence || occurrence == 7) {
            dates.insert(CalendarDateKey(year, month, day));
            return;
        }
    }
}

}  // namespace

bool ReadLeadingInt(const std::string& text, int& out) {
    long long value = 0;
    if (!util::LeadingInteger(text, INT_MIN, INT_MAX, value)) {
        return false;
    }
    // The int limits were passed to the parser, so the cast loses nothing.
    out = static_cast<int>(value);
    return true;
}

// Reads the nested style objects, then the holiday rules, then corrects the start month and
// finally expands the rules. The expansion has to come last because it depends on the rules, the
// range and the corrected start.
std::shared_ptr<CalendarSettings> CalendarSettings::createInstance(CJsonObject& settings) {
    auto result = std::make_shared<CalendarSettings>();
    CalendarSettings& s = *result;

    CJsonObject style;
    settings.GetObjectValue(style, "style");
    CJsonObject common;
    style.GetObjectValue(common, "common");
    ReadInt(common, "dayOfWeekFormat", s.dayOfWeekFormat);
    ReadInt(common, "firstDayOfWeek", s.firstDayOfWeek);
    ReadInt(common, "range", s.range);
    CJsonObject start;
    common.GetObjectValue(start, "start");
    ReadInt(start, "month", s.startMonth);
    ReadInt(start, "year", s.startYear);

    CJsonObject day;
    style.GetObjectValue(day, "day");
    day.GetStringValue(s.dayFontFamily, "dayFontFamily");
    day.GetStringValue(s.dayOfWeekFontFamily, "dayOfWeekFontFamily");
    day.GetStringValue(s.holidayFontColor, "holidayFontColor");
    day.GetStringValue(s.saturdayFontColor, "saturdayFontColor");
    day.GetStringValue(s.sundayFontColor, "sundayFontColor");
    day.GetStringValue(s.weekdayFontColor, "weekdayFontColor");

    CJsonObject month;
    style.GetObjectValue(month, "month");
    month.GetStringValue(s.monthFontFamily, "fontFamily");
    month.GetStringValue(s.monthFontColor, "fontColor");
    month.GetStringValue(s.monthFormat, "format");
    CJsonObject year;
    style.GetObjectValue(year, "year");
    year.GetStringValue(s.yearFontFamily, "fontFamily");
    year.GetStringValue(s.yearFontColor, "fontColor");
    year.GetStringValue(s.yearFormat, "format");

    settings.GetObjectArrayValue(s.holidayRules, "holidays");
    // The rules outlive the object they were read from.
    for (CJsonObject& rule : s.holidayRules) {
        rule.InitForSerialize();
    }

    // A start month outside 1 to 12 moves into it by whole years, so that no month text is ever
    // asked for an invalid month.
    if (s.startMonth < 1 || s.startMonth > 12) {
        // Month 14 of 2024 gives 13, a shift of 1 and so February 2025. The default start of month
        // 0, year 0 gives December of year -1, which the bounds below raise to year 1.
        const int64_t months = int64_t{s.startMonth} - 1;
        const int64_t yearShift = months >= 0 ? months / 12 : -((-months + 11) / 12);
        int64_t newYear = int64_t{s.startYear} + yearShift;
        if (newYear < 1) {
            newYear = 1;
        } else if (newYear > 9999) {
            newYear = 9999;
        }
        s.startMonth = static_cast<int>(months - yearShift * 12 + 1);
        s.startYear = static_cast<int>(newYear);
    }

    s.initHolidayInfo();
    return result;
}

// Parents are fetched before their children, because replacing a parent later would drop the
// children already written. Members not named here keep their values. A start month corrected on
// reading is written in its corrected form.
void CalendarSettings::ToJson(CJsonObject& settings) const {
    CJsonObject style = ObjectMember(settings, "style");
    CJsonObject common = ObjectMember(style, "common");
    CJsonObject start = ObjectMember(common, "start");
    CJsonObject day = ObjectMember(style, "day");
    CJsonObject month = ObjectMember(style, "month");
    CJsonObject year = ObjectMember(style, "year");

    common.SetIntValue("dayOfWeekFormat", dayOfWeekFormat);
    common.SetIntValue("firstDayOfWeek", firstDayOfWeek);
    common.SetIntValue("range", range);
    start.SetIntValue("month", startMonth);
    start.SetIntValue("year", startYear);
    day.SetStringValue("dayFontFamily", dayFontFamily);
    day.SetStringValue("dayOfWeekFontFamily", dayOfWeekFontFamily);
    day.SetStringValue("holidayFontColor", holidayFontColor);
    day.SetStringValue("saturdayFontColor", saturdayFontColor);
    day.SetStringValue("sundayFontColor", sundayFontColor);
    day.SetStringValue("weekdayFontColor", weekdayFontColor);
    month.SetStringValue("fontFamily", monthFontFamily);
    month.SetStringValue("fontColor", monthFontColor);
    month.SetStringValue("format", monthFormat);
    year.SetStringValue("fontFamily", yearFontFamily);
    year.SetStringValue("fontColor", yearFontColor);
    year.SetStringValue("format", yearFormat);
}

// Has to be called again after a change to the rules, the start or the range, since isHoliday
// looks only at the expanded set. Clearing first removes dates of rules that no longer apply;
// dates produced by several rules merge in the set.
void CalendarSettings::initHolidayInfo() {
    holidayDates.clear();
    // Rules for every year span start year .. start year + (range + start month) / 12, with the
    // range bounded so that a huge value cannot make the expansion run for hours.
    const int64_t boundedRange = range < kMaxExpandedMonths ? range : kMaxExpandedMonths;
    // Start month 4 with range 12 gives 16 / 12 = 1, so the start year and the next are covered.
    // At the bound, 1200 + 12 months gives 101 years.
    const int64_t lastYearOffset = (boundedRange + startMonth) / 12;
    for (CJsonObject rule : holidayRules) {
        const int dayType = RuleMember(rule, "dayType");
        const int dayValue = RuleMember(rule, "day");
        const int monthValue = RuleMember(rule, "month");
        const int yearValue = RuleMember(rule, "year");
        // Applies to fixed dates only: in a weekday rule day 0 is valid and means Sunday.
        if (dayType == 0 && dayValue <= 0) {
            continue;
        }
        int64_t firstYear = startYear;
        int64_t lastYear = int64_t{startYear} + lastYearOffset;
        // A rule with its own year is expanded for that year alone, even outside the calendar's
        // span.
        if (yearValue >= 1) {
            firstYear = lastYear = yearValue;
        }
        if (monthValue > 12) {
            continue;
        }
        // A month of 0 or less covers all twelve months.
        const int firstMonth = monthValue >= 1 ? monthValue : 1;
        const int lastMonth = monthValue >= 1 ? monthValue : 12;
        // A rule for day 25, month 12 without a year, with start April 2024 and range 12, adds
        // 20241225 and 20251225. The 64-bit counter keeps years near the int limit from
        // overflowing.
        for (int64_t y = firstYear; y <= lastYear; ++y) {
            for (int64_t m = firstMonth; m <= lastMonth; ++m) {
                if (dayType == 0) {
                    AddFixedDates(y, m, dayValue, holidayDates);
                } else {
                    AddWeekdayDate(y, m, dayValue, dayType, holidayDates);
                }
            }
        }
    }
}

// Compares whole dates by key, so 3 May 2024 is looked up as 20240503. Dates beyond the expanded
// years are reported as ordinary days, unless a rule named that year.
bool CalendarSettings::isHoliday(int year, int month, int day) const {
    return holidayDates.count(CalendarDateKey(year, month, day)) != 0;
}

}  // namespace pelor::ubodatamanager

// Date arithmetic and date texts of the calendar code.
#pragma once

// Date arithmetic and date texts of the calendar code: month lengths, weekdays, weekday, month
// and year texts in the formats a calendar's settings name, and the Japanese era list.
// Months are 1 to 12, weekdays 0 (Sunday) to 6 (Saturday).

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/CJsonObject.h"

namespace pelor::ubodatamanager {

// Names of the text formats; compared whole and case-sensitively.
class CalendarStyleData {
public:
    CalendarStyleData() = delete;

    enum DayOfWeekFormat {
        DAY_OF_WEEK_SHORT = 0,    // current short weekday list
        DAY_OF_WEEK_ENGLISH = 1,  // "SUN" ... "SAT"
        DAY_OF_WEEK_LONG = 2,     // current long weekday list
    };

    static std::string KEY_MONTH_TEXT_COMMON_NONE() { return "None"; }
    static std::string KEY_MONTH_TEXT_COMMON_NATIVE() { return "Native"; }
    static std::string KEY_MONTH_TEXT_JA_JAPANESE() { return "Japanese"; }
    static std::string KEY_MONTH_TEXT_JA_ENGLISH() { return "English"; }
    static std::string KEY_YEAR_TEXT_COMMON_NONE() { return "None"; }
    static std::string KEY_YEAR_TEXT_JA_NONE() { return "None"; }
    static std::string KEY_YEAR_TEXT_JA_JAPANESE() { return "Native"; }
    static std::string KEY_YEAR_TEXT_JA_JAPANESE_CALENDAR() { return "JapaneseCalendar"; }
};

extern const std::vector<std::string> MONTH_TEXT_EN;  // "Jan" ... "Dec"
inline constexpr const char* MONTH_JA = "月";

class QZRDateTimeFormatterCommon {
public:
    QZRDateTimeFormatterCommon() = delete;

    // 30 for months 4, 6, 9 and 11; 28 or 29 for month 2 (Gregorian rule); 31 for every other
    // value.
    static int getNumberOfDays(int year, int month);
    // Weekday 0 (Sunday) to 6 by Zeller's congruence.
    static int getDaysOfWeek(int year, int month, int day);
    // Raise std::out_of_range for a weekday outside 0 to 6 or a month outside 1 to 12.
    static std::string getDaysOfWeekText(int weekday, CalendarStyleData::DayOfWeekFormat format);
    static std::string getMonthText(int month, const std::string& format);
    // The month decides the era in the year of an era change.
    static std::string getYearText(int year, int month, const std::string& format);
    // Appends the records of the array "gengo" of the text, oldest era first.
    static void setGengoText(const std::string& text);
    static bool checkGengoData();

    // The same rules over 64-bit values, for callers whose years come from sums.
    static int NumberOfDays(int64_t year, int64_t month);
    static int DaysOfWeek(int64_t year, int64_t month, int64_t day);

    // Era records {"wareki", "begin_year", "begin_month"}; only ever appended to.
    static std::vector<json::CJsonObject> gengoJsons;
};

// year * 10000 + month * 100 + day, without overflow for any 32-bit parts.
inline int64_t CalendarDateKey(int64_t year, int64_t month, int64_t day) {
    return year * 10000 + month * 100 + day;
}

}  // namespace pelor::ubodatamanager

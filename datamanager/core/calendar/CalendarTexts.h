// Process-wide text tables of the calendar code: month and weekday texts of the locales.
#pragma once

// Process-wide text tables of the calendar code: the month and weekday texts of the 20 locales,
// the current lists that page filling reads, the item-type texts and the compiled id patterns.
// All of them are built when the library is loaded, in one translation unit, in a fixed order.

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace pelor::ubodatamanager {

using CalendarTextList = std::vector<std::string>;
using CalendarLocaleMap = std::map<std::string, CalendarTextList>;

// Pattern texts of item ids and month offsets.
inline constexpr const char* REGEX_DATE_CELL = "^cell([0-9])([0-9])(\\-m)?$";
inline constexpr const char* REGEX_DATE_CELL_ONLY_MULTI = "^cell([0-9])([0-9])\\-m$";
inline constexpr const char* REGEX_BASED_MONTH = "^[0-9]{1,2}[\\+\\-][0-9]{1,2}$";
inline constexpr const char* REGEX_BASED_MONTH_PLUS = "^([0-9]{1,2})\\+([0-9]{1,2})$";
inline constexpr const char* REGEX_BASED_MONTH_MINUS = "^([0-9]{1,2})\\-([0-9]{1,2})$";
inline constexpr const char* REGEX_WCELL = "^wcell([0-9])$";
inline constexpr const char* REGEX_WEEK = "^week([0-9]{1,2})$";
inline constexpr const char* REGEX_DAY = "^day([0-9]{1,2})$";

extern const std::string ENTRY_TYPE_CELL;  // "cell"
extern const std::string ENTRY_TYPE_DAY;   // "day"
extern const std::string ENTRY_TYPE_WEEK;  // "week"

// Id patterns; every use is a whole-text match.
extern const std::regex patternDateCell;
extern const std::regex patternCellOnlyMulti;
extern const std::regex patternBasedMonth_Plus;
extern const std::regex patternBasedMonth_Minus;
extern const std::regex patternWcell;
extern const std::regex patternWeek;
extern const std::regex patternDay;

extern const CalendarTextList WEEKDAY_TEXT_EN;  // Sunday first

// Keyed by locale ("ja_JP", "en_US", ...): 12 month texts January first, 7 weekday texts Sunday
// first.
extern const CalendarLocaleMap monthLocaleMap;
extern const CalendarLocaleMap weekLocaleMap;
extern const CalendarLocaleMap weekLongLocaleMap;

// The current lists; empty until a locale or a list is set. Unguarded: changed and read on the
// host's calling thread only.
extern CalendarTextList monthTextList;
extern CalendarTextList daysOfWeekTextList;
extern CalendarTextList daysOfWeekLongTextList;

}  // namespace pelor::ubodatamanager

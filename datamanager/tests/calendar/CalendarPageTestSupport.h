// Templates, item groups and settings shared by the page tests of the calendar.
#pragma once

// Templates, item groups and settings shared by the page tests of the calendar.

#include <memory>
#include <string>

#include "core/calendar/CalendarSettings.h"

namespace calendar_test {

using pelor::ubodatamanager::CalendarItemsList;
using pelor::ubodatamanager::CalendarSettings;

// A file of datamanager/tests/data/calendar/.
std::string Fixture(const std::string& name);

// The items of standard.svg: year "yr", month "mo", day<n> "d<n>", week<n> "w<n>" (n 1 to 31).
CalendarItemsList StandardItems(const std::string& basismonth = "0+0");
// The items of matrix.svg: year, month, wcell1-7 "h1"-"h7", cellRC "cRC" for every row and
// column, and cell5C-m "m5C".
CalendarItemsList MatrixItems(const std::string& basismonth = "0+0");

struct SettingsValues {
    int year = 2024;
    int month = 1;
    int range = 12;
    int firstDayOfWeek = 0;
    int dayOfWeekFormat = 0;
    std::string yearFormat = "None";
    std::string monthFormat = "None";
    std::string holidays = "[]";
};

// Settings with the colours "#w" (weekday), "#sa", "#su", "#h" (holiday), "#m" (month), "#y"
// (year) and the fonts "DF" (day), "WF" (weekday), "MF" (month), "YF" (year).
std::shared_ptr<CalendarSettings> Settings(const SettingsValues& values);

}  // namespace calendar_test

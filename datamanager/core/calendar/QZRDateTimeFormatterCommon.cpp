// Date arithmetic and date texts of the calendar code.
#include "core/calendar/QZRDateTimeFormatterCommon.h"

#include <climits>
#include <stdexcept>

#include "core/calendar/CalendarTexts.h"

namespace pelor::ubodatamanager {

// Works out month lengths and weekdays and writes the weekday, month and year texts of a calendar
// in a named format. The arithmetic depends on its arguments alone, while the texts also read
// shared state: the current locale lists, which can still be empty, and the era records in
// gengoJsons. setGengoText has to run before getYearText can put an era name into a year; the
// records are then turned into eras anew for each such text. An unknown format gives an empty
// text, but the weekday and month texts throw for a number out of range.
const std::vector<std::string> MONTH_TEXT_EN = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr const char* kYearSuffix = "年";
constexpr const char* kFirstYear = "元";

struct Era {
    std::string name;
    int64_t beginYear = 0;
    int64_t beginMonth = 0;
};

// Whether the record carries all three members with a usable month; a record that does not is
// left out of the search.
bool ReadEra(json::CJsonObject record, Era& era) {
    if (!record.Exists("wareki") || !record.Exists("begin_year") || !record.Exists("begin_month")) {
        return false;
    }
    long year = LONG_MIN;
    // Starts outside 1 to 12, so a month that is not filled in fails the range test below.
    long month = 0;
    record.GetStringValue(era.name, "wareki");
    record.GetLongValue(year, "begin_year");
    record.GetLongValue(month, "begin_month");
    if (month < 1 || month > 12 || year < INT_MIN || year > INT_MAX) {
        return false;
    }
    era.beginYear = year;
    era.beginMonth = month;
    return true;
}

std::string YearInEra(int64_t number) {
    return number == 1 ? std::string(kFirstYear) : std::to_string(number);
}

std::string JapaneseCalendarYear(int year, int month) {
    std::vector<Era> eras;
    for (const json::CJsonObject& record : QZRDateTimeFormatterCommon::gengoJsons) {
        Era era;
        if (ReadEra(record, era)) {
            eras.push_back(era);
        }
    }
    // With no usable era the plain year is written, and year 1 or lower becomes 元年.
    if (eras.empty()) {
        return (year < 2 ? std::string(kFirstYear) : std::to_string(year)) + kYearSuffix;
    }
    // Walks from the newest era back, so the record order matters. With eras beginning 1989/1 and
    // 2019/5, April 2019 fails the newer one (4 < 5) and matches the older one, whose end is
    // 2019/4: year 2019 - 1989 + 1 = 31. May 2019 matches the newer one as its first year, 元年.
    for (size_t i = eras.size(); i-- > 0;) {
        const Era& era = eras[i];
        int64_t endYear = 9999;
        // The newest era has no successor and runs through the whole of 9999: comparing the month
        // with itself holds for each month of that year.
        int64_t endMonth = month;
        if (i + 1 < eras.size()) {
            const Era& next = eras[i + 1];
            // An era that begins in January ends the one before it in December of the previous
            // year; beginMonth - 1 would give month 0.
            if (next.beginMonth == 1) {
                endYear = next.beginYear - 1;
                endMonth = 12;
            } else {
                endYear = next.beginYear;
                endMonth = next.beginMonth - 1;
            }
        }
        const bool inside = (era.beginYear < year && year < endYear) ||
                            (year == era.beginYear && month >= era.beginMonth) ||
                            (year == endYear && month <= endMonth);
        if (inside) {
            return era.name + YearInEra(int64_t{year} - era.beginYear + 1) + kYearSuffix;
        }
    }
    // Before the oldest era (or after the newest one ends): no era name.
    return std::to_string(year) + kYearSuffix;
}

// Gives an empty text when the list holds fewer than the needed entries, which covers lists not
// set yet.
std::string Entry(const CalendarTextList& list, size_t index, size_t needed) {
    return list.size() >= needed ? list[index] : std::string();
}

}  // namespace

int QZRDateTimeFormatterCommon::NumberOfDays(int64_t year, int64_t month) {
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        return 30;
    }
    if (month == 2) {
        return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
    }
    return 31;
}

int QZRDateTimeFormatterCommon::DaysOfWeek(int64_t year, int64_t month, int64_t day) {
    // The formula counts January and February as months 13 and 14 of the year before. 1 January
    // 2024 becomes month 13 of 2023: 1 + 35 + 2023 + 505 - 20 + 5 = 2549, and 2549 % 7 = 1, a
    // Monday.
    if (month == 1 || month == 2) {
        month += 12;
        year -= 1;
    }
    const int64_t w = (day + (13 * month + 8) / 5 + year + year / 4 - year / 100 + year / 400) % 7;
    // The remainder takes the sign of the sum, so a negative year can give -6 to -1; adding 7
    // brings it back to 0 to 6.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int QZRDateTimeFormatterCommon::getNumberOfDays(int year, int month) {
    return NumberOfDays(year, month);
}

int QZRDateTimeFormatterCommon::getDaysOfWeek(int year, int month, int day) {
    return DaysOfWeek(year, month, day);
}

std::string QZRDateTimeFormatterCommon::getDaysOfWeekText(
    int weekday, CalendarStyleData::DayOfWeekFormat format) {
    if (weekday < 0 || weekday > 6) {
        throw std::out_of_range("weekday outside 0 to 6");
    }
    const size_t index = static_cast<size_t>(weekday);
    switch (format) {
        case CalendarStyleData::DAY_OF_WEEK_SHORT:
            // A weekday list with fewer than 7 entries counts as not set, even if it has this
            // index.
            return Entry(daysOfWeekTextList, index, 7);
        case CalendarStyleData::DAY_OF_WEEK_ENGLISH:
            return WEEKDAY_TEXT_EN[index];
        case CalendarStyleData::DAY_OF_WEEK_LONG:
            return Entry(daysOfWeekLongTextList, index, 7);
    }
    return std::string();
}

std::string QZRDateTimeFormatterCommon::getMonthText(int month, const std::string& format) {
    // Checked before the format, so a bad month throws even for a format that is unknown.
    if (month < 1 || month > 12) {
        throw std::out_of_range("month outside 1 to 12");
    }
    const size_t index = static_cast<size_t>(month - 1);
    if (format == CalendarStyleData::KEY_MONTH_TEXT_COMMON_NONE()) {
        return std::to_string(month);
    }
    if (format == CalendarStyleData::KEY_MONTH_TEXT_COMMON_NATIVE()) {
        // Unlike the weekday lists, a short month list still serves the months it has.
        return Entry(monthTextList, index, index + 1);
    }
    if (format == CalendarStyleData::KEY_MONTH_TEXT_JA_JAPANESE()) {
        return std::to_string(month) + MONTH_JA;
    }
    if (format == CalendarStyleData::KEY_MONTH_TEXT_JA_ENGLISH()) {
        return MONTH_TEXT_EN[index];
    }
    return std::string();
}

std::string QZRDateTimeFormatterCommon::getYearText(int year, int month,
                                                    const std::string& format) {
    if (format == CalendarStyleData::KEY_YEAR_TEXT_JA_NONE()) {
        return std::to_string(year);
    }
    if (format == CalendarStyleData::KEY_YEAR_TEXT_JA_JAPANESE()) {
        return std::to_string(year) + kYearSuffix;
    }
    if (format == CalendarStyleData::KEY_YEAR_TEXT_JA_JAPANESE_CALENDAR()) {
        return JapaneseCalendarYear(year, month);
    }
    return std::string();
}

void QZRDateTimeFormatterCommon::setGengoText(const std::string& text) {
    json::CJsonObject root;
    root.InitForSerialize(text);
    // Remembers where the new records start, as earlier ones stay in front of them.
    const size_t before = gengoJsons.size();
    root.GetObjectArrayValue(gengoJsons, "gengo");
    // The records outlive the parsed text: none may point back to it.
    for (size_t i = before; i < gengoJsons.size(); ++i) {
        gengoJsons[i].InitForSerialize();
    }
}

bool QZRDateTimeFormatterCommon::checkGengoData() {
    // Counts records, not usable eras: ReadEra may still leave them out of the search.
    return !gengoJsons.empty();
}

}  // namespace pelor::ubodatamanager

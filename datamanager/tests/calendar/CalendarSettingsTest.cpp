// Tests of the calendar work settings read from JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/calendar/CalendarSettings.h"
#include "core/json/CJsonObject.h"

namespace {

using pelor::ubodatamanager::CalendarSettings;
using pelor::ubodatamanager::json::CJsonObject;
using Dates = std::set<int64_t>;

// The range is passed as text so that a test can write any number literal into the JSON. The
// holidays are inserted as raw JSON, which lets tests pass arrays with odd elements or no array at
// all.
std::string SettingsText(const std::string& holidays, int startYear = 2024, int startMonth = 1,
                         const std::string& range = "12") {
    return R"({"style":{"common":{"range":)" + range + R"(,"start":{"year":)" +
           std::to_string(startYear) + R"(,"month":)" + std::to_string(startMonth) +
           R"(}}},"holidays":)" + holidays + "}";
}

// Returns the dates that the rules expand to, as keys of the form year * 10000 + month * 100 +
// day: 8 January 2024 is 20240108. Being a set, the result is sorted and holds a duplicate date
// once.
Dates Expand(const std::string& holidays, int startYear = 2024, int startMonth = 1,
             const std::string& range = "12") {
    CJsonObject json(SettingsText(holidays, startYear, startMonth, range));
    return CalendarSettings::createInstance(json)->holidayDates;
}

TEST(CalendarSettings, ReadsEveryMemberAndAcceptsNumbersAsText) {
    // dayOfWeekFormat and the start year are given as text, the other numbers as plain JSON
    // numbers, and both forms must read alike.
    CJsonObject json(R"({"style":{"common":{"dayOfWeekFormat":"2","firstDayOfWeek":1,"range":24,
        "start":{"month":11,"year":"2024"}},
        "day":{"dayFontFamily":"DF","dayOfWeekFontFamily":"WF","holidayFontColor":"#h",
               "saturdayFontColor":"#sa","sundayFontColor":"#su","weekdayFontColor":"#w"},
        "month":{"fontFamily":"MF","fontColor":"#m","format":"Native"},
        "year":{"fontFamily":"YF","fontColor":"#y","format":"JapaneseCalendar"}},
        "holidays":[]})");
    auto s = CalendarSettings::createInstance(json);
    EXPECT_EQ(s->dayOfWeekFormat, 2);
    EXPECT_EQ(s->firstDayOfWeek, 1);
    EXPECT_EQ(s->range, 24);
    EXPECT_EQ(s->startMonth, 11);
    EXPECT_EQ(s->startYear, 2024);
    // The six values differ from each other, so joining them in a fixed order also catches two
    // members that were swapped.
    EXPECT_EQ(s->dayFontFamily + s->dayOfWeekFontFamily + s->holidayFontColor +
                  s->saturdayFontColor + s->sundayFontColor + s->weekdayFontColor,
              "DFWF#h#sa#su#w");
    EXPECT_EQ(s->monthFontFamily + s->monthFontColor + s->monthFormat, "MF#mNative");
    EXPECT_EQ(s->yearFontFamily + s->yearFontColor + s->yearFormat, "YF#yJapaneseCalendar");
}

TEST(CalendarSettings, MissingAndOutOfRangeValuesKeepTheDefaults) {
    CJsonObject empty(std::string("{}"));
    auto s = CalendarSettings::createInstance(empty);
    EXPECT_EQ(s->range, 1);
    EXPECT_EQ(s->dayOfWeekFormat, 0);
    EXPECT_TRUE(s->holidayRules.empty());
    EXPECT_TRUE(s->monthFormat.empty());
    // Reading adds the absent members with null.
    std::string text;
    empty.ToJsonString(text);
    EXPECT_EQ(text, R"({"holidays":null,"style":null})");

    // 4294967298 is 2^32 + 2, so cutting it to 32 bits would give a range of 2; the expected 1
    // shows that it is rejected instead. The text 99999999999 is too large as well, and "x" is no
    // number.
    CJsonObject big(R"({"style":{"common":{"range":4294967298,"dayOfWeekFormat":"99999999999",
        "firstDayOfWeek":"x","start":{"month":3,"year":2024}}}})");
    s = CalendarSettings::createInstance(big);
    EXPECT_EQ(s->range, 1);
    EXPECT_EQ(s->dayOfWeekFormat, 0);
    EXPECT_EQ(s->firstDayOfWeek, 0);
}

TEST(CalendarSettings, StartMonthIsNormalisedByWholeYears) {
    struct Case {
        int year, month, wantYear, wantMonth;
    };
    // Month 0 is December of the year before and month -12 lies a further twelve months back,
    // hence December 2022. The year is then held within 1 to 9999 while the month stays: 9999/13
    // would be January 10000 and becomes January 9999.
    for (const Case& c : std::vector<Case>{{2024, 13, 2025, 1},
                                           {2024, 0, 2023, 12},
                                           {2024, 25, 2026, 1},
                                           {2024, -12, 2022, 12},
                                           {9999, 13, 9999, 1},
                                           {1, 0, 1, 12},
                                           {2024, 12, 2024, 12}}) {
        CJsonObject json(SettingsText("[]", c.year, c.month));
        auto s = CalendarSettings::createInstance(json);
        EXPECT_EQ(s->startYear, c.wantYear) << c.year << "/" << c.month;
        EXPECT_EQ(s->startMonth, c.wantMonth) << c.year << "/" << c.month;
    }
    // The smallest 32-bit values would overflow if a year or month were subtracted in 32-bit
    // arithmetic. The year must end at the lower bound; for the month the test asks just for a
    // valid one.
    CJsonObject extreme(
        R"({"style":{"common":{"start":{"month":-2147483648,"year":-2147483648}}}})");
    auto s = CalendarSettings::createInstance(extreme);
    EXPECT_EQ(s->startYear, 1);
    EXPECT_TRUE(s->startMonth >= 1 && s->startMonth <= 12);
}

TEST(CalendarSettings, FixedDateRules) {
    // The span of rules for every year: 2024 to 2024 + (12 + 1) / 12.
    EXPECT_EQ(Expand(R"([{"dayType":0,"day":1,"month":1,"year":0}])"), (Dates{20240101, 20250101}));
    // Start in December with range 11: (11 + 12) / 12 = 1 still reaches the next year.
    EXPECT_EQ(Expand(R"([{"day":1,"month":1}])", 2024, 12, "11"), (Dates{20240101, 20250101}));
    // Range 10 from February: (10 + 2) / 12 = 1; range 9: the start year only.
    EXPECT_EQ(Expand(R"([{"day":1,"month":1}])", 2024, 2, "9"), (Dates{20240101}));
    // The span covers 2024 and 2025, but 2025 has no 29 February, so that year yields no date
    // instead of 1 March.
    EXPECT_EQ(Expand(R"([{"day":29,"month":2,"year":0}])"), (Dates{20240229}));
    // Month 0 stands for all months, and those without a 31st are left out.
    EXPECT_EQ(Expand(R"([{"day":31,"month":0,"year":2024}])"),
              (Dates{20240131, 20240331, 20240531, 20240731, 20240831, 20241031, 20241231}));
    // A rule with its own year ignores the span: 2030 is outside 2024 to 2025 and still counts.
    // Members given as text are accepted here too.
    EXPECT_EQ(Expand(R"([{"day":"5","month":"3","year":"2030"}])"), (Dates{20300305}));
    // Day 0 and day -1 are no dates, so both rules yield nothing.
    EXPECT_EQ(Expand(R"([{"day":0,"month":1,"year":2024},{"day":-1}])"), Dates{});
    // Not objects, duplicates, a month beyond December.
    EXPECT_EQ(Expand(R"([5,"x",null,[1],{"day":3,"month":5,"year":2024},)"
                     R"({"day":3,"month":5,"year":2024},{"day":3,"month":13,"year":2024}])"),
              (Dates{20240503}));
    // A single object in place of the array is not treated as one rule.
    EXPECT_EQ(Expand(R"({"day":1})"), Dates{});
}

// dayType 1 to 5 picks the occurrence of a weekday in the month, and day is the weekday counted
// from Sunday = 0. 1 January 2024 is a Monday, so the second Monday is the 8th.
TEST(CalendarSettings, WeekdayRules) {
    // Second Monday of January 2024.
    EXPECT_EQ(Expand(R"([{"dayType":2,"day":1,"month":1,"year":2024}])"), (Dates{20240108}));
    // Fifth Sundays of 2024: only the months that have one.
    EXPECT_EQ(Expand(R"([{"dayType":5,"day":0,"month":0,"year":2024}])"),
              (Dates{20240331, 20240630, 20240929, 20241229}));
    // Third Monday of September for every year of the span (2024 and 2025).
    EXPECT_EQ(Expand(R"([{"dayType":3,"day":1,"month":9}])"), (Dates{20240916, 20250915}));
    // Occurrence 7 is the first such weekday of each month; 6 never exists.
    EXPECT_EQ(Expand(R"([{"dayType":7,"day":3,"month":5,"year":2024}])"), (Dates{20240501}));
    // Month 0 tries all twelve months, and still no date comes out.
    EXPECT_EQ(Expand(R"([{"dayType":6,"day":3,"month":0,"year":2024}])"), Dates{});
    // Weekdays run from 0 to 6, so 7 matches no day and is not taken as another Sunday.
    EXPECT_EQ(Expand(R"([{"dayType":1,"day":7,"month":1,"year":2024}])"), Dates{});
}

TEST(CalendarSettings, HugeValuesStayBoundedAndDefined) {
    // A range of 2^31 - 1 expands at most 1200 months past the start: 101 years.
    const Dates dates = Expand(R"([{"day":1,"month":1}])", 2024, 1, "2147483647");
    // The span ends at 2024 + (1200 + 1) / 12 = 2124, which makes 101 New Year's Days with both
    // ends counted. The set is sorted, so its last element is the latest date.
    EXPECT_EQ(dates.size(), 101u);
    EXPECT_EQ(*dates.rbegin(), 21240101);
    // A range far below zero covers no year.
    EXPECT_EQ(Expand(R"([{"day":1,"month":1}])", 2024, 1, "-2147483648"), Dates{});
    // Division truncates toward zero: (-13 + 1) / 12 is -1, which ends the span in 2023, before it
    // starts. With -12 the quotient is -11 / 12 = 0, and 2024 itself remains.
    EXPECT_EQ(Expand(R"([{"day":1,"month":1}])", 2024, 1, "-13"), Dates{});
    EXPECT_EQ(Expand(R"([{"day":1,"month":1}])", 2024, 1, "-12"), (Dates{20240101}));
    // Keys of the largest years are exact, beyond 32 bits.
    CJsonObject json(SettingsText(R"([{"day":31,"month":12,"year":2147483647}])"));
    auto s = CalendarSettings::createInstance(json);
    // The key is 21474836471231. The int64_t on the first factor makes the multiplication 64-bit;
    // as int it would overflow.
    EXPECT_EQ(s->holidayDates, (Dates{int64_t{2147483647} * 10000 + 1231}));
    EXPECT_TRUE(s->isHoliday(2147483647, 12, 31));
    EXPECT_FALSE(s->isHoliday(2147483647, 12, 30));
    EXPECT_EQ(s->range, 12);
}

// The dates are worked out when the settings are created, and changing startYear does not touch
// them. initHolidayInfo replaces the old dates, so 2024 is gone afterwards, and range 12 from
// January covers 2030 and 2031.
TEST(CalendarSettings, HolidaysGoStaleUntilRecomputed) {
    CJsonObject json(SettingsText(R"([{"day":1,"month":1}])"));
    auto s = CalendarSettings::createInstance(json);
    s->startYear = 2030;
    EXPECT_TRUE(s->isHoliday(2024, 1, 1));
    EXPECT_FALSE(s->isHoliday(2030, 1, 1));
    s->initHolidayInfo();
    EXPECT_FALSE(s->isHoliday(2024, 1, 1));
    EXPECT_TRUE(s->isHoliday(2030, 1, 1));
    EXPECT_TRUE(s->isHoliday(2031, 1, 1));
}

TEST(CalendarSettings, ToJsonWritesStyleInPlace) {
    CJsonObject json(R"({"style":{"common":{"range":24,"start":{"month":11,"year":2024},
        "extra":1},"day":{"sundayFontColor":"#f00"},"month":{"format":"Native"}},
        "holidays":[{"day":1,"month":1}],"other":true})");
    auto s = CalendarSettings::createInstance(json);
    s->range = 6;
    s->startYear = 2025;
    // The style here is a number and has to be replaced by an object, while the holidays and the
    // unknown member must come through unchanged.
    CJsonObject same(R"({"style":5,"holidays":[1],"keep":"k"})");
    s->ToJson(same);
    std::string text;
    same.ToJsonString(text);
    // The comparison is exact, so it also fixes the alphabetical order of the keys and that unset
    // texts are written as empty strings, not left out.
    EXPECT_EQ(text, R"({"holidays":[1],"keep":"k","style":{"common":{"dayOfWeekFormat":0,)"
                    R"("firstDayOfWeek":0,"range":6,"start":{"month":11,"year":2025}},"day":{)"
                    R"("dayFontFamily":"","dayOfWeekFontFamily":"","holidayFontColor":"",)"
                    R"("saturdayFontColor":"","sundayFontColor":"#f00","weekdayFontColor":""},)"
                    R"("month":{"fontColor":"","fontFamily":"","format":"Native"},)"
                    R"("year":{"fontColor":"","fontFamily":"","format":""}}})");
    // In place over an existing style: other members stay.
    s->ToJson(json);
    json.ToJsonString(text);
    EXPECT_NE(text.find(R"("extra":1)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("range":6)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("holidays":[{"day":1,"month":1}])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("other":true)"), std::string::npos) << text;

    // Writing into an empty object creates the whole style, including the year section that the
    // source lacked, but adds no holidays member.
    CJsonObject empty(std::string("{}"));
    s->ToJson(empty);
    empty.ToJsonString(text);
    EXPECT_EQ(text.find("holidays"), std::string::npos);
    EXPECT_NE(text.find(R"("year":{"fontColor")"), std::string::npos);
}

}  // namespace

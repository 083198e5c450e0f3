// Tests of the calendar's date arithmetic and date texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/calendar/CalendarPageCreator.h"
#include "core/calendar/CalendarTexts.h"
#include "core/calendar/QZRDateTimeFormatterCommon.h"

namespace {

using namespace pelor::ubodatamanager;
using F = QZRDateTimeFormatterCommon;
using Strings = std::vector<std::string>;

constexpr CalendarStyleData::DayOfWeekFormat kShort = CalendarStyleData::DAY_OF_WEEK_SHORT;
constexpr CalendarStyleData::DayOfWeekFormat kEnglish = CalendarStyleData::DAY_OF_WEEK_ENGLISH;
constexpr CalendarStyleData::DayOfWeekFormat kLong = CalendarStyleData::DAY_OF_WEEK_LONG;

// Oldest era first, each with the year and month in which it begins; the expected era years are
// counted from these.
const char* const kBuiltInEras =
    R"({"gengo":[{"wareki":"昭和","begin_year":1926,"begin_month":12},)"
    R"({"wareki":"平成","begin_year":1989,"begin_month":1}]})";

// Resets the process-wide lists and the era list around every test.
class CalendarFormat : public ::testing::Test {
protected:
    // Clearing only afterwards would not be enough: the page tests leave the English lists filled
    // if they run earlier in the same program.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        monthTextList.clear();
        daysOfWeekTextList.clear();
        daysOfWeekLongTextList.clear();
        F::gengoJsons.clear();
    }
};

TEST_F(CalendarFormat, MonthLengths) {
    struct Case {
        int year, month, days;
    };
    // A year divisible by 100 has a leap day only if 400 divides it too: 1900 and 2100 give 28,
    // 2000 and 2400 give 29. The rule also holds below zero, so February of -4 has 29 days. The
    // months 0 and 13 answer 31 instead of failing.
    for (const Case& c : std::vector<Case>{{1900, 2, 28},
                                           {2000, 2, 29},
                                           {2024, 2, 29},
                                           {2023, 2, 28},
                                           {2100, 2, 28},
                                           {2400, 2, 29},
                                           {2023, 1, 31},
                                           {2023, 4, 30},
                                           {2023, 6, 30},
                                           {2023, 9, 30},
                                           {2023, 11, 30},
                                           {2023, 12, 31},
                                           {2023, 13, 31},
                                           {2023, 0, 31},
                                           {-4, 2, 29},
                                           {INT32_MAX, 2, 28}}) {
        EXPECT_EQ(F::getNumberOfDays(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
}

TEST_F(CalendarFormat, WeekdaysMatchAnIndependentDayCount) {
    struct Case {
        int year, month, day, weekday;
    };
    // Weekdays count from 0 for Sunday to 6 for Saturday, the order of the weekday texts. Several
    // dates lie at the turn of a year or around the leap day, where a day formula easily slips: 29
    // February 2000 is a Tuesday, 2, and 1 March 2024 a Friday, 5.
    for (const Case& c : std::vector<Case>{{2024, 1, 1, 1},
                                           {2000, 2, 29, 2},
                                           {1989, 1, 8, 0},
                                           {2024, 3, 1, 5},
                                           {2024, 9, 1, 0},
                                           {1970, 1, 1, 4},
                                           {2023, 12, 31, 0}}) {
        EXPECT_EQ(F::getDaysOfWeek(c.year, c.month, c.day), c.weekday)
            << c.year << "-" << c.month << "-" << c.day;
    }
    // Walking day by day from Thursday 1 January 1970 over 2000 days agrees with the congruence.
    int year = 1970, month = 1, day = 1, weekday = 4;
    // The walk takes its month ends from getNumberOfDays, so it checks the two functions against
    // each other. It runs into June 1975 and crosses 29 February 1972 on the way.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(F::getDaysOfWeek(year, month, day), weekday)
            << year << "-" << month << "-" << day;
        weekday = (weekday + 1) % 7;
        if (++day > F::getNumberOfDays(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // Extreme values stay defined.
    const int w = F::getDaysOfWeek(INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_TRUE(w >= 0 && w <= 6);
    EXPECT_TRUE(F::getDaysOfWeek(INT32_MIN, 1, 1) >= 0);
}

TEST_F(CalendarFormat, TablesHoldTheTwentyLocales) {
    const Strings keys = {"ja_JP", "en_US", "fr_FR", "de_DE", "it_IT", "es_ES", "pt_BR",
                          "nl_NL", "da_DK", "nb_NO", "sv_SE", "fi_FI", "pl_PL", "cs_CZ",
                          "ru_RU", "zh_CN", "zh_TW", "ko_KR", "th_TH", "id_ID"};
    // Equal size and the presence of each key together mean that a map holds these twenty locales
    // and no other. The pointer comparison picks the expected length: twelve for the month table,
    // seven for the two weekday tables.
    for (const CalendarLocaleMap* map : {&monthLocaleMap, &weekLocaleMap, &weekLongLocaleMap}) {
        ASSERT_EQ(map->size(), keys.size());
        for (const std::string& key : keys) {
            ASSERT_EQ(map->count(key), 1u) << key;
            EXPECT_EQ(map->at(key).size(), map == &monthLocaleMap ? 12u : 7u) << key;
        }
    }
    EXPECT_EQ(monthLocaleMap.at("en_US"), MONTH_TEXT_EN);
    EXPECT_EQ(WEEKDAY_TEXT_EN, (Strings{"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}));
}

TEST_F(CalendarFormat, LocaleTextsExactly) {
    struct Case {
        std::string locale;
        int month;
        std::string native;
        int weekday;
        std::string shortText, longText;
    };
    // Months count from 1 and weekdays from 0, so for de_DE month 3 is the third entry, Mrz, and
    // weekday 3 the fourth, MI. Upper and lower case belong to the expected texts.
    for (const Case& c : std::vector<Case>{
             {"de_DE", 3, "Mrz", 3, "MI", "Mittwoch"},
             {"th_TH", 1, "ม.ค.", 4, "พฤ.", "วันพฤหัสบดี"},
             {"pl_PL", 10, "paź", 3, "ŚRO", "Środa"},
             {"fi_FI", 11, "Mar", 0, "SU", "sunnuntai"},
             {"fr_FR", 7, "Jul", 6, "SAM", "Samedi"},
             {"fr_FR", 2, "Fév", 0, "DIM", "Dimanche"},
             {"cs_CZ", 7, "Črc", 2, "ÚT", "Úterý"},
             {"ja_JP", 12, "12月", 0, "日", "日曜日"},
             {"ko_KR", 5, "5월", 1, "월", "월요일"},
             {"zh_TW", 4, "4月", 4, "週四", "星期四"},
             {"sv_SE", 5, "Maj", 1, "MÅN", "Måndag"},
             {"ru_RU", 9, "Сен", 5, "ПТ", "Пятница"},
             {"id_ID", 8, "Agu", 5, "JUM", "Jumat"},
         }) {
        CalendarPageCreator::setLocale(c.locale);
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(F::getMonthText(c.month, "Native"), c.native);
        EXPECT_EQ(F::getDaysOfWeekText(c.weekday, kShort), c.shortText);
        EXPECT_EQ(F::getDaysOfWeekText(c.weekday, kLong), c.longText);
        // The English weekday stays the same whatever locale is set.
        EXPECT_EQ(F::getDaysOfWeekText(c.weekday, kEnglish), WEEKDAY_TEXT_EN[c.weekday]);
    }
}

TEST_F(CalendarFormat, UnknownLocaleRaisesAndKeepsTheLists) {
    CalendarPageCreator::setLocale("de_DE");
    // The exception must come before a list is replaced, or the texts of two locales could be
    // mixed. std::out_of_range is also what std::map::at throws for a key it does not hold.
    EXPECT_THROW(CalendarPageCreator::setLocale("el_GR"), std::out_of_range);
    EXPECT_EQ(monthTextList, monthLocaleMap.at("de_DE"));
    EXPECT_EQ(daysOfWeekTextList, weekLocaleMap.at("de_DE"));
    EXPECT_EQ(daysOfWeekLongTextList, weekLongLocaleMap.at("de_DE"));
}

TEST_F(CalendarFormat, ShortListsGiveEmptyTexts) {
    // Nothing set yet: the lists of the current locale are empty.
    EXPECT_EQ(F::getMonthText(1, "Native"), "");
    EXPECT_EQ(F::getDaysOfWeekText(0, kShort), "");
    // The English texts do not depend on the lists, so they are there before a locale is set.
    EXPECT_EQ(F::getDaysOfWeekText(0, kEnglish), "SUN");

    CalendarPageCreator::setMonthText({"A", "B", "C"});
    // Month texts are checked entry by entry: with three texts month 3 still answers C, and month
    // 4 is empty.
    EXPECT_EQ(F::getMonthText(3, "Native"), "C");
    EXPECT_EQ(F::getMonthText(4, "Native"), "");
    CalendarPageCreator::setDaysOfWeekText({"a", "b", "c", "d", "e", "f"});
    // A weekday list is judged as a whole: six entries do not make a week, so even weekday 0,
    // whose entry "a" exists, is empty. Entries beyond the seventh do no harm, as the long list
    // below shows.
    EXPECT_EQ(F::getDaysOfWeekText(0, kShort), "");
    CalendarPageCreator::setDaysOfWeekLongText({"1", "2", "3", "4", "5", "6", "7", "8"});
    EXPECT_EQ(F::getDaysOfWeekText(6, kLong), "7");
    EXPECT_EQ(daysOfWeekLongTextList.size(), 8u);
    // The list itself handed back changes nothing.
    CalendarPageCreator::setMonthText(monthTextList);
    EXPECT_EQ(monthTextList, (Strings{"A", "B", "C"}));
}

TEST_F(CalendarFormat, MonthTextsPerFormat) {
    CalendarPageCreator::setLocale("fr_FR");
    struct Case {
        int month;
        std::string format, text;
    };
    // Format names must match exactly: "native" in small letters answers the empty text, as the
    // unknown "Short" does. "Native" follows the locale and "English" does not, which Déc and Dec
    // show for December.
    for (const Case& c : std::vector<Case>{{7, "None", "7"},
                                           {7, "Native", "Jul"},
                                           {7, "Japanese", "7月"},
                                           {7, "English", "Jul"},
                                           {12, "Native", "Déc"},
                                           {12, "English", "Dec"},
                                           {7, "Short", ""},
                                           {7, "", ""},
                                           {7, "native", ""}}) {
        EXPECT_EQ(F::getMonthText(c.month, c.format), c.text) << c.month << " " << c.format;
    }
    // "None" needs no list, yet the month is still held to 1 to 12. Weekdays are held to 0 to 6,
    // so -1 raises instead of indexing in front of the list.
    EXPECT_THROW(F::getMonthText(0, "None"), std::exception);
    EXPECT_THROW(F::getMonthText(13, "None"), std::exception);
    EXPECT_THROW(F::getDaysOfWeekText(7, kEnglish), std::exception);
    EXPECT_THROW(F::getDaysOfWeekText(-1, kShort), std::exception);
    // A format value that is none of the three named ones is not an error but gives the empty
    // text.
    EXPECT_EQ(F::getDaysOfWeekText(1, static_cast<CalendarStyleData::DayOfWeekFormat>(3)), "");
}

TEST_F(CalendarFormat, YearTextsWithoutEras) {
    // Reset() has emptied the era list, so "JapaneseCalendar" falls back to the plain year with
    // its suffix. Year 1 still gets the special first-year text. "Japanese" is a format for months
    // only and so gives nothing for a year.
    EXPECT_FALSE(F::checkGengoData());
    EXPECT_EQ(F::getYearText(2024, 5, "None"), "2024");
    EXPECT_EQ(F::getYearText(2024, 5, "Native"), "2024年");
    EXPECT_EQ(F::getYearText(2024, 5, "JapaneseCalendar"), "2024年");
    EXPECT_EQ(F::getYearText(1, 5, "JapaneseCalendar"), "元年");
    EXPECT_EQ(F::getYearText(2024, 5, "Japanese"), "");
    EXPECT_EQ(F::getYearText(2024, 5, ""), "");
}

TEST_F(CalendarFormat, BuiltInEras) {
    // A text that does not parse, or that has no "gengo" entry, raises nothing and leaves the era
    // list empty.
    F::setGengoText("{not json");
    EXPECT_FALSE(F::checkGengoData());
    F::setGengoText(R"({"other":[]})");
    EXPECT_FALSE(F::checkGengoData());
    F::setGengoText(kBuiltInEras);
    ASSERT_TRUE(F::checkGengoData());
    struct Case {
        int year, month;
        std::string text;
    };
    // The era year is the year minus the begin year plus one: 2024 - 1989 + 1 = 36 and 1988 - 1926
    // + 1 = 63. A result of 1 is written as the first-year text, as for January 1989.
    const std::vector<Case> cases = {{1989, 1, "平成元年"},
                                     {1988, 12, "昭和63年"},
                                     {1926, 12, "昭和元年"},
                                     {2024, 6, "平成36年"},
                                     {1990, 1, "平成2年"},
                                     {1991, 7, "平成3年"},
                                     {9999, 12, "平成8011年"},
                                     // Before the oldest era: the year with the suffix.
                                     {1926, 11, "1926年"},
                                     {1900, 1, "1900年"}};
    for (const Case& c : cases) {
        EXPECT_EQ(F::getYearText(c.year, c.month, "JapaneseCalendar"), c.text)
            << c.year << "-" << c.month;
    }
    // A second load of the same text appends; the era years from December 1926 on stay the same.
    F::setGengoText(kBuiltInEras);
    EXPECT_EQ(F::gengoJsons.size(), 4u);
    for (const Case& c : cases) {
        // Year and month are joined into one number to compare them: November 1926 gives 192611,
        // which is below 192612, so it is left out of this pass, as is January 1900.
        if (c.year * 100 + c.month < 192612) {
            continue;
        }
        EXPECT_EQ(F::getYearText(c.year, c.month, "JapaneseCalendar"), c.text)
            << "twice " << c.year << "-" << c.month;
    }
}

TEST_F(CalendarFormat, EraFileOfFiveErasWithAChangeInMidYear) {
    F::setGengoText(R"({"gengo":[{"wareki":"明治","begin_year":1868,"begin_month":1},)"
                    R"({"wareki":"大正","begin_year":1912,"begin_month":7},)"
                    R"({"wareki":"昭和","begin_year":1926,"begin_month":12},)"
                    R"({"wareki":"平成","begin_year":1989,"begin_month":1},)"
                    R"({"wareki":"令和","begin_year":2019,"begin_month":5}]})");
    struct Case {
        int year, month;
        std::string text;
    };
    // In a year of change the month decides: April 2019 is still year 2019 - 1989 + 1 = 31, and
    // May 2019 opens the next era. In the same way June 1912 is 1912 - 1868 + 1 = 45, and July
    // 1912 is a first year.
    for (const Case& c : std::vector<Case>{{2019, 4, "平成31年"},
                                           {2019, 5, "令和元年"},
                                           {2024, 1, "令和6年"},
                                           {1912, 6, "明治45年"},
                                           {1912, 7, "大正元年"},
                                           {1926, 11, "大正15年"},
                                           {1868, 1, "明治元年"},
                                           {1867, 12, "1867年"},
                                           {2018, 12, "平成30年"}}) {
        EXPECT_EQ(F::getYearText(c.year, c.month, "JapaneseCalendar"), c.text)
            << c.year << "-" << c.month;
    }
}

TEST_F(CalendarFormat, IncompleteEraRecordsAreSkipped) {
    // The four records between the valid ones are unusable in different ways: no month, no name, a
    // month of 13, and a bare number instead of an object.
    F::setGengoText(R"({"gengo":[{"wareki":"昭和","begin_year":1926,"begin_month":12},)"
                    R"({"wareki":"X","begin_year":1950},)"
                    R"({"begin_year":1960,"begin_month":1},)"
                    R"({"wareki":"Y","begin_year":1970,"begin_month":13},)"
                    R"(5,)"
                    R"({"wareki":"平成","begin_year":1989,"begin_month":1}]})");
    // Loading keeps all six records as they are, so the unusable ones must be passed over when a
    // year text is made.
    EXPECT_EQ(F::gengoJsons.size(), 6u);
    // Were the record of 1950 taken, December 1988 would be year 39 instead of 63. December 1970
    // also still counts from 1926: 1970 - 1926 + 1 = 45.
    EXPECT_EQ(F::getYearText(1988, 12, "JapaneseCalendar"), "昭和63年");
    EXPECT_EQ(F::getYearText(1970, 12, "JapaneseCalendar"), "昭和45年");
    EXPECT_EQ(F::getYearText(1989, 2, "JapaneseCalendar"), "平成元年");
}

}  // namespace

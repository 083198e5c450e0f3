// Tests of the calendar page filler: the texts and styles of the filled page SVG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/CalendarPageTestSupport.h"
#include "core/calendar/CalendarPageCreator.h"
#include "core/calendar/CalendarTexts.h"
#include "core/calendar/QZRDateTimeFormatterCommon.h"
#include "support/XPathRead.h"

namespace {

using namespace pelor::ubodatamanager;
using namespace calendar_test;
using Strings = std::vector<std::string>;
using Internal = CalendarPageCreatorInternal;

// What the group of an id shows: text, fill and style of its (first) text element.
struct Shown {
    std::string text, fill, style;
    bool operator==(const Shown& o) const {
        return text == o.text && fill == o.fill && style == o.style;
    }
};

// gtest prints a failed comparison through this operator; without it the message would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.text << ", " << s.fill << ", " << s.style << "}";
}

// The group must have exactly one text element with a fill and a style, so an absent id, a doubled
// one or a group with more texts is reported by its id. The empty result lets the test go on. A
// cleared item still passes, because its text element stays in the page with empty content.
Shown At(const std::string& svg, const std::string& id) {
    const std::string path = "//s:g[@id='" + id + "']/s:text";
    const Strings text = ubo_test::XPathValues(svg, path);
    const Strings fill = ubo_test::XPathValues(svg, path, "fill");
    const Strings style = ubo_test::XPathValues(svg, path, "style");
    if (text.size() != 1 || fill.size() != 1 || style.size() != 1) {
        ADD_FAILURE() << "no single text in " << id;
        return {};
    }
    return {text[0], fill[0], style[0]};
}

std::string Text(const std::string& svg, const std::string& id) {
    return At(svg, id).text;
}

// What a cleared item looks like: text and fill are empty, and the style keeps a font-family
// without a name. An item that only has an empty text keeps its colour and font, so it does not
// equal this.
const Shown kCleared{"", "", "font-family:"};

class CalendarPage : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        // Fills the lists with English texts, so a test that sets no locale of its own gets MON
        // and SUN.
        CalendarPageCreator::setLocale("en_US");
        QZRDateTimeFormatterCommon::gengoJsons.clear();
    }

    std::string Page(const std::string& type, const SettingsValues& values, int pageIndex = 0,
                     int layoutMonths = 1, const std::string& basismonth = "0+0") {
        // The creator is given the address of this list, so the list is a member of the fixture
        // and outlives the creator. The type "standard" picks the standard items and template, any
        // other type the matrix ones.
        items_ = type == "standard" ? StandardItems(basismonth) : MatrixItems(basismonth);
        CalendarPageCreator creator(type, layoutMonths, &items_, Settings(values));
        // If createPage left the output alone or appended to it, this text would remain in the
        // result.
        std::string out = "stale";
        creator.createPage(out, Fixture(type == "standard" ? "standard.svg" : "matrix.svg"),
                           pageIndex);
        return out;
    }

    CalendarItemsList items_;
};

TEST_F(CalendarPage, ItemTypesAndOffsets) {
    struct TypeCase {
        std::string itemtype;
        int type;
    };
    // 1 is the year, 2 the month, 3 a weekday, 4 a date and 5 a cell for two dates. 4 also takes
    // what fits no other pattern: "Year" with a capital, "wcell10" with two digits, and
    // "cell234-m" with one digit more than the double cell has.
    for (const TypeCase& c : std::vector<TypeCase>{{"year", 1},
                                                   {"month", 2},
                                                   {"week3", 3},
                                                   {"week31", 3},
                                                   {"wcell7", 3},
                                                   {"wcell10", 4},
                                                   {"day7", 4},
                                                   {"cell11", 4},
                                                   {"cell23-m", 5},
                                                   {"cell234-m", 4},
                                                   {"Year", 4}}) {
        EXPECT_EQ(Internal::CheckItemType(c.itemtype), c.type) << c.itemtype;
    }
    // The offset is the first number plus or minus the second: "1-1" gives 0 and "00-99" gives
    // -99. A missing first number, a first number of three digits, a missing sign or a leading
    // space makes the text invalid, which counts as an offset of 0.
    for (auto [text, offset] : std::vector<std::pair<std::string, int>>{{"0+1", 1},
                                                                        {"0-1", -1},
                                                                        {"1-1", 0},
                                                                        {"0-2", -2},
                                                                        {"99+99", 198},
                                                                        {"00-99", -99},
                                                                        {"+1", 0},
                                                                        {"1", 0},
                                                                        {"100+1", 0},
                                                                        {"", 0},
                                                                        {" 0+1", 0}}) {
        EXPECT_EQ(Internal::offsetMonth(text), offset) << text;
    }
    struct StepCase {
        int year, month, count, wantYear, wantMonth;
    };
    // Year and month are changed in place. January 2024 plus 23 must stop at December 2025, and
    // only plus 24 reaches January 2026; a plain division by 12 would move December into the next
    // year. A negative count changes nothing here.
    for (const StepCase& c : std::vector<StepCase>{{2024, 11, 2, 2025, 1},
                                                   {2024, 12, 1, 2025, 1},
                                                   {2024, 1, 0, 2024, 1},
                                                   {2024, 5, -3, 2024, 5},
                                                   {2024, 1, 24, 2026, 1},
                                                   {2024, 1, 23, 2025, 12}}) {
        int year = c.year, month = c.month;
        Internal::calcNextPageYearMonth(year, month, c.count);
        EXPECT_EQ(year, c.wantYear) << c.month << "+" << c.count;
        EXPECT_EQ(month, c.wantMonth) << c.month << "+" << c.count;
    }
}

TEST_F(CalendarPage, PageMonthByIndexAcrossTheYearEnd) {
    SettingsValues v;
    v.year = 2024;
    v.month = 11;
    for (const std::string type : {"standard", "matrix"}) {
        // The month shown is the start month plus the page index times the months per page: index
        // 7 with 2 months per page is November 2024 plus 14, January 2026.
        std::string page = Page(type, v, 0, 2);
        EXPECT_EQ(Text(page, "yr") + "/" + Text(page, "mo"), "2024/11") << type;
        page = Page(type, v, 1, 2);
        EXPECT_EQ(Text(page, "yr") + "/" + Text(page, "mo"), "2025/1") << type;
        page = Page(type, v, 7, 2);
        EXPECT_EQ(Text(page, "yr") + "/" + Text(page, "mo"), "2026/1") << type;
    }
}

TEST_F(CalendarPage, GroupOffsets) {
    struct Case {
        int year, month;
        std::string basismonth, shown;
    };
    // 99+99 is 198 months, or 16 years and 6 months, which leads from January 2024 to July 2040.
    // 0-99 goes back 8 years and 3 months to October 2015. "+1" is not a valid offset, so June
    // stays June.
    for (const Case& c : std::vector<Case>{{2024, 1, "0-1", "2023/12"},
                                           {2024, 1, "0-2", "2023/11"},
                                           {2024, 12, "0+1", "2025/1"},
                                           {2024, 6, "+1", "2024/6"},
                                           {2024, 6, "1-1", "2024/6"},
                                           {2024, 1, "99+99", "2040/7"},
                                           {2024, 1, "0-99", "2015/10"},
                                           {2024, 1, "0-12", "2023/1"}}) {
        SettingsValues v;
        v.year = c.year;
        v.month = c.month;
        const std::string page = Page("standard", v, 0, 1, c.basismonth);
        EXPECT_EQ(Text(page, "yr") + "/" + Text(page, "mo"), c.shown) << c.basismonth;
    }
    // The dates follow the group's month: December 2023 has 31 days, its 31st is a Sunday.
    SettingsValues v;
    v.year = 2024;
    v.month = 1;
    const std::string page = Page("standard", v, 0, 1, "0-1");
    // 31 January 2024 is a Wednesday, so the Sunday colour can only come from the group's own
    // month.
    EXPECT_EQ(At(page, "d31"), (Shown{"31", "#su", "font-family:DF"}));
}

TEST_F(CalendarPage, StandardFebruary) {
    SettingsValues v;
    v.year = 2023;
    v.month = 2;
    std::string page = Page("standard", v);
    EXPECT_EQ(Text(page, "d28"), "28");
    // Date and weekday items past the end of the month lose their colour and font along with the
    // text, so the template's sample content does not show through.
    EXPECT_EQ(At(page, "d29"), kCleared);
    EXPECT_EQ(At(page, "w29"), kCleared);
    EXPECT_EQ(At(page, "d31"), kCleared);
    EXPECT_EQ(At(page, "w28"), (Shown{"TUE", "#w", "font-family:WF"}));
    v.year = 2024;
    page = Page("standard", v);
    EXPECT_EQ(At(page, "d29"), (Shown{"29", "#w", "font-family:DF"}));
    EXPECT_EQ(At(page, "w29"), (Shown{"THU", "#w", "font-family:WF"}));
    EXPECT_EQ(At(page, "d30"), kCleared);
}

TEST_F(CalendarPage, StandardWeekdayFormatsColoursAndHolidays) {
    CalendarPageCreator::setLocale("de_DE");
    struct Case {
        int format;
        std::string monday, sunday;
    };
    // Format 0 gives the short text, 1 the English and 2 the long one. 3 is none of them: the text
    // is empty, but the weekday items keep their colour and font.
    for (const Case& c : std::vector<Case>{
             {0, "MO", "SO"}, {1, "MON", "SUN"}, {2, "Montag", "Sonntag"}, {3, "", ""}}) {
        SettingsValues v;  // January 2024 begins on a Monday
        v.dayOfWeekFormat = c.format;
        // A holiday without a year still matches the page; the Monday-first matrix test below
        // gives one with its year.
        v.holidays = R"([{"day":1,"month":1},{"day":7,"month":1}])";
        const std::string page = Page("standard", v);
        SCOPED_TRACE(c.format);
        EXPECT_EQ(At(page, "w1"), (Shown{c.monday, "#w", "font-family:WF"}));
        EXPECT_EQ(At(page, "w7"), (Shown{c.sunday, "#su", "font-family:WF"}));
        EXPECT_EQ(At(page, "w6").fill, "#sa");
        // A holiday colours the date only, a Sunday holiday too.
        EXPECT_EQ(At(page, "d1"), (Shown{"1", "#h", "font-family:DF"}));
        EXPECT_EQ(At(page, "d7"), (Shown{"7", "#h", "font-family:DF"}));
        EXPECT_EQ(At(page, "d6"), (Shown{"6", "#sa", "font-family:DF"}));
        EXPECT_EQ(At(page, "d14"), (Shown{"14", "#su", "font-family:DF"}));
        EXPECT_EQ(At(page, "d2"), (Shown{"2", "#w", "font-family:DF"}));
    }
}

TEST_F(CalendarPage, YearAndMonthItemsInEveryFormat) {
    CalendarPageCreator::setLocale("fr_FR");
    struct Case {
        std::string yearFormat, monthFormat, year, month;
        bool eras;
    };
    // The same year format appears with and without eras: 2024 - 1989 + 1 = 36 when they are
    // loaded, the plain year otherwise. The last row uses names that are not formats, since "none"
    // in small letters is not "None".
    for (const Case& c : std::vector<Case>{{"None", "None", "2024", "2", false},
                                           {"Native", "Native", "2024年", "Fév", false},
                                           {"JapaneseCalendar", "Japanese", "2024年", "2月", false},
                                           {"JapaneseCalendar", "English", "平成36年", "Feb", true},
                                           {"none", "Short", "", "", false}}) {
        // setGengoText adds to the list, so the eras of an earlier row have to be removed first.
        QZRDateTimeFormatterCommon::gengoJsons.clear();
        if (c.eras) {
            QZRDateTimeFormatterCommon::setGengoText(
                R"({"gengo":[{"wareki":"昭和","begin_year":1926,"begin_month":12},)"
                R"({"wareki":"平成","begin_year":1989,"begin_month":1}]})");
        }
        SettingsValues v;
        v.month = 2;
        v.yearFormat = c.yearFormat;
        v.monthFormat = c.monthFormat;
        for (const std::string type : {"standard", "matrix"}) {
            const std::string page = Page(type, v);
            // Even with an empty text the item gets its colour and font, which sets it apart from
            // a cleared one.
            EXPECT_EQ(At(page, "yr"), (Shown{c.year, "#y", "font-family:YF"})) << type;
            EXPECT_EQ(At(page, "mo"), (Shown{c.month, "#m", "font-family:MF"})) << type;
        }
    }
}

TEST_F(CalendarPage, MatrixMondayFirstMonthStartingOnSunday) {
    for (int first : {1, 3}) {  // any first day but Sunday counts as Monday
        SettingsValues v;
        v.year = 2024;
        v.month = 9;
        v.firstDayOfWeek = first;
        v.holidays = R"([{"day":1,"month":9,"year":2024}])";
        const std::string page = Page("matrix", v);
        SCOPED_TRACE(first);
        // The first digit of the id is the row and the second the column. With Monday first,
        // Sunday is column 7, so 1 September 2024 lands in c17, the cells before it are cleared,
        // and Monday the 2nd opens the next row at c21.
        EXPECT_EQ(At(page, "c11"), kCleared);
        EXPECT_EQ(At(page, "c16"), kCleared);
        // Sunday the first is a holiday: the holiday colour wins.
        EXPECT_EQ(At(page, "c17"), (Shown{"1", "#h", "font-family:DF"}));
        EXPECT_EQ(At(page, "c21"), (Shown{"2", "#w", "font-family:DF"}));
        EXPECT_EQ(At(page, "c27"), (Shown{"8", "#su", "font-family:DF"}));
        EXPECT_EQ(At(page, "c26"), (Shown{"7", "#sa", "font-family:DF"}));
        // Row 5 ends with Sunday the 29th, so the 30th needs a sixth row, whose next cell is
        // cleared.
        EXPECT_EQ(At(page, "c57"), (Shown{"29", "#su", "font-family:DF"}));
        EXPECT_EQ(At(page, "c61"), (Shown{"30", "#w", "font-family:DF"}));
        EXPECT_EQ(At(page, "c62"), kCleared);
        // The header must follow the same first day as the cells, or the dates would stand under
        // the wrong weekday.
        EXPECT_EQ(At(page, "h1"), (Shown{"MON", "#w", "font-family:WF"}));
        EXPECT_EQ(At(page, "h6"), (Shown{"SAT", "#sa", "font-family:WF"}));
        EXPECT_EQ(At(page, "h7"), (Shown{"SUN", "#su", "font-family:WF"}));
    }
}

TEST_F(CalendarPage, MatrixHeaderOrdersAndFormats) {
    CalendarPageCreator::setLocale("de_DE");
    struct Case {
        int first, format;
        Strings texts, fills;
    };
    // The colours belong to the weekday and not to the column: #su moves from the first place to
    // the last when the week begins on Monday.
    const Strings sundayFirstFills = {"#su", "#w", "#w", "#w", "#w", "#w", "#sa"};
    const Strings mondayFirstFills = {"#w", "#w", "#w", "#w", "#w", "#sa", "#su"};
    // The matrix header writes the short texts for the long format 2 as well, so those rows repeat
    // the ones of format 0. The standard layout writes Montag for the same setting.
    for (const Case& c : std::vector<Case>{
             {0, 0, {"SO", "MO", "DI", "MI", "DO", "FR", "SA"}, sundayFirstFills},
             {0, 1, {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}, sundayFirstFills},
             {0, 2, {"SO", "MO", "DI", "MI", "DO", "FR", "SA"}, sundayFirstFills},
             {1, 0, {"MO", "DI", "MI", "DO", "FR", "SA", "SO"}, mondayFirstFills},
             {1, 1, {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}, mondayFirstFills},
             {1, 2, {"MO", "DI", "MI", "DO", "FR", "SA", "SO"}, mondayFirstFills}}) {
        SettingsValues v;
        v.firstDayOfWeek = c.first;
        v.dayOfWeekFormat = c.format;
        const std::string page = Page("matrix", v);
        Strings texts, fills;
        for (int k = 1; k <= 7; ++k) {
            const Shown shown = At(page, "h" + std::to_string(k));
            texts.push_back(shown.text);
            fills.push_back(shown.fill);
        }
        EXPECT_EQ(texts, c.texts) << c.first << "/" << c.format;
        EXPECT_EQ(fills, c.fills) << c.first << "/" << c.format;
    }
}

TEST_F(CalendarPage, MatrixDoubleDateCells) {
    SettingsValues v;  // March 2024 begins on a Friday
    v.year = 2024;
    v.month = 3;
    v.holidays = R"([{"day":31,"month":3}])";
    const std::string page = Page("matrix", v);
    // The week begins on Sunday here, so Friday the 1st is column 6 of the first row, and Sunday
    // the 24th opens row 5.
    EXPECT_EQ(Text(page, "c16"), "1");
    EXPECT_EQ(Text(page, "c51"), "24");
    EXPECT_EQ(At(page, "c61"), (Shown{"31", "#h", "font-family:DF"}));
    EXPECT_EQ(At(page, "c15"), kCleared);
    struct Case {
        std::string id;
        Strings display, second, fills, separator;
    };
    // A double cell has one part for a single date and a second part for two dates, a week apart.
    // 24 + 7 = 31 is still in March, so m51 shows the second part; 25 + 7 = 32 is not, so m52
    // shows the first.
    for (const Case& c : std::vector<Case>{
             {"m51", {"none", "inline"}, {"24", "31"}, {"#su", "#h"}, {"#qzr_svg_separator_sun"}},
             {"m52", {"inline", "none"}, {"25", ""}, {"#w", ""}, {"#qzr_svg_separator_mon"}},
             {"m55", {"inline", "none"}, {"28", ""}, {"#w", ""}, {"#qzr_svg_separator_thr"}},
             {"m57", {"inline", "none"}, {"30", ""}, {"#sa", ""}, {"#qzr_svg_separator_sat"}}}) {
        const std::string cell = "/s:svg/s:g[@id='" + c.id + "']";
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ubo_test::XPathValues(page, cell + "/s:g", "display"), c.display);
        // Both parts are filled whichever one is shown. The first holds the earlier date alone;
        // the second part of m52 holds 25 and a text that is empty in content and fill.
        EXPECT_EQ(ubo_test::XPathValues(page, cell + "/s:g[1]/s:g/s:text"), Strings{c.second[0]});
        EXPECT_EQ(ubo_test::XPathValues(page, cell + "/s:g[2]/s:g/s:text"), c.second);
        EXPECT_EQ(ubo_test::XPathValues(page, cell + "/s:g[2]/s:g/s:text", "fill"), c.fills);
        // The separator is chosen by the weekday of the cell, and the reference must match the
        // symbol's name exactly, "thr" for Thursday included.
        EXPECT_EQ(ubo_test::XPathValues(page, cell + "/s:g[2]/s:use", "href"), c.separator);
    }
    // September 2024 begins on a Sunday: cell51-m holds 29 alone, cell57-m nothing, so both of
    // its parts are hidden and its separator is left as it was.
    v.month = 9;
    const std::string september = Page("matrix", v);
    // The texts come in document order: the single date, then the pair. 29 + 7 = 36 is past the
    // end of September, so the last one is empty.
    EXPECT_EQ(ubo_test::XPathValues(september, "/s:svg/s:g[@id='m51']/s:g/s:g/s:text"),
              (Strings{"29", "29", ""}));
    // The Saturday of row 5 would be 29 + 6 = 35, beyond the 30 days of the month, so neither part
    // has a date to show.
    EXPECT_EQ(ubo_test::XPathValues(september, "/s:svg/s:g[@id='m57']/s:g", "display"),
              (Strings{"none", "none"}));
    EXPECT_EQ(ubo_test::XPathValues(september, "/s:svg/s:g[@id='m57']/s:g/s:g/s:text"),
              (Strings{"", "", ""}));
    EXPECT_EQ(ubo_test::XPathValues(september, "/s:svg/s:g[@id='m57']/s:g/s:use", "href"),
              (Strings{"#qzr_svg_separator_sun"}));
}

TEST_F(CalendarPage, ItemsThatDoNotFitTheirLayoutAreCleared) {
    auto group = CalendarItems::createInstance();
    // The ids d1 to d5 are checked on the standard page and c11 to c14 on the matrix page. Their
    // types belong to the other layout or carry no usable number: "day" has none, "day-4" a
    // negative one, and 99999999999 does not fit a 32-bit int, so its conversion must neither
    // raise nor wrap round to a valid day.
    for (auto [id, type] :
         std::vector<std::pair<std::string, std::string>>{{"d1", "wcell3"},
                                                          {"d2", "cell11-m"},
                                                          {"d3", "day99999999999"},
                                                          {"d4", "day-4"},
                                                          {"d5", "day"},
                                                          {"c11", "day7"},
                                                          {"c12", "week3"},
                                                          {"c13", "cell99999999999"},
                                                          {"c14", "cellx"}}) {
        auto item = CalendarItem::createInstance();
        item->objectid = id;
        item->itemtype = type;
        group->items.push_back(item);
    }
    // The null group must be stepped over. Both creators below work on this one list.
    CalendarItemsList items = {group, nullptr};
    auto settings = Settings({});
    std::string out;
    CalendarPageCreator standard("standard", 1, &items, settings);
    standard.createPage(out, Fixture("standard.svg"), 0);
    for (const std::string id : {"d1", "d2", "d3", "d4", "d5"}) {
        EXPECT_EQ(At(out, id).text, "") << id;
    }
    // "Standard" with a capital is not the standard layout.
    CalendarPageCreator matrix("Standard", 1, &items, settings);
    matrix.createPage(out, Fixture("matrix.svg"), 0);
    EXPECT_EQ(At(out, "c11"), kCleared);
    // "week3" is still recognised as a weekday item, so it gets the weekday colour and font and
    // merely has no text, while the three items around it are cleared.
    EXPECT_EQ(At(out, "c12"), (Shown{"", "#w", "font-family:WF"}));
    EXPECT_EQ(At(out, "c13"), kCleared);
    EXPECT_EQ(At(out, "c14"), kCleared);
    EXPECT_EQ(Text(out, "c15"), "0");  // not an item: untouched
}

TEST_F(CalendarPage, TemplateThatDoesNotParseGivesEmptyText) {
    CalendarItemsList items = StandardItems();
    CalendarPageCreator creator("standard", 1, &items, Settings({}));
    // A failed parse has to empty the output, or the caller could take the text of an earlier page
    // for the new one. The template below leaves both of its elements unclosed, so it is not
    // well-formed XML.
    std::string out = "stale";
    creator.createPage(out, "<svg><g id='d1'>", 0);
    EXPECT_EQ(out, "");
    // The next page parses its own template again.
    creator.createPage(out, Fixture("standard.svg"), 0);
    EXPECT_EQ(Text(out, "d1"), "1");
}

// One creator for a run of pages: each page is made from the template it is given, also when
// the template changes between pages and back.
TEST_F(CalendarPage, OneCreatorMakesEachPageFromItsOwnTemplate) {
    SettingsValues v;
    v.year = 2024;
    v.month = 1;
    CalendarItemsList items = StandardItems();
    CalendarPageCreator creator("standard", 1, &items, Settings(v));
    const std::string standard = Fixture("standard.svg");
    const std::string matrix = Fixture("matrix.svg");
    std::string january, february, other, march;
    // With one month per page the index is the number of months after January, so 2 means March
    // whichever template the page before it used.
    creator.createPage(january, standard, 0);
    creator.createPage(february, standard, 1);
    creator.createPage(other, matrix, 2);
    creator.createPage(march, standard, 2);
    EXPECT_EQ(Text(january, "mo") + " " + Text(january, "d31"), "1 31");
    EXPECT_EQ(Text(february, "mo") + " " + Text(february, "d29"), "2 29");
    // February clears d30, and March, made from the same template text, shows the 31st again.
    // Clearing an item must therefore not carry over into anything the creator keeps between
    // pages.
    EXPECT_EQ(At(february, "d30"), kCleared);
    // The matrix template holds none of the standard items' ids but cells of its own.
    EXPECT_EQ(ubo_test::XPathValues(other, "//s:g[@id='d1']").size(), 0u);
    EXPECT_EQ(ubo_test::XPathValues(other, "//s:g[@id='c11']").size(), 1u);
    EXPECT_EQ(Text(march, "mo") + " " + Text(march, "d31"), "3 31");
}

TEST_F(CalendarPage, HugePageIndicesAndLayoutMonthsStayDefined) {
    SettingsValues v;
    v.year = 2024;
    v.month = 1;
    // Index times months per page is about 4.6 * 10^18, far too large for a 32-bit int but within
    // 64 bits. The year reached would not fit an int either, so it stops at the largest one. For
    // the month the test asks only that some text is there.
    const std::string page = Page("matrix", v, 2147483647, 2147483647);
    EXPECT_FALSE(Text(page, "mo").empty());
    EXPECT_EQ(Text(page, "yr"), "2147483647");
}

}  // namespace

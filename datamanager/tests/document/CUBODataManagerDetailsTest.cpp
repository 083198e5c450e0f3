// Tests of the document core's option lists, calendar ranges, disc details and page renders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "support/RsvgRender.h"
#include "support/XPathRead.h"

// fontconfig, under librsvg, keeps its font cache until the process ends.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its exact name, so it needs C linkage and default
    // visibility. Each line of the returned text is one suppression: this one drops leaks whose
    // stack has a frame matching libfontconfig.so, while other leaks are still reported.
    return "leak:libfontconfig.so\n";
}

namespace {

using namespace document_test;
using ubo_test::XPathValues;

using DetailsTest = DocumentCoreTest;

// Two eras with the year and month they begin. April 2025 lies after May 2019, so it belongs to
// the second one, and the first keeps the era choice from being trivial.
constexpr const char* kGengo = R"({"gengo":[{"wareki":"平成","begin_year":1989,"begin_month":1},)"
                               R"({"wareki":"令和","begin_year":2019,"begin_month":5}]})";
// The start month is the sample date behind the display values below: "4" and "Apr" for the month,
// "2025" and "令和7年" for the year.
constexpr const char* kSettings2025 =
    R"({"style":{"common":{"range":12,"start":{"month":4,"year":2025}}}})";

// Reduces an option list to its codes in list order, so a comparison checks both which options
// exist and how they are sorted. Each option must hold a string under "code", because a lookup in
// a const object does not create a missing member.
std::vector<std::string> Codes(const Json& list) {
    std::vector<std::string> codes;
    for (const Json& option : list) {
        codes.push_back(option["code"]);
    }
    return codes;
}

// The locale decides which formats are offered, and era data adds one more year format for
// Japanese only. The en_US row with era data still expects just "None", which shows that era data
// alone is not enough.
TEST_F(DetailsTest, OptionListsPerLocaleAndEraData) {
    struct Case {
        const char* locale;
        bool era;
        std::vector<std::string> dayOfWeek, month, year;
    };
    const Case cases[] = {
        {"en_US", false, {"0"}, {"None", "Native"}, {"None"}},
        {"en_US", true, {"0"}, {"None", "Native"}, {"None"}},
        {"ja_JP", false, {"0", "1"}, {"None", "Native", "English"}, {"None", "Native"}},
        {"ja_JP",
         true,
         {"0", "1"},
         {"None", "Native", "English"},
         {"None", "Native", "JapaneseCalendar"}},
    };
    for (const Case& c : cases) {
        // The rows share one manager, and each row relies on a fresh start. The third row expects
        // no "JapaneseCalendar" although the second row has already sent era data.
        Reset();
        dm().setLocale(c.locale);
        if (c.era) {
            dm().sendGengoJson(kGengo);
        }
        const Json info = Json::parse(dm().getCalendarDetailInfo(kSettings2025));
        EXPECT_EQ(Codes(info["dayOfWeekFormatList"]), c.dayOfWeek) << c.locale;
        EXPECT_EQ(Codes(info["monthTextFormatList"]), c.month) << c.locale;
        EXPECT_EQ(Codes(info["yearTextFormatList"]), c.year) << c.locale << c.era;
        // The two holiday weekday lists are the same in the four rows: neither the locale nor the
        // era data changes their codes.
        EXPECT_EQ(Codes(info["holidayWeekdayPrefixList"]),
                  (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        EXPECT_EQ(Codes(info["holidayWeekdaySuffixList"]),
                  (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
        // The first option, "None", shows the plain number from the settings: month 4 and year
        // 2025.
        EXPECT_EQ(info["monthTextFormatList"][0]["displayValue"], "4");
        EXPECT_EQ(info["yearTextFormatList"][0]["displayValue"], "2025");
    }
    // Clears the ja_JP locale and the era data left by the last row, so the texts read next are
    // the English ones.
    Reset();
    const Json en = Json::parse(dm().getCalendarDetailInfo(kSettings2025));
    // A single option with an empty text: in English the option is still listed, but it has
    // nothing to display.
    EXPECT_EQ(en["dayOfWeekFormatList"], Json::parse(R"([{"code":"0","displayValue":""}])"));
    EXPECT_EQ(
        en["firstDayOfWeekList"],
        Json::parse(
            R"([{"code":"0","displayValue":"Sunday"},{"code":"1","displayValue":"Monday"}])"));
    // The codes count from Sunday as 0, so index 6 is Saturday.
    EXPECT_EQ(en["holidayWeekdaySuffixList"][6]["displayValue"], "Saturday");
    EXPECT_EQ(en["monthTextFormatList"][1]["displayValue"], "Apr");
    // No holidays have been set since the reset, and the member is then an empty array, not null
    // or absent.
    EXPECT_EQ(en["holidayList"], Json::array());
    dm().setLocale("ja_JP");
    dm().sendGengoJson(kGengo);
    const Json ja = Json::parse(dm().getCalendarDetailInfo(kSettings2025));
    EXPECT_EQ(ja["dayOfWeekFormatList"][1]["displayValue"], "English(3)");
    EXPECT_EQ(ja["monthTextFormatList"][2]["displayValue"], "Apr");
    EXPECT_EQ(ja["firstDayOfWeekList"][1]["displayValue"], "月曜日");
    // The first year of an era counts as 1, so 2025 becomes 2025 - 2019 + 1 = 7.
    EXPECT_EQ(ja["yearTextFormatList"][2]["displayValue"], "令和7年");
}

// The holiday list comes from what setHolidays stored and not from the settings argument: it is
// complete even when that argument is not JSON. A null list replaces the two stored days and reads
// back as an empty array.
TEST_F(DetailsTest, HolidayListFromTheUserHolidays) {
    dm().setHolidays(R"({"userHolidays":[{"month":5,"day":5},{"month":8,"day":11}]})");
    const Json info = Json::parse(dm().getCalendarDetailInfo("not json"));
    EXPECT_EQ(info["holidayList"], Json::parse(R"([{"month":5,"day":5},{"month":8,"day":11}])"));
    dm().setHolidays(R"({"userHolidays":null})");
    EXPECT_EQ(Json::parse(dm().getCalendarDetailInfo("{}"))["holidayList"], Json::array());
}

// A 12-page monthly work of the standard fixture starting January 2030, page 12 marked.
Json TwelveMonths(CUBODataManager& dm) {
    // The clock must be set before the work is created, because a calendar work starts in the
    // current month. With this date page 1 is January 2030 and page 12 is December 2030.
    dm.setClock([] { return LocalTime(2030, 1, 10); });
    const Prepared p = Prepare(kStandard, "Calendar");
    Json work = Json::parse(CreateWork(p, "Calendar"));
    // EXPECT and not ASSERT, because ASSERT macros need a function that returns void and this
    // helper returns the work.
    EXPECT_EQ(work["pages"].size(), 12u);
    // The markers make page 12 differ from the other pages, so a test can tell which page an added
    // page was copied from.
    work["pages"][11]["pageInfo"]["marker"] = "last";
    work["pages"][11]["pageSettings"]["marker"] = "last";
    // A member outside the three known page members, on the first page only, shows whether an
    // update carries unknown members over.
    work["pages"][0]["extra"] = 1;
    return work;
}

// Settings for an update that keeps the January 2030 start of TwelveMonths and changes the range.
// The year format "None" makes the year appear in the page text as plain digits such as 2030.
std::string RangeSettings(int range) {
    return R"({"style":{"common":{"range":)" + std::to_string(range) +
           R"(,"start":{"month":1,"year":2030}},"year":{"format":"None"}}})";
}

// Going from 12 to 6 months keeps the first six pages with their own settings and info. The
// holidays come from the manager, since the settings text passed in has none.
TEST_F(DetailsTest, CalendarUpdateToAShorterRange) {
    const Json work = TwelveMonths(dm());
    dm().setHolidays(R"({"userHolidays":[{"month":2,"day":3}]})");
    std::string result;
    dm().updateCalendarDetail(result, "ignored", work.dump(), RangeSettings(6));
    const Json updated = Json::parse(result);
    // ASSERT stops here on a wrong count, because indexing a const array past its end is
    // undefined.
    ASSERT_EQ(updated["pages"].size(), 6u);
    const Json& calendar = updated["workSettings"]["detailSettings"]["calendarSettings"];
    EXPECT_EQ(calendar["style"]["common"]["range"], 6);
    EXPECT_EQ(calendar["holidays"], Json::parse(R"([{"month":2,"day":3}])"));
    for (size_t i = 0; i < 6; ++i) {
        const Json& page = updated["pages"][i];
        // Exactly three members: the extra member of the first page is gone.
        EXPECT_EQ(page.size(), 3u) << i;
        EXPECT_EQ(page["pageSettings"], work["pages"][i]["pageSettings"]);
        EXPECT_EQ(page["pageInfo"], work["pages"][i]["pageInfo"]);
    }
}

// Twelve pages grow to 24. The first twelve keep their own info and settings, and the added ones
// get their page data for the following months.
TEST_F(DetailsTest, CalendarUpdateToALongerRangeAddsPagesFromTheTemplate) {
    const Json work = TwelveMonths(dm());
    std::string result;
    dm().updateCalendarDetail(result, "", work.dump(), RangeSettings(24));
    const Json updated = Json::parse(result);
    ASSERT_EQ(updated["pages"].size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
        const Json& page = updated["pages"][i];
        // Pages at index 12 to 23 have no source of their own and are compared with the last
        // existing page, index 11.
        const Json& source = work["pages"][i < 12 ? i : 11];
        EXPECT_EQ(page["pageSettings"], source["pageSettings"]) << i;
        EXPECT_EQ(page["pageInfo"], source["pageInfo"]) << i;
        // One month per page from January 2030: index 11 is December 2030 and index 12 is January
        // 2031, so the year changes exactly at the first added page.
        EXPECT_EQ(GroupText(page["pageData"], "yr"), i < 12 ? "2030" : "2031") << i;
    }
    EXPECT_EQ(updated["pages"][23]["pageInfo"]["marker"], "last");

    // Without templates no pages can be added.
    Json bare = work;
    // With "templates" removed, the same request for 24 months leaves the 12 existing pages as
    // they are.
    bare.erase("templates");
    dm().updateCalendarDetail(result, "", bare.dump(), RangeSettings(24));
    EXPECT_EQ(Json::parse(result)["pages"].size(), 12u);
    // Without pages nothing is made.
    dm().updateCalendarDetail(result, "", "nonsense", RangeSettings(24));
    // An unparsable work still gives a valid result with an empty page array, even though 24
    // months were asked for.
    EXPECT_EQ(Json::parse(result)["pages"], Json::array());
}

TEST_F(DetailsTest, CalendarUpdateRangeIsCapped) {
    // A page without a template text keeps it empty: the count alone is seen.
    const Json work =
        Json::parse(R"({"pages":[{"pageData":"","pageSettings":{"layoutDefaultSettings":
        {"defaultCalendarSettings":{"layoutmonths":"1"}}}}],"templates":[{"templateData":""}]})");
    std::string result;
    // One month per page would mean two billion pages. The result stops at 1200, a hundred years
    // of months, and the single page given is enough to start from.
    dm().updateCalendarDetail(result, "", work.dump(), RangeSettings(2000000000));
    EXPECT_EQ(Json::parse(result)["pages"].size(), 1200u);
}

// The input values end in "in" while the unit is "mm", so the expected result shows that they are
// passed through as text and take no part in the conversion.
const std::string kDiscSettings =
    R"({"outsidediametersetting":"118","insidediametersetting":"22",)"
    R"("outsidediameterinputvalue":"118 in","insidediameterinputvalue":"22 in","unit":"mm"})";

// A diameter in millimetres becomes a radius in points, at 72 points to 25.4 mm. For 118 the
// radius is 59 mm, and 59 * 72 / 25.4 = 167.244094; for 22 it is 11 mm, which gives 31.181102.
TEST_F(DetailsTest, DiscDiametersBecomeRadii) {
    const Prepared p = Prepare(kDisc, "DiscLabel");
    Json work = Json::parse(CreateWork(p, "DiscLabel"));
    // A second copy of the page shows that the update reaches beyond the first page, and the third
    // page has data that is not XML.
    work["pages"].push_back(work["pages"][0]);
    work["pages"].push_back({{"pageData", "not xml"}});
    std::string result;
    dm().updateDisclabelDetail(result, "", work.dump(), kDiscSettings);
    const Json updated = Json::parse(result);
    EXPECT_EQ(updated["workSettings"]["detailSettings"]["discLabelSettings"], Json::parse(R"({
        "outsidediametersetting":"167.244094","insidediametersetting":"31.181102",
        "outsidediameterinputvalue":"118 in","insidediameterinputvalue":"22 in",
        "outsidediameterstring":"118mm","insidediameterstring":"22mm","unit":"mm"})"));
    ASSERT_EQ(updated["pages"].size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string svg = updated["pages"][i]["pageData"];
        // The circles are read in document order: outer, inner, then a third one whose radius of 5
        // belongs to neither setting and must stay unchanged.
        EXPECT_EQ(XPathValues(svg, "//s:circle", "r"),
                  (std::vector<std::string>{"167.244094", "31.181102", "5"}))
            << i;
    }
    // A page that does not parse keeps its text.
    EXPECT_EQ(updated["pages"][2]["pageData"], "not xml");
}

// Members missing from the work are created on the way down to discLabelSettings. "15.5mm" is read
// up to its unit: 7.75 mm * 72 / 25.4 = 21.968504. The absent outer diameter counts as 0, and
// without a unit the two display strings are left out.
TEST_F(DetailsTest, DiscWorkWithoutDetailSettings) {
    std::string result;
    dm().updateDisclabelDetail(result, "", R"({"workSettings":{"commonSettings":{}}})",
                               R"({"insidediametersetting":"15.5mm"})");
    EXPECT_EQ(Json::parse(result)["workSettings"], Json::parse(R"({"commonSettings":{},
        "detailSettings":{"discLabelSettings":{"outsidediametersetting":"0.000000",
        "insidediametersetting":"21.968504","outsidediameterinputvalue":"",
        "insidediameterinputvalue":"","unit":""}}})"));
    // An array as the work and an empty settings text take the same path: the result is an object
    // with the nested settings in place and a zero radius.
    dm().updateDisclabelDetail(result, "", "[]", "");
    EXPECT_EQ(Json::parse(result)["workSettings"]["detailSettings"]["discLabelSettings"]
                                 ["outsidediametersetting"],
              "0.000000");
}

// Draws the twelve pages of two calendar packages in Japanese. From July 2031 they run to June
// 2032, so they cross a year end and take in a February of 29 days.
TEST_F(DetailsTest, CalendarWorksRenderPageByPage) {
    dm().setLocale("ja_JP");
    dm().setClock([] { return LocalTime(2031, 7, 1); });
    for (const Package* package : {&kStandard, &kMatrix}) {
        const Prepared p = Prepare(*package, "Calendar");
        Json skeleton = Json::parse(p.workSkeleton);
        // The matrix package's own defaults give a range of 1, so the range is set here to make
        // both packages produce twelve pages.
        skeleton["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"]["range"] =
            12;
        const Json work =
            Json::parse(dm().createWork("Calendar", "S", "x", "W", "portrait", "A4", "ja", "", "",
                                        p.svg, p.templateJson, skeleton.dump()));
        ASSERT_EQ(work["pages"].size(), 12u) << package->folder;
        for (const Json& page : work["pages"]) {
            // RenderSvg reports through its return value, and an empty string is the result
            // expected for a page that renders.
            EXPECT_EQ(ubo_test::RenderSvg(page["pageData"]), "") << package->folder;
        }
    }
}

}  // namespace

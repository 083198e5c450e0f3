// Tests of the document core's work pages, calendar works included.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document/DocumentTestSupport.h"

namespace {

using namespace document_test;

using WorkTest = DocumentCoreTest;

// The font size is looked up by paper and orientation in the XML given to createWork. A pair
// without an entry, and XML that does not parse, give 32.
TEST_F(WorkTest, FontSizeRuleWithItsFallback) {
    const Prepared p = Prepare(kCard, "Card");
    const std::string fonts = TemplateFile("default_font_size.xml");
    struct Case {
        const char* paper;
        const char* orientation;
        const std::string* xml;
        int size;
    };
    // The root element is never closed, so the text does not parse.
    const std::string broken = "<fontDefs>";
    const Case cases[] = {{"A4", "portrait", &fonts, 40},
                          {"L", "landscape", &fonts, 24},
                          {"B5", "portrait", &fonts, 32},  // entry without an orientation
                          {"A3", "portrait", &fonts, 32},
                          {"A4", "portrait", &broken, 32}};
    for (const Case& c : cases) {
        const Json work =
            Json::parse(dm().createWork("Card", "S", "x", "W", c.orientation, c.paper, "en", *c.xml,
                                        "", p.svg, p.templateJson, p.workSkeleton));
        EXPECT_EQ(work["defaultFontSize"], c.size) << c.paper << "/" << c.orientation;
        // The paper size is copied from the argument even when no font size entry matches it.
        EXPECT_EQ(work["displayPaperSize"], c.paper);
    }
}

TEST_F(WorkTest, ThemeNamesInTheLanguage) {
    const Prepared p = Prepare(kCard, "Card");
    struct Case {
        const char* language;
        const char* themeName;
        const char* displayName;
    };
    // The names follow the language argument of createWork, which the test passes without setting
    // a locale. As in getThemeName, only an exact match counts, so "ja_JP" gets the default. The
    // display name stays empty in the three cases.
    const Case cases[] = {
        {"ja", "Card JP", ""}, {"ja_JP", "Card Default", ""}, {"en", "Card EN", ""}};
    for (const Case& c : cases) {
        const Json work =
            Json::parse(dm().createWork("Card", "S", "x", "W", "portrait", "A4", c.language, "",
                                        kCard.exInfo(), p.svg, p.templateJson, p.workSkeleton));
        const Json& project = work["workSettings"]["commonSettings"]["projectSettings"];
        EXPECT_EQ(project["themeName"], c.themeName) << c.language;
        EXPECT_EQ(project["displayName"], c.displayName) << c.language;
    }
}

// Creating a work adds the template to the work and writes its SVG into the first page. Later
// pages of the skeleton are left alone.
TEST_F(WorkTest, CardWorkCarriesTheTemplateAndChangesOnlyTheFirstPage) {
    const Prepared p = Prepare(kCard, "Card");
    Json skeleton = Json::parse(p.workSkeleton);
    // A second page with a recognisable text and no other members shows whether anything is
    // written to it or added.
    skeleton["pages"].push_back({{"pageData", "second"}});
    const std::string text = dm().createWork("Card", "Sub2", "ignored", "W-1", "portrait", "A4",
                                             "en", "", "", p.svg, p.templateJson, skeleton.dump());
    const Json work = Json::parse(text);
    EXPECT_EQ(work["workId"], "W-1");
    ASSERT_EQ(work["templates"].size(), 1u);
    // The template entry is the template JSON with the SVG added, so the image list travels with
    // it.
    EXPECT_EQ(work["templates"][0]["templateData"], p.svg);
    EXPECT_EQ(work["templates"][0]["printImgList"].size(), 4u);
    ASSERT_EQ(work["pages"].size(), 2u);
    EXPECT_EQ(work["pages"][0]["pageData"], p.svg);
    EXPECT_EQ(work["pages"][1], Json::parse(R"({"pageData":"second"})"));
    // The subcategory argument replaces the prepared "Sub", but the theme id stays "T1" from the
    // skeleton. An empty info text gives empty names, not missing ones.
    EXPECT_EQ(work["workSettings"]["commonSettings"]["projectSettings"], Json::parse(R"({
        "category":"Card","subCategory":"Sub2","themeId":"T1","themeName":"","displayName":"",
        "paperOrientation":"portrait","paperSize":"A4"})"));
    // Compact, members sorted.
    EXPECT_EQ(text, work.dump());
    EXPECT_LT(text.find("\"defaultFontSize\""), text.find("\"displayPaperSize\""));
    // Each key is searched from the start of the text, so these positions show the sorted order of
    // the top-level members.
    EXPECT_LT(text.find("\"displayPaperSize\""), text.find("\"pages\""));
}

// The template JSON is appended to the skeleton's templates, and the SVG goes into the first one.
// In the first call the existing {"a":1} gets it, followed by an empty object for the broken text.
// In the second call there is none before it, so the appended object is first and gets the SVG.
TEST_F(WorkTest, UnparsableOrPagelessInputs) {
    // No pages: one page holding the SVG. A template JSON that does not parse: only the SVG.
    const Json work = Json::parse(dm().createWork("Card", "S", "x", "W", "portrait", "A4", "en", "",
                                                  "", "<svg/>", "{", R"({"templates":[{"a":1}]})"));
    EXPECT_EQ(work["pages"], Json::parse(R"([{"pageData":"<svg/>"}])"));
    EXPECT_EQ(work["templates"], Json::parse(R"([{"a":1,"templateData":"<svg/>"},{}])"));
    const Json bare = Json::parse(dm().createWork("Card", "S", "x", "W", "portrait", "A4", "en", "",
                                                  "", "<svg/>", "3", "[]"));
    EXPECT_EQ(bare["templates"], Json::parse(R"([{"templateData":"<svg/>"}])"));
}

// The skeleton is prepared as "Calendar" and holds calendar settings, but createWork compares the
// category with its case. The result is one page with the plain SVG, and the start stays April
// 2024 from the defaults instead of moving to today.
TEST_F(WorkTest, LowerCaseCalendarIsNoCalendar) {
    const Prepared p = Prepare(kStandard, "Calendar");
    const Json work = Json::parse(dm().createWork("calendar", "S", "x", "W", "portrait", "A4", "en",
                                                  "", "", p.svg, p.templateJson, p.workSkeleton));
    ASSERT_EQ(work["pages"].size(), 1u);
    EXPECT_EQ(work["pages"][0]["pageData"], p.svg);
    EXPECT_EQ(
        work["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"]["start"],
        Json::parse(R"({"month":4,"year":2024})"));
}

// The calendar work with the range and months per page set in the prepared texts.
Json CalendarWork(CUBODataManager& dm, const Package& package, int range,
                  const std::string& layoutMonths, const std::string& svg) {
    const Prepared p = Prepare(package, "Calendar");
    Json skeleton = Json::parse(p.workSkeleton);
    // The range and the months per page live in two texts: the range in the work skeleton, the
    // months per page in the template JSON. Both are changed after the preparation, which would
    // otherwise write its own values.
    skeleton["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"]["range"] =
        range;
    Json info = Json::parse(p.templateJson);
    info["templateSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"]["layoutmonths"] =
        layoutMonths;
    return Json::parse(dm.createWork("Calendar", "S", "x", "W", "portrait", "A4", "en", "", "", svg,
                                     info.dump(), skeleton.dump()));
}

TEST_F(WorkTest, CalendarPageCounts) {
    struct Case {
        int range;
        const char* layoutMonths;
        size_t pages;
    };
    // The count is range divided by months per page, rounded down: 5 / 2 gives 2. It is at least
    // 1, so 1 / 3 and a negative range give 1, and so do months per page of 0 or without a number.
    // " 2x" reads as 2, giving 24 / 2 = 12, and 1200 is the upper limit.
    const Case cases[] = {
        {12, "1", 12}, {12, "2", 6},   {5, "2", 2},  {12, "0", 1},    {1, "3", 1},
        {12, "", 1},   {12, "abc", 1}, {-4, "1", 1}, {24, " 2x", 12}, {2000000000, "1", 1200}};
    for (const Case& c : cases) {
        // Without a template text the pages are not filled, which keeps the big case quick.
        const Json work = CalendarWork(dm(), kStandard, c.range, c.layoutMonths, "");
        ASSERT_EQ(work["pages"].size(), c.pages) << c.range << "/" << c.layoutMonths;
        EXPECT_EQ(work["pages"][0]["pageData"], "");
    }
}

TEST_F(WorkTest, CalendarPagesStartToday) {
    // Clock and holidays are set before the work is created, since both are copied into its
    // calendar settings at that moment.
    dm().setClock([] { return LocalTime(2030, 3, 15); });
    dm().setHolidays(R"({"userHolidays":[{"month":5,"day":5}]})");
    const Prepared p = Prepare(kStandard, "Calendar");
    const Json work = CalendarWork(dm(), kStandard, 12, "1", p.svg);
    const Json& calendar = work["workSettings"]["detailSettings"]["calendarSettings"];
    // The current month replaces the April 2024 that the package's defaults give.
    EXPECT_EQ(calendar["style"]["common"]["start"], Json::parse(R"({"month":3,"year":2030})"));
    EXPECT_EQ(calendar["holidays"], Json::parse(R"([{"month":5,"day":5}])"));
    const Json& templateCalendar = work["templates"][0]["templateSettings"]["layoutDefaultSettings"]
                                       ["defaultCalendarSettings"];
    ASSERT_EQ(work["pages"].size(), 12u);
    std::set<std::string> texts;
    for (size_t i = 0; i < 12; ++i) {
        const Json& page = work["pages"][i];
        // Each page carries its own copy of the template's calendar settings, so a page can be
        // read without the template.
        EXPECT_EQ(page["pageSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"],
                  templateCalendar);
        EXPECT_EQ(page["pageInfo"]["width"], 700);
        // Year format "None": March 2030 to December 2030, then 2031.
        EXPECT_EQ(GroupText(page["pageData"], "yr"), i < 10 ? "2030" : "2031") << i;
        // The set keeps one copy of equal texts, so its size is 12 only if no two months produced
        // the same page.
        texts.insert(page["pageData"].get<std::string>());
    }
    EXPECT_EQ(texts.size(), 12u);
}

// A calendar work's text is exactly the compact, key-sorted text of what it holds, every page a
// whole object of its own: also when the host's texts hold strings of control characters (the
// second run holds one where the page objects and the page list are written).
TEST_F(WorkTest, ACalendarWorkIsTheCompactTextOfItsPages) {
    dm().setClock([] { return LocalTime(2030, 3, 15); });
    const Prepared p = Prepare(kStandard, "Calendar");
    // The pieces are joined at run time because a hex escape takes in every hex digit that
    // follows: written as one literal, "\x01ca" would be read as a single character.
    const std::string placeholder = std::string("\x01") + "calendar pages" + "\x01";
    for (const std::string& odd : {std::string(), placeholder}) {
        // Names the run in a failure message by the length of the text: 0 for the plain run, 16
        // for the one with control characters.
        SCOPED_TRACE(odd.size());
        Json skeleton = Json::parse(p.workSkeleton);
        skeleton["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"]["range"] =
            3;
        if (!odd.empty()) {
            // The same text goes in at the top level and inside the page info, so it appears both
            // outside the page list and within each of the three pages.
            skeleton["note"] = odd;
            skeleton["pages"][0]["pageInfo"]["note"] = odd;
        }
        const std::string text = dm().createWork("Calendar", "S", "x", "W", "portrait", "A4", "en",
                                                 "", "", p.svg, p.templateJson, skeleton.dump());
        // With exceptions switched off, a text that does not parse gives a discarded value. The
        // next check then fails and shows the start of the text instead of ending the test with an
        // exception.
        const Json work = Json::parse(text, nullptr, false);
        ASSERT_TRUE(work.is_object()) << text.substr(0, 200);
        // Writing the parsed work out again gives compact, sorted text, so equality shows that the
        // original had that form and no duplicate members.
        EXPECT_EQ(work.dump(), text);
        const Json& templateCalendar = work["templates"][0]["templateSettings"]
                                           ["layoutDefaultSettings"]["defaultCalendarSettings"];
        ASSERT_EQ(work["pages"].size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const Json& page = work["pages"][i];
            EXPECT_EQ(page["pageSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"],
                      templateCalendar);
            EXPECT_EQ(page["pageInfo"]["width"], 700);
            // The run without the odd text has no "note" member, and the default value then equals
            // the empty string expected.
            EXPECT_EQ(page["pageInfo"].value("note", ""), odd);
            EXPECT_EQ(GroupText(page["pageData"], "yr"), "2030") << i;
        }
        EXPECT_EQ(work.value("note", ""), odd);
    }
}

// Calls the page count and page creation functions without the manager. With a range of 12, five
// months per page give 12 / 5 = 2 pages. Zero months, and 13 where the division gives 0, both give
// 1.
TEST_F(WorkTest, CalendarFunctionsAlone) {
    pelor::ubodatamanager::json::CJsonObject settingsJson(
        R"({"style":{"common":{"range":12,"start":{"month":1,"year":2024}}}})");
    auto settings = pelor::ubodatamanager::CalendarSettings::createInstance(settingsJson);
    EXPECT_EQ(pelor::ubodatamanager::getCalandarPageCount(5, settings), 2);
    EXPECT_EQ(pelor::ubodatamanager::getCalandarPageCount(0, settings), 1);
    EXPECT_EQ(pelor::ubodatamanager::getCalandarPageCount(13, settings), 1);
    std::vector<pelor::ubodatamanager::json::CJsonObject> pages;
    std::vector<pelor::ubodatamanager::json::CJsonObject> templates{
        pelor::ubodatamanager::json::CJsonObject(
            R"({"templateSettings":{"layoutDefaultSettings":{"defaultCalendarSettings":{"layoutmonths":"6"}}}})")};
    // Fills the empty page list from the template: 12 months at 6 per page make two pages. The
    // template has no SVG text, so the page data is empty, but the template's settings are still
    // copied.
    pelor::ubodatamanager::createWorkCalender(pages, templates, settings);
    ASSERT_EQ(pages.size(), 2u);
    std::string text;
    // The second page is the one checked, as it shows that pages after the first are complete
    // objects too.
    pages[1].ToJsonString(text);
    EXPECT_EQ(
        Json::parse(text),
        Json::parse(
            R"({"pageData":"","pageSettings":{"layoutDefaultSettings":{"defaultCalendarSettings":{"layoutmonths":"6"}}}})"));
}

}  // namespace

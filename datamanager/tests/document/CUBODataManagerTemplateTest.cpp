// Tests of the document core's marked template SVG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "support/XPathRead.h"

namespace {

using namespace document_test;
using ubo_test::XPathValues;

// Changes the first occurrence only. A text that is not found fails the test, since otherwise a
// changed fixture would leave the input unmodified and the case would check nothing. The text is
// then returned as it was.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

using TemplateTest = DocumentCoreTest;

// A fresh process: the object is made on the first call and nothing else has touched it.
TEST(CUBODataManagerNew, NewObjectAnswersItsInitialValues) {
    // The threadsafe style runs the test program again for the child process and executes just
    // this test there. A plain fork would copy whatever state earlier tests had already given the
    // manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks made in the child do not reach the parent, so the outcome is folded into the exit
    // code: 0 when the initial values hold and an empty holiday text reads back as the empty
    // default list.
    EXPECT_EXIT(
        {
            CUBODataManager& dm = CUBODataManager::GetInstance();
            const bool ok = dm.getLocale() == "en_US" && dm.getLanguage() == "en" &&
                            dm.getHolidays() == R"({"userHolidays":[]})" &&
                            dm.getTemplateSVG().empty() && dm.getWorkSkelton().empty() &&
                            dm.getTemplateSkelton().empty() && dm.getTemplateImages().empty();
            dm.setHolidays("");
            std::exit(ok && dm.getHolidays() == R"({"userHolidays":[]})" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An unknown locale is ignored as a whole: locale and language keep their last accepted values and
// do not fall back to English.
TEST_F(TemplateTest, LocaleOutsideTheCalendarsChangesNothing) {
    dm().setLocale("ja_JP");
    EXPECT_EQ(dm().getLocale(), "ja_JP");
    EXPECT_EQ(dm().getLanguage(), "ja");
    dm().setLocale("xx_YY");
    EXPECT_EQ(dm().getLocale(), "ja_JP");
    // The calendar lists stay Japanese too.
    EXPECT_NE(dm().getCalendarDetailInfo("{}").find("日曜日"), std::string::npos);
}

TEST_F(TemplateTest, LayoutCategoryAndNames) {
    const std::string theme = kCard.theme();
    struct Case {
        const char* orientation;
        const char* paper;
        const char* layout;
    };
    // Orientation and paper must both match a layout. Two empty strings give the same layout as
    // portrait A4, and a paper size that the theme does not list gives an empty name.
    const Case cases[] = {{"portrait", "A4", "card_a"},
                          {"landscape", "A4", ""},  // only the first A4 layoutInfo is examined
                          {"landscape", "L", "card_a_l"},
                          {"", "", "card_a"},
                          {"portrait", "B5", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(dm().getLayoutName(theme, c.orientation, c.paper), c.layout)
            << c.orientation << "/" << c.paper;
    }
    // A theme text that does not parse gives an empty name and no error, and an empty one does the
    // same for the category below.
    EXPECT_EQ(dm().getLayoutName("<theme", "portrait", "A4"), "");
    EXPECT_EQ(dm().getCategory(theme), "Card");
    EXPECT_EQ(dm().getSubCategory(theme), "Greeting");
    EXPECT_EQ(dm().getCategory(""), "");

    const std::string info = kCard.exInfo();
    EXPECT_EQ(dm().getThemeName(info, "en"), "Card EN");
    EXPECT_EQ(dm().getThemeName(info, "ja"), "Card JP");
    // The language must match an entry exactly: "ja_JP" is not shortened to "ja" and gets the
    // default name, just like the unlisted "de".
    EXPECT_EQ(dm().getThemeName(info, "ja_JP"), "Card Default");
    EXPECT_EQ(dm().getThemeName(info, "de"), "Card Default");
    // No default entry: nothing, whatever language entries exist.
    EXPECT_EQ(dm().getDisplayName(info, "fr"), "");
    EXPECT_EQ(dm().getDisplayName(info, "ja"), "");
}

// Follows one preparation through its three results: the marked SVG, the work skeleton and the
// template JSON. The image ids tie them together, since an id written into the SVG is also the key
// of an entry in printImgList.
TEST_F(TemplateTest, CardMarksImagesAndListsTheirPrintImages) {
    const Prepared p = Prepare(kCard, "Card");
    // A search backwards from position 0 can match only at the start, so this checks that the SVG
    // begins with an XML declaration.
    EXPECT_EQ(p.svg.rfind("<?xml version=\"1.0\"", 0), 0u);
    EXPECT_EQ(XPathValues(p.svg, "//s:image", "enc-image-id"),
              (std::vector<std::string>{"templates_bg_card", "templates_dupimg", "<none>",
                                        "templates_star", "templates_moon", "<none>"}));
    // The four images with an id are also the ones given this class.
    EXPECT_EQ(XPathValues(p.svg, "//s:image[@enc-image-id]", "class"),
              std::vector<std::string>(4, "enc_image"));
    // View and print paths alternate. The print path drops the original folder, so
    // images/bg_card.png becomes print/bg_card.png. The order is not that of the SVG: star comes
    // before dupimg here and after it there.
    EXPECT_EQ(dm().getTemplateImages(),
              (std::vector<std::string>{"images/bg_card.png", "print/bg_card.png", "deco/star.png",
                                        "print/star.png", "dupimg.png", "print/dupimg.png",
                                        "deco/moon.jpg", "print/moon.jpg"}));

    const Json work = Json::parse(p.workSkeleton);
    const Json& page = work["pages"][0];
    // The page gets the four print sizes, while templateInfo further down gets only width and
    // height. A paper height of 0 is kept as a member.
    EXPECT_EQ(page["pageInfo"],
              Json::parse(R"({"width":1000,"height":700,"paperwidth":1050,"paperheight":0})"));
    EXPECT_EQ(page["pageSettings"]["layoutId"], "card_a_id");
    EXPECT_EQ(
        page["pageSettings"]["layoutDefaultSettings"]["defaultSlotSettings"],
        Json::parse(R"({"bgSlots":["bgs1"],"imageSlots":["img1","img2"],"textSlots":["txt1"]})"));
    EXPECT_EQ(work["workSettings"]["commonSettings"]["projectSettings"],
              Json::parse(R"({"category":"Card","subCategory":"Sub","themeId":"T1"})"));
    // The Card category adds no section of its own, so the detail settings are an empty object.
    EXPECT_EQ(work["workSettings"]["detailSettings"], Json::object());
    EXPECT_EQ(work["images"], Json::array());  // skeleton members pass through

    const Json info = Json::parse(p.templateJson);
    EXPECT_EQ(info["templateInfo"], Json::parse(R"({"width":1000,"height":700})"));
    EXPECT_EQ(
        info["templateSettings"]["layoutDefaultSettings"],
        Json::parse(
            R"({"defaultSlotSettings":{"bgSlots":["bgs1"],"imageSlots":["img1","img2"],"textSlots":["txt1"]}})"));
    // One entry for each marked image, in the order of getTemplateImages, with the id that leads
    // from the SVG to both paths.
    EXPECT_EQ(info["printImgList"], Json::parse(R"([
        {"encImageId":"templates_bg_card","viewImagePath":"images/bg_card.png","printImagePath":"print/bg_card.png"},
        {"encImageId":"templates_star","viewImagePath":"deco/star.png","printImagePath":"print/star.png"},
        {"encImageId":"templates_dupimg","viewImagePath":"dupimg.png","printImagePath":"print/dupimg.png"},
        {"encImageId":"templates_moon","viewImagePath":"deco/moon.jpg","printImagePath":"print/moon.jpg"}])"));
}

// When there is nothing to mark, the SVG is handed back as it came and is not written out again,
// which could change its spacing or declaration.
TEST_F(TemplateTest, WithoutImageIdsTheSvgStaysByteForByte) {
    const Prepared p = Prepare(kIdPhoto, "IDPhoto");
    EXPECT_EQ(p.svg, kIdPhoto.svg());
    EXPECT_TRUE(dm().getTemplateImages().empty());
    EXPECT_EQ(Json::parse(p.templateJson)["printImgList"], Json::array());
    // A preparation replaces the image list of the one before.
    Prepare(kCard, "Card");
    // The Card preparation leaves eight paths behind, so the list checked next is empty only
    // because this second preparation replaced it.
    Prepare(kIdPhoto, "IDPhoto");
    EXPECT_TRUE(dm().getTemplateImages().empty());
}

TEST_F(TemplateTest, DetailSettingsPerCategory) {
    struct Case {
        const Package* package;
        const char* category;
        const char* detail;
    };
    // The category decides which section is added, and its case matters: "Disclabel" and
    // "calendar" get an empty object. Three photo categories share one section. The card count is
    // a number, while the disc and photo values stay strings.
    const Case cases[] = {
        {&kDisc, "DiscLabel",
         R"({"discLabelSettings":{"outsidediametersetting":"118","insidediametersetting":"22",
             "outsidediameterinputvalue":"118","insidediameterinputvalue":"22",
             "outsidediameterstring":"118mm","insidediameterstring":"22mm","unit":"mm"}})"},
        {&kDisc, "Disclabel", "{}"},
        {&kIdPhoto, "IDPhoto", R"({"photoLayoutSettings":{"issyncoperation":"true"}})"},
        {&kIdPhoto, "Sticker", R"({"photoLayoutSettings":{"issyncoperation":"true"}})"},
        {&kIdPhoto, "BusinessCard", R"({"photoLayoutSettings":{"issyncoperation":"true"}})"},
        {&kPlastic, "PlasticCard", R"({"plasticCardSettings":{"cardCount":4}})"},
        {&kStandard, "calendar", "{}"},
    };
    for (const Case& c : cases) {
        const Json work = Json::parse(Prepare(*c.package, c.category).workSkeleton);
        EXPECT_EQ(work["workSettings"]["detailSettings"], Json::parse(c.detail)) << c.category;
    }
}

TEST_F(TemplateTest, CardCountReadings) {
    // Only the number at the start of the text is read, after optional spaces, so "4 cards" is 4
    // and " -3" stays negative. An empty text, a text without a number and a number beyond the int
    // range give 2.
    const std::pair<const char*, int> cases[] = {
        {"4 cards", 4}, {"", 2}, {"abc", 2}, {" -3", -3}, {"99999999999", 2}};
    for (const auto& [text, count] : cases) {
        const std::string defaults = Replace(kPlastic.defaults(), "cardcount=\"4 cards\"",
                                             std::string("cardcount=\"") + text + "\"");
        const Json work = Json::parse(Prepare(kPlastic, "PlasticCard", defaults).workSkeleton);
        EXPECT_EQ(work["workSettings"]["detailSettings"]["plasticCardSettings"]["cardCount"], count)
            << text;
    }
}

// 99999999999 exceeds the largest 32-bit value, 2147483647, and reads as 0. -2147483648 is the
// smallest value that still fits and is kept, so the limit itself counts as inside.
TEST_F(TemplateTest, PrintSettingsOutside32BitsReadAsZero) {
    const std::string settings =
        Replace(Replace(kCard.settings(), "width=\"1000\"", "width=\"99999999999\""),
                "paperwidth=\"1050\"", "paperwidth=\"-2147483648\"");
    // The changed text is the print settings, so it goes straight into prepareTemplate, and the
    // results are read back through the getters.
    dm().prepareTemplate("Card", "S", "T", kCard.theme(), settings, kCard.defaults(), kCard.svg(),
                         "{}", TemplateFile("work_info_skeleton.json"));
    EXPECT_EQ(Json::parse(dm().getWorkSkelton())["pages"][0]["pageInfo"],
              Json::parse(R"({"width":0,"height":700,"paperwidth":-2147483648,"paperheight":0})"));
    // The template JSON takes the same reading: the width that was too large is 0 here too.
    EXPECT_EQ(Json::parse(dm().getTemplateSkelton())["templateInfo"]["width"], 0);
}

TEST_F(TemplateTest, CalendarSettingsFromTheDefaults) {
    // The font must be set before the preparation, which copies it into the four font family
    // members of the style.
    dm().setDefaultFont("Font X");
    const Json standard = Json::parse(Prepare(kStandard, "Calendar").workSkeleton);
    EXPECT_EQ(standard["workSettings"]["detailSettings"]["calendarSettings"], Json::parse(R"({
        "holidays":[],
        "style":{"common":{"dayOfWeekFormat":0,"firstDayOfWeek":1,"range":12,"start":{"month":4,"year":2024}},
                 "day":{"dayFontFamily":"Font X","dayOfWeekFontFamily":"Font X","holidayFontColor":"#h",
                        "saturdayFontColor":"#sa","sundayFontColor":"#su","weekdayFontColor":"#w"},
                 "month":{"fontFamily":"Font X","fontColor":"#m","format":"Native"},
                 "year":{"fontFamily":"Font X","fontColor":"#y","format":"None"}}})"));
    // "abc" as the year: all three defaults; "sunday" and "english" give 0 and 1.
    const Json matrix = Json::parse(Prepare(kMatrix, "Calendar").workSkeleton);
    EXPECT_EQ(
        matrix["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"],
        Json::parse(
            R"({"dayOfWeekFormat":1,"firstDayOfWeek":0,"range":1,"start":{"month":1,"year":2018}})"));

    struct Case {
        const char* from;
        const char* to;
        const char* common;
    };
    // Each row changes one attribute of the standard defaults. An empty day form gives 1, "Native"
    // gives 0 and "24 months" gives 24. A month beyond the int range resets year, month and range
    // together to 2018, 1 and 1, although the other two were readable.
    const Case cases[] = {
        {"day-indication-form=\"JAPANESE\"", "day-indication-form=\"\"",
         R"({"dayOfWeekFormat":1,"firstDayOfWeek":1,"range":12,"start":{"month":4,"year":2024}})"},
        {"day-indication-form=\"JAPANESE\"", "day-indication-form=\"Native\"",
         R"({"dayOfWeekFormat":0,"firstDayOfWeek":1,"range":12,"start":{"month":4,"year":2024}})"},
        {"make-period=\"12\"", "make-period=\"24 months\"",
         R"({"dayOfWeekFormat":0,"firstDayOfWeek":1,"range":24,"start":{"month":4,"year":2024}})"},
        {"make-month=\"4\"", "make-month=\"4444444444\"",
         R"({"dayOfWeekFormat":0,"firstDayOfWeek":1,"range":1,"start":{"month":1,"year":2018}})"},
    };
    for (const Case& c : cases) {
        const std::string defaults = Replace(kStandard.defaults(), c.from, c.to);
        const Json work = Json::parse(Prepare(kStandard, "Calendar", defaults).workSkeleton);
        EXPECT_EQ(work["workSettings"]["detailSettings"]["calendarSettings"]["style"]["common"],
                  Json::parse(c.common))
            << c.to;
    }
}

// The template JSON describes which SVG objects hold the calendar's texts. Numbers from the
// defaults, such as font sizes and months per page, stay strings here.
TEST_F(TemplateTest, CalendarTemplateJsonListsTheItems) {
    const Json info = Json::parse(Prepare(kStandard, "Calendar").templateJson);
    const Json& calendar =
        info["templateSettings"]["layoutDefaultSettings"]["defaultCalendarSettings"];
    EXPECT_EQ(calendar["calendartype"], "standard");
    EXPECT_EQ(calendar["layoutmonths"], "1");
    EXPECT_EQ(
        calendar["defaultfontsize"],
        Json::parse(
            R"({"datefontsize":"12","monthfontsize":"20","weekdayfontsize":"10","yearfontsize":"24"})"));
    ASSERT_EQ(calendar["calendaritemslist"].size(), 1u);
    const Json& group = calendar["calendaritemslist"][0];
    EXPECT_EQ(group["basismonth"], "0+0");
    // Two titles and 31 dates and weekdays; the item without a type is left out.
    ASSERT_EQ(group["calendaritemslist"].size(), 64u);
    EXPECT_EQ(group["calendaritemslist"][0], Json::parse(R"({"itemtype":"year","objectid":"yr"})"));
    // The items keep their order, so with two titles and 62 day items the last index is 2 + 62 - 1
    // = 63, the weekday of day 31.
    EXPECT_EQ(group["calendaritemslist"][63],
              Json::parse(R"({"itemtype":"week31","objectid":"w31"})"));
    // Other categories get no calendar settings in the template.
    const Json card = Json::parse(Prepare(kStandard, "Card").templateJson);
    EXPECT_FALSE(
        card["templateSettings"]["layoutDefaultSettings"].contains("defaultCalendarSettings"));
}

TEST_F(TemplateTest, SkeletonWithoutPagesOrUnparsable) {
    // The last two arguments are the template skeleton and the work skeleton. The first does not
    // parse and the second has no pages, yet both results carry the card's sizes: a page is
    // created to hold them.
    dm().prepareTemplate("Card", "S", "T", kCard.theme(), kCard.settings(), kCard.defaults(),
                         kCard.svg(), "not json", R"({"pages":[]})");
    const Json work = Json::parse(dm().getWorkSkelton());
    ASSERT_EQ(work["pages"].size(), 1u);
    EXPECT_EQ(work["pages"][0]["pageInfo"]["width"], 1000);
    const Json info = Json::parse(dm().getTemplateSkelton());
    EXPECT_EQ(info["templateInfo"]["height"], 700);
    // "[1]" and "7" are valid JSON but not objects. They are handled like missing skeletons, and
    // with empty settings the four sizes of the new page are 0.
    dm().prepareTemplate("Card", "S", "T", "", "", "", "", "[1]", "7");
    EXPECT_EQ(Json::parse(dm().getWorkSkelton())["pages"][0]["pageInfo"],
              Json::parse(R"({"width":0,"height":0,"paperwidth":0,"paperheight":0})"));
}

}  // namespace

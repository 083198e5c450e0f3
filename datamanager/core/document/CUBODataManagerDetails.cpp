// The detail screens of calendar and disc-label works: the calendar's option lists, new
// calendar settings with regenerated pages, new disc diameters in the settings and the page SVGs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/calendar/CalendarPageCreator.h"
#include "core/calendar/QZRDateTimeFormatterCommon.h"
#include "core/document/CUBODataManager.h"
#include "core/document/DocumentJson.h"
#include "core/xml/CXml.h"

namespace pelor::ubodatamanager {

using document::ArrayAt;
using document::ObjectAt;
using document::Objectify;
using document::SetObjectAt;
using document::TextAt;
using document::ToText;
using json::CJsonObject;

namespace {

CJsonObject Option(const std::string& code, const std::string& displayValue) {
    CJsonObject option;
    option.SetStringValue("code", code);
    option.SetStringValue("displayValue", displayValue);
    return option;
}

// The callers pass weekdays 0 to 6 only, so this goes without the Guarded wrapper that the month
// and year texts need.
std::string LongWeekday(int weekday) {
    return QZRDateTimeFormatterCommon::getDaysOfWeekText(weekday,
                                                         CalendarStyleData::DAY_OF_WEEK_LONG);
}

// A text of the date formatter; "" for a month or weekday it has no text for.
template <typename F>
std::string Guarded(F text) {
    // Only std::out_of_range turns into an empty text; an exception of another kind still reaches
    // the caller.
    try {
        return text();
    } catch (const std::out_of_range&) {
        return std::string();
    }
}

// A diameter in millimetres as the circle radius in points, six decimals.
std::string RadiusText(const std::string& diameter) {
    // strtod reads the leading number and gives 0 for a text without one, so a missing diameter
    // ends up as "0.000000".
    double millimetres = std::strtod(diameter.c_str(), nullptr);
    // "nan", "inf" and numbers too large for a double come back as non-finite values and count as
    // 0.
    if (!std::isfinite(millimetres)) {
        millimetres = 0.0;
    }
    // 25.4 mm make an inch and an inch has 72 points; the half turns diameter into radius. "116"
    // gives 116 / 25.4 * 72 * 0.5, written as "164.409449".
    const double radius = millimetres / 25.4 * 72 * 0.5;
    // A finite double printed with %f takes at most 309 digits before the point, plus sign, point
    // and six decimals, which fits in 400.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", radius);
    return buffer;
}

}  // namespace

// Of the settings passed in, only the start month and year are used, to make the sample labels.
// The holiday list comes from m_holidays instead.
std::string CUBODataManager::getCalendarDetailInfo(const std::string& calendarSettingsJson) {
    CJsonObject settingsObject(calendarSettingsJson);
    Objectify(settingsObject);
    auto settings = CalendarSettings::createInstance(settingsObject);
    const int month = settings->startMonth;
    const int year = settings->startYear;
    // An exact match on the two identifiers; any other spelling gets the lists without the
    // Japanese entries.
    const bool japanese = m_locale == LOCALE_JA || m_locale == LOCALE_JA_JP;

    CJsonObject holidays(m_holidays);
    Objectify(holidays);
    std::vector<CJsonObject> holidayList = ArrayAt(holidays, "userHolidays");

    std::vector<CJsonObject> dayOfWeekFormats;
    if (japanese) {
        dayOfWeekFormats = {Option("0", "Japanese"), Option("1", "English(3)")};
    } else {
        dayOfWeekFormats = {Option("0", "")};
    }
    std::vector<CJsonObject> firstDays = {Option("0", LongWeekday(0)), Option("1", LongWeekday(1))};
    std::vector<CJsonObject> prefixes;
    for (int code = 1; code <= 5; ++code) {
        prefixes.push_back(Option(std::to_string(code), std::to_string(code)));
    }
    std::vector<CJsonObject> suffixes;
    for (int weekday = 0; weekday <= 6; ++weekday) {
        suffixes.push_back(Option(std::to_string(weekday), LongWeekday(weekday)));
    }
    // A month the formatter has no text for leaves its entry in the list with an empty label. The
    // plain number entry is filled regardless, since it comes from std::to_string.
    auto monthText = [month](const std::string& format) {
        return Guarded([&] { return QZRDateTimeFormatterCommon::getMonthText(month, format); });
    };
    // The year alone does not settle an era text, because an era can begin within a year: April
    // 2019 is Heisei 31, May 2019 is Reiwa 1.
    auto yearText = [year, month](const std::string& format) {
        return Guarded(
            [&] { return QZRDateTimeFormatterCommon::getYearText(year, month, format); });
    };
    std::vector<CJsonObject> monthFormats = {
        Option(CalendarStyleData::KEY_MONTH_TEXT_COMMON_NONE(), std::to_string(month)),
        Option(CalendarStyleData::KEY_MONTH_TEXT_COMMON_NATIVE(),
               monthText(CalendarStyleData::KEY_MONTH_TEXT_COMMON_NATIVE()))};
    std::vector<CJsonObject> yearFormats = {
        Option(CalendarStyleData::KEY_YEAR_TEXT_COMMON_NONE(), std::to_string(year))};
    if (japanese) {
        monthFormats.push_back(Option(CalendarStyleData::KEY_MONTH_TEXT_JA_ENGLISH(),
                                      monthText(CalendarStyleData::KEY_MONTH_TEXT_JA_ENGLISH())));
        yearFormats.push_back(Option(CalendarStyleData::KEY_YEAR_TEXT_JA_JAPANESE(),
                                     yearText(CalendarStyleData::KEY_YEAR_TEXT_JA_JAPANESE())));
        // Without era data the Japanese year list stops at two entries; with it there are three.
        if (QZRDateTimeFormatterCommon::checkGengoData()) {
            const std::string era = CalendarStyleData::KEY_YEAR_TEXT_JA_JAPANESE_CALENDAR();
            yearFormats.push_back(Option(era, yearText(era)));
        }
    }

    CJsonObject info;
    info.SetObjectArrayValue("holidayList", holidayList);
    info.SetObjectArrayValue("dayOfWeekFormatList", dayOfWeekFormats);
    info.SetObjectArrayValue("firstDayOfWeekList", firstDays);
    info.SetObjectArrayValue("holidayWeekdayPrefixList", prefixes);
    info.SetObjectArrayValue("holidayWeekdaySuffixList", suffixes);
    info.SetObjectArrayValue("monthTextFormatList", monthFormats);
    info.SetObjectArrayValue("yearTextFormatList", yearFormats);
    return ToText(info);
}

// Redraws the pages the work already has from their own SVG, drops those beyond the new page count
// and makes missing ones from the first template. The result is assigned only at the end.
void CUBODataManager::updateCalendarDetail(std::string& result, const std::string& /*workId*/,
                                           const std::string& workJson,
                                           const std::string& calendarSettingsJson) {
    CJsonObject work(workJson);
    Objectify(work);
    CJsonObject settingsObject(calendarSettingsJson);
    Objectify(settingsObject);
    auto settings = CalendarSettings::createInstance(settingsObject);

    CJsonObject calendar = ObjectAt(work, {"workSettings", "detailSettings", "calendarSettings"});
    settings->ToJson(calendar);
    CJsonObject holidays(m_holidays);
    Objectify(holidays);
    // Done after ToJson so that the manager's own holiday list has the last word. Without a
    // "userHolidays" key the holidays stay as ToJson left them.
    if (holidays.Exists("userHolidays")) {
        calendar.SetObjectArrayValue("holidays", ArrayAt(holidays, "userHolidays"));
    }
    SetObjectAt(work, {"workSettings", "detailSettings", "calendarSettings"}, calendar);

    std::vector<CJsonObject> pages = ArrayAt(work, "pages");
    Objectify(pages);
    std::vector<CJsonObject> updated;
    int count = 0;
    // The page count depends on the first page's layout, so page 0 enters while count is still 0
    // and sets it. With 12 pages, one month per page and a range of 6, count becomes 6 and the
    // pages from index 6 on are dropped.
    for (size_t i = 0; i < pages.size() && (i == 0 || static_cast<int>(i) < count); ++i) {
        CJsonObject& page = pages[i];
        CJsonObject pageCalendar =
            ObjectAt(page, {"pageSettings", "layoutDefaultSettings", "defaultCalendarSettings"});
        const CalendarItemsList groups = document::CalendarGroupsOf(pageCalendar);
        const int layoutMonths = document::LayoutMonthsOf(pageCalendar);
        if (i == 0) {
            // At least 1, so the first page is kept whatever the range is.
            count = getCalandarPageCount(layoutMonths, settings);
        }
        // groups is handed over by address: keep it declared before the creator and alive as long
        // as the creator draws.
        CalendarPageCreator creator(TextAt(pageCalendar, "calendartype"), layoutMonths, &groups,
                                    settings);
        // A fresh object with just these three keys; anything else the old page held is not
        // carried over.
        CJsonObject rebuilt;
        rebuilt.SetStringValue("pageData", document::CalendarPage(creator, TextAt(page, "pageData"),
                                                                  static_cast<int>(i)));
        rebuilt.SetObjectValue("pageSettings", ObjectAt(page, "pageSettings"));
        rebuilt.SetObjectValue("pageInfo", ObjectAt(page, "pageInfo"));
        updated.push_back(std::move(rebuilt));
    }

    std::vector<CJsonObject> templates = ArrayAt(work, "templates");
    // Also guards updated.back() below: a work without pages leaves count at 0, so the test fails
    // and no page is made. With 6 pages and a count of 12, indexes 6 to 11 are added.
    if (static_cast<int>(updated.size()) < count && !templates.empty()) {
        CJsonObject& first = templates.front();
        Objectify(first);
        CJsonObject templateCalendar = ObjectAt(
            first, {"templateSettings", "layoutDefaultSettings", "defaultCalendarSettings"});
        const CalendarItemsList groups = document::CalendarGroupsOf(templateCalendar);
        const int layoutMonths = document::LayoutMonthsOf(templateCalendar);
        CalendarPageCreator creator(TextAt(templateCalendar, "calendartype"), layoutMonths, &groups,
                                    settings);
        const std::string templateText = TextAt(first, "templateData");
        // A copy, not a reference: push_back in the loop may move the vector's elements.
        CJsonObject last = updated.back();
        const CJsonObject pageSettings = ObjectAt(last, "pageSettings");
        const CJsonObject pageInfo = ObjectAt(last, "pageInfo");
        // Numbering goes on where the existing pages end, so each added page is drawn for its own
        // index in the calendar.
        for (int i = static_cast<int>(updated.size()); i < count; ++i) {
            CJsonObject added;
            added.SetStringValue("pageData", document::CalendarPage(creator, templateText, i));
            added.SetObjectValue("pageSettings", pageSettings);
            added.SetObjectValue("pageInfo", pageInfo);
            updated.push_back(std::move(added));
        }
    }
    work.SetObjectArrayValue("pages", updated);
    result = ToText(work);
}

// Takes diameters in millimetres but stores radii in points, under the same two setting names and
// in the page SVGs. The stored settings are therefore no valid input for another call: they would
// be converted a second time.
void CUBODataManager::updateDisclabelDetail(std::string& result, const std::string& /*workId*/,
                                            const std::string& workJson,
                                            const std::string& discLabelSettingsJson) {
    CJsonObject work(workJson);
    Objectify(work);
    CJsonObject input(discLabelSettingsJson);
    Objectify(input);
    const std::string outside = RadiusText(TextAt(input, "outsidediametersetting"));
    const std::string inside = RadiusText(TextAt(input, "insidediametersetting"));

    CJsonObject detail = ObjectAt(work, {"workSettings", "detailSettings"});
    CJsonObject disc = ObjectAt(detail, "discLabelSettings");
    disc.SetStringValue("outsidediametersetting", outside);
    disc.SetStringValue("insidediametersetting", inside);
    // Kept as entered, without conversion, and overwritten even when the input lacks them.
    for (const char* name : {"outsidediameterinputvalue", "insidediameterinputvalue", "unit"}) {
        disc.SetStringValue(name, TextAt(input, name));
    }
    // Written back from the inside out: disc into detail, then detail into the work. Leaving out
    // either step would lose the new values.
    detail.SetObjectValue("discLabelSettings", disc);
    SetObjectAt(work, {"workSettings", "detailSettings"}, detail);

    std::vector<CJsonObject> pages = ArrayAt(work, "pages");
    // A work without pages keeps its "pages" entry as it is; only the settings change.
    if (!pages.empty()) {
        Objectify(pages);
        for (CJsonObject& page : pages) {
            Xml::CXml xml;
            // A page that does not parse keeps its text: serialising nothing would empty it.
            if (xml.setXmlString(TextAt(page, "pageData"))) {
                xml.setDiscLabelValue("outsidediameter", "r", outside);
                xml.setDiscLabelValue("insidediameter", "r", inside);
                std::string svg;
                xml.getXmlString(svg);
                page.SetStringValue("pageData", svg);
            }
            // Runs for each page, including one that failed to parse.
            xml.FinishParser();
        }
        work.SetObjectArrayValue("pages", pages);
    }
    result = ToText(work);
}

}  // namespace pelor::ubodatamanager

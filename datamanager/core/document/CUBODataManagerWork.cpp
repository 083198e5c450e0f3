// Work creation: the work JSON from the files of template preparation, with the calendar pages
// of calendar works.
#include <algorithm>
#include <utility>

#include "core/calendar/CalendarPageCreator.h"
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

constexpr int kDefaultFontSize = 32;

}  // namespace

int getCalandarPageCount(int layoutMonths, std::shared_ptr<CalendarSettings> settings) {
    if (layoutMonths < 1) {
        return 1;
    }
    // The same bound as the holiday expansion: a host value cannot ask for millions of pages.
    const int range = settings != nullptr
                          ? static_cast<int>(std::min<int64_t>(
                                settings->range, CalendarSettings::kMaxExpandedMonths))
                          : 1;
    return std::max(1, range / layoutMonths);
}

void createWorkCalender(std::vector<CJsonObject>& pages, std::vector<CJsonObject>& templates,
                        std::shared_ptr<CalendarSettings> settings) {
    for (CJsonObject& templateObject : templates) {
        Objectify(templateObject);
        CJsonObject calendar =
            ObjectAt(templateObject,
                     {"templateSettings", "layoutDefaultSettings", "defaultCalendarSettings"});
        const CalendarItemsList groups = document::CalendarGroupsOf(calendar);
        const int layoutMonths = document::LayoutMonthsOf(calendar);
        const std::string type = TextAt(calendar, "calendartype");
        const std::string templateText = TextAt(templateObject, "templateData");
        const int count = getCalandarPageCount(layoutMonths, settings);
        CalendarPageCreator creator(type, layoutMonths, &groups, settings);

        CJsonObject pattern;
        if (!pages.empty()) {
            pattern = CJsonObject(ToText(pages.front()));
            Objectify(pattern);
        }
        // Every page carries the same calendar settings: set once into the pattern it copies.
        SetObjectAt(pattern, {"pageSettings", "layoutDefaultSettings", "defaultCalendarSettings"},
                    calendar);
        pages.clear();
        for (int i = 0; i < count; ++i) {
            CJsonObject page = pattern;
            page.SetStringValue("pageData", document::CalendarPage(creator, templateText, i));
            pages.push_back(std::move(page));
        }
    }
}

std::string CUBODataManager::createWork(
    const std::string& category, const std::string& subCategory, const std::string& /*themeId*/,
    const std::string& workId, const std::string& paperOrientation, const std::string& paperSize,
    const std::string& language, const std::string& defaultFontSizeXml,
    const std::string& themeExInfoXml, const std::string& templateSvg,
    const std::string& templateJson, const std::string& workSkeleton) {
    Xml::CXml xml;
    int fontSize = xml.GetDefaultFontSize(defaultFontSizeXml, paperSize, paperOrientation);
    if (fontSize == 0) {
        fontSize = kDefaultFontSize;
    }
    const std::string themeName = getThemeName(themeExInfoXml, language);
    const std::string displayName = getDisplayName(themeExInfoXml, language);

    CJsonObject work(workSkeleton);
    Objectify(work);
    work.SetIntValue("defaultFontSize", fontSize);
    work.SetStringValue("displayPaperSize", paperSize);

    std::vector<CJsonObject> templates = ArrayAt(work, "templates");
    templates.emplace_back(templateJson);
    Objectify(templates);
    templates.front().SetStringValue("templateData", templateSvg);
    work.SetObjectArrayValue("templates", templates);
    work.SetStringValue("workId", workId);

    CJsonObject project = ObjectAt(work, {"workSettings", "commonSettings", "projectSettings"});
    project.SetStringValue("themeName", themeName);
    project.SetStringValue("displayName", displayName);
    project.SetStringValue("paperOrientation", paperOrientation);
    project.SetStringValue("paperSize", paperSize);
    project.SetStringValue("subCategory", subCategory);
    SetObjectAt(work, {"workSettings", "commonSettings", "projectSettings"}, project);

    std::vector<CJsonObject> pages = ArrayAt(work, "pages");
    if (category == "Calendar") {
        const std::time_t now = Now();
        std::tm today{};
        localtime_r(&now, &today);

        CJsonObject calendar =
            ObjectAt(work, {"workSettings", "detailSettings", "calendarSettings"});
        CJsonObject holidays(m_holidays);
        if (holidays.Exists("userHolidays")) {
            calendar.SetObjectArrayValue("holidays", ArrayAt(holidays, "userHolidays"));
        }
        auto settings = CalendarSettings::createInstance(calendar);
        settings->startMonth = today.tm_mon + 1;
        settings->initHolidayInfo();
        settings->startYear = today.tm_year + 1900;
        settings->initHolidayInfo();
        settings->ToJson(calendar);
        SetObjectAt(work, {"workSettings", "detailSettings", "calendarSettings"}, calendar);

        createWorkCalender(pages, templates, settings);
    } else {
        if (pages.empty()) {
            pages.emplace_back();
        }
        Objectify(pages.front());
        pages.front().SetStringValue("pageData", templateSvg);
    }
    work.SetObjectArrayValue("pages", std::move(pages));
    return ToText(work);
}

}  // namespace pelor::ubodatamanager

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

namespace {

// The calendar pages of one template: the page object every page copies and each page's SVG.
struct CalendarPages {
    CJsonObject pattern;
    std::vector<std::string> pageData;
};

CalendarPages CalendarPagesOf(const std::vector<CJsonObject>& pages, CJsonObject& templateObject,
                              const std::shared_ptr<CalendarSettings>& settings) {
    Objectify(templateObject);
    CJsonObject calendar = ObjectAt(
        templateObject, {"templateSettings", "layoutDefaultSettings", "defaultCalendarSettings"});
    const CalendarItemsList groups = document::CalendarGroupsOf(calendar);
    const int layoutMonths = document::LayoutMonthsOf(calendar);
    const std::string type = TextAt(calendar, "calendartype");
    const std::string templateText = TextAt(templateObject, "templateData");
    const int count = getCalandarPageCount(layoutMonths, settings);
    CalendarPageCreator creator(type, layoutMonths, &groups, settings);

    CalendarPages out;
    if (!pages.empty()) {
        out.pattern = CJsonObject(ToText(pages.front()));
        Objectify(out.pattern);
    }
    // Every page carries the same calendar settings: set once into the pattern it copies.
    SetObjectAt(out.pattern, {"pageSettings", "layoutDefaultSettings", "defaultCalendarSettings"},
                calendar);
    for (int i = 0; i < count; ++i) {
        out.pageData.push_back(document::CalendarPage(creator, templateText, i));
    }
    return out;
}

std::vector<CJsonObject> PageObjects(CalendarPages&& calendar) {
    std::vector<CJsonObject> pages;
    pages.reserve(calendar.pageData.size());
    for (std::string& data : calendar.pageData) {
        CJsonObject page = calendar.pattern;
        page.SetStringValue("pageData", std::move(data));
        pages.push_back(std::move(page));
    }
    return pages;
}

// Where the string value marker stands in text, as the serialiser writes it; npos unless it
// stands there exactly once.
std::size_t SoleMarkerAt(const std::string& text, const std::string& quotedMarker) {
    const std::size_t at = text.find(quotedMarker);
    return at != std::string::npos && text.rfind(quotedMarker) == at ? at : std::string::npos;
}

// The text of work with the calendar pages as its "pages": the same bytes as serialising the
// work holding one copy of the pattern per page, without making those copies. The pattern and
// the rest of the work are serialised once each, with a marker where the page SVG and the page
// list go; the pages are joined in between. Empty when the marker is not found alone or a text
// cannot be serialised: the caller then builds the pages as objects.
std::string WorkTextWithPages(CJsonObject& work, CalendarPages& calendar) {
    // Control characters are always escaped, so the quoted marker appears in a text only where
    // a string value is exactly the marker.
    const std::string marker =
        "\x01"
        "calendar pages"
        "\x01";
    const std::string quoted = nlohmann::json(marker).dump();
    CJsonObject pattern = calendar.pattern;
    pattern.SetStringValue("pageData", marker);
    const std::string page = ToText(pattern);
    const std::size_t dataAt = SoleMarkerAt(page, quoted);
    work.SetStringValue("pages", marker);
    const std::string rest = ToText(work);
    const std::size_t pagesAt = SoleMarkerAt(rest, quoted);
    if (dataAt == std::string::npos || pagesAt == std::string::npos) {
        return std::string();
    }
    std::string text;
    text.reserve(rest.size() + calendar.pageData.size() * page.size() * 2);
    text.append(rest, 0, pagesAt);
    text += '[';
    try {
        for (std::size_t i = 0; i < calendar.pageData.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            text.append(page, 0, dataAt);
            text += nlohmann::json(calendar.pageData[i]).dump();
            text.append(page, dataAt + quoted.size());
        }
    } catch (const nlohmann::json::exception&) {
        return std::string();  // a page that is no UTF-8: serialised the ordinary way
    }
    text += ']';
    text.append(rest, pagesAt + quoted.size());
    return text;
}

}  // namespace

void createWorkCalender(std::vector<CJsonObject>& pages, std::vector<CJsonObject>& templates,
                        std::shared_ptr<CalendarSettings> settings) {
    for (CJsonObject& templateObject : templates) {
        pages = PageObjects(CalendarPagesOf(pages, templateObject, settings));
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

        // The pages of the last template are the work's; those of the templates before it only
        // give the next one its pattern.
        for (std::size_t i = 0; i + 1 < templates.size(); ++i) {
            pages = PageObjects(CalendarPagesOf(pages, templates[i], settings));
        }
        if (!templates.empty()) {
            CalendarPages last = CalendarPagesOf(pages, templates.back(), settings);
            std::string text = WorkTextWithPages(work, last);
            if (!text.empty()) {
                return text;
            }
            pages = PageObjects(std::move(last));
        }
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

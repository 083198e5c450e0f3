// The document core: one template layout turned into the marked template SVG and its records.
#include "core/document/CUBODataManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <stdexcept>

#include "core/calendar/CalendarPageCreator.h"
#include "core/calendar/QZRDateTimeFormatterCommon.h"
#include "core/document/DocumentJson.h"
#include "core/xml/CXml.h"

namespace pelor::ubodatamanager {

using document::ArrayAt;
using document::ObjectAt;
using document::Objectify;
using document::SetObjectAt;
using document::ToText;
using json::CJsonObject;

namespace {

// Built on the first call, so no other static object's construction order matters. This word and
// the two below are compared with text that has passed through Lower, so they must stay in lower
// case to match at all.
const std::string& MONDAY() {
    static const std::string text = "monday";
    return text;
}
const std::string& NATIVE() {
    static const std::string text = "native";
    return text;
}
const std::string& JAPANESE() {
    static const std::string text = "japanese";
    return text;
}

// This path and kCalendarLayout are looked up in the layout settings XML, while kLayoutData and
// kPageSettings are looked up in the default settings XML. Mixing the two documents would address
// nodes of the wrong tree.
constexpr const char* kSettingsPage = "WorkSettings/PageSettings/Page";
constexpr const char* kCalendarLayout =
    "WorkSettings/PageSettings/Page/LayoutDefaultSettings/CalendarLayoutDefaultSettings";
constexpr const char* kLayoutData = "DisplayContents/LayoutData";
constexpr const char* kPageSettings = "DisplayContents/LayoutData/PagesSettings/PageSettings";

std::string Lower(std::string text) {
    // Works byte by byte. The unsigned char parameter matters because std::tolower is undefined
    // for negative values other than EOF, which a plain char above 127 could produce.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A print setting as a 32-bit integer; 0 for a number outside that range, which the document
// class reads as its nearest bound.
int PrintSetting(Xml::CXml& xml, const std::string& settings, const char* attribute) {
    const int value = xml.GetPrintSettings(settings, attribute);
    // A bound may be the real value or the mark of a number that did not fit, so only these two
    // results are checked again against the attribute's text. A width of 2100 returns here at
    // once.
    if (value != INT_MAX && value != INT_MIN) {
        return value;
    }
    int exact = 0;
    return ReadLeadingInt(
               xml.GetString(settings, std::string(kSettingsPage) + "/PrintSettings", attribute),
               exact)
               ? exact
               : 0;
}

// Maps the exact code "ja" to "jp", the form the display name lookups are given. Other codes pass
// unchanged, and so would a full locale such as "ja_JP", so callers pass the bare language.
std::string NameLanguage(const std::string& language) {
    return language == "ja" ? "jp" : language;
}

// Copies the seven attributes as text, numbers included, under the same names in lower case. The
// changes reach detail only through the final SetObjectValue, a pattern the other section helpers
// share.
void SetDiscLabelSettings(CJsonObject& detail, Xml::CXml& xml, const std::string& defaults) {
    static const char* const kNames[] = {"outsidediametersetting",
                                         "insidediametersetting",
                                         "outsidediameterinputvalue",
                                         "insidediameterinputvalue",
                                         "outsidediameterstring",
                                         "insidediameterstring",
                                         "unit"};
    CJsonObject disc = ObjectAt(detail, "discLabelSettings");
    const std::string path = std::string(kLayoutData) + "/DiscLabelDetailSettings";
    for (const char* name : kNames) {
        disc.SetStringValue(name, xml.GetString(defaults, path, name));
    }
    detail.SetObjectValue("discLabelSettings", disc);
}

void SetPhotoLayoutSettings(CJsonObject& detail, Xml::CXml& xml, const std::string& defaults) {
    CJsonObject photo = ObjectAt(detail, "photoLayoutSettings");
    photo.SetStringValue(
        "issyncoperation",
        xml.GetString(defaults, std::string(kLayoutData) + "/PhotoLayoutDetailSettings",
                      "issyncoperation"));
    detail.SetObjectValue("photoLayoutSettings", photo);
}

void SetPlasticCardSettings(CJsonObject& detail, Xml::CXml& xml, const std::string& defaults) {
    CJsonObject card = ObjectAt(detail, "plasticCardSettings");
    // Two cards is the default when the attribute does not start with a number. It is assigned
    // again after a failed read, so the result does not depend on what that read left in count.
    int count = 2;
    if (!ReadLeadingInt(
            xml.GetString(defaults, std::string(kLayoutData) + "/PlasticCardDetailSettings",
                          "cardcount"),
            count)) {
        count = 2;
    }
    card.SetIntValue("cardCount", count);
    detail.SetObjectValue("plasticCardSettings", card);
}

// Builds the calendar style from the default settings, with one font for days, weekday names,
// month and year. The nested objects are filled first and then attached from the inside out: start
// into common, common into style, style into settings.
void SetCalendarSettings(CJsonObject& detail, Xml::CXml& xml, const std::string& defaults,
                         const std::string& font) {
    const std::string path = std::string(kLayoutData) + "/CalendarDetailSettings";
    auto attribute = [&](const char* name) { return xml.GetString(defaults, path, name); };
    int year = 0;
    int month = 0;
    int range = 0;
    // The three values stand or fall together. With year 2020 and month 4 but no readable period,
    // the result is 2018, 1 and 1, not a mix of read and default values.
    if (!ReadLeadingInt(attribute("make-year"), year) ||
        !ReadLeadingInt(attribute("make-month"), month) ||
        !ReadLeadingInt(attribute("make-period"), range)) {
        year = 2018;
        month = 1;
        range = 1;
    }
    // 1 means the week opens on Monday, whatever the letter case, so "Monday" also gives 1. Other
    // text, including an empty value, gives 0.
    const int firstDayOfWeek = Lower(attribute("opening-week")) == MONDAY() ? 1 : 0;
    const std::string form = Lower(attribute("day-indication-form"));
    // 0 is chosen for "native" or "japanese" in any letter case, and 1 for every other form.
    const int dayOfWeekFormat = form == NATIVE() || form == JAPANESE() ? 0 : 1;

    CJsonObject start;
    start.SetIntValue("month", month);
    start.SetIntValue("year", year);
    CJsonObject common;
    common.SetIntValue("dayOfWeekFormat", dayOfWeekFormat);
    common.SetIntValue("firstDayOfWeek", firstDayOfWeek);
    common.SetIntValue("range", range);
    common.SetObjectValue("start", start);
    CJsonObject day;
    day.SetStringValue("dayFontFamily", font);
    day.SetStringValue("dayOfWeekFontFamily", font);
    day.SetStringValue("holidayFontColor", attribute("holiday-textcolor"));
    day.SetStringValue("saturdayFontColor", attribute("saturday-textcolor"));
    day.SetStringValue("sundayFontColor", attribute("sunday-textcolor"));
    day.SetStringValue("weekdayFontColor", attribute("weekdays-textcolor"));
    CJsonObject monthStyle;
    monthStyle.SetStringValue("fontFamily", font);
    monthStyle.SetStringValue("fontColor", attribute("month-textcolor"));
    // The month format here and the year format below are fixed words, not read from the default
    // settings. Only the colours and the font vary.
    monthStyle.SetStringValue("format", "Native");
    CJsonObject yearStyle;
    yearStyle.SetStringValue("fontFamily", font);
    yearStyle.SetStringValue("fontColor", attribute("year-textcolor"));
    yearStyle.SetStringValue("format", "None");
    CJsonObject style;
    style.SetObjectValue("common", common);
    style.SetObjectValue("day", day);
    style.SetObjectValue("month", monthStyle);
    style.SetObjectValue("year", yearStyle);

    CJsonObject settings = ObjectAt(detail, "calendarSettings");
    // Starts the calendar with an empty holiday list. The text held by setHolidays is not merged
    // in here, and a list already in the skeleton is replaced, as is its style.
    settings.SetObjectArrayValue("holidays", {});
    settings.SetObjectValue("style", style);
    detail.SetObjectValue("calendarSettings", settings);
}

}  // namespace

// The instance is created on the first call, which C++ makes safe against concurrent first calls.
// That covers construction only, not later use of the members.
CUBODataManager& CUBODataManager::GetInstance() {
    static CUBODataManager instance;
    return instance;
}

// One mutex for the whole process, handed out for callers to hold. The methods below do not take
// it themselves, so threads sharing the instance must hold it across a whole sequence, such as
// prepareTemplate followed by its getters.
std::mutex& CUBODataManager::Lock() {
    static std::mutex mutex;
    return mutex;
}

// Holidays start as a valid JSON object with an empty list. As setHolidays ignores empty text,
// getHolidays does not return an empty string. The locale goes through setLocale so that the
// calendar code starts with the same one.
CUBODataManager::CUBODataManager() : m_holidays(R"({"userHolidays":[]})") {
    setLocale("en_US");
}

void CUBODataManager::setLocale(const std::string& locale) {
    try {
        // The calendar is asked first because it is the side that can refuse. m_locale changes
        // only after it has accepted, which keeps the two in step.
        CalendarPageCreator::setLocale(locale);
    } catch (const std::out_of_range&) {
        return;  // not one of the calendar's locales: keep the current one everywhere
    }
    m_locale = locale;
}

std::string CUBODataManager::getLocale() const {
    return m_locale;
}

std::string CUBODataManager::getLanguage() const {
    // Takes the part before the first underscore: "en_US" gives "en". Without an underscore, find
    // returns npos and the whole locale is returned.
    return m_locale.substr(0, m_locale.find('_'));
}

// Takes effect at the next prepareTemplate for a calendar, which copies the font into the work
// skeleton. A skeleton already built keeps its old font.
void CUBODataManager::setDefaultFont(const std::string& font) {
    m_defaultFont = font;
}

void CUBODataManager::setHolidays(const std::string& holidays) {
    // Empty text means no change, so the list cannot be cleared with it. To remove the holidays,
    // pass JSON with an empty list, as the constructor does. The text is stored without being
    // parsed.
    if (!holidays.empty()) {
        m_holidays = holidays;
    }
}

std::string CUBODataManager::getHolidays() const {
    return m_holidays;
}

// Passed on to a static function of the formatter and not kept here, so it applies beyond this
// instance. The three text setters below do the same with the calendar page creator.
void CUBODataManager::sendGengoJson(const std::string& text) {
    QZRDateTimeFormatterCommon::setGengoText(text);
}

void CUBODataManager::setDaysOfWeekText(const std::vector<std::string>& texts) {
    CalendarPageCreator::setDaysOfWeekText(texts);
}

void CUBODataManager::setDaysOfWeekLongText(const std::vector<std::string>& texts) {
    CalendarPageCreator::setDaysOfWeekLongText(texts);
}

void CUBODataManager::setMonthText(const std::vector<std::string>& texts) {
    CalendarPageCreator::setMonthText(texts);
}

void CUBODataManager::setClock(Clock clock) {
    m_clock = std::move(clock);
}

std::time_t CUBODataManager::Now() const {
    // An empty clock means system time, so passing an empty function to setClock brings the real
    // time back.
    return m_clock ? m_clock() : std::time(nullptr);
}

std::string CUBODataManager::getLayoutName(const std::string& themeXml,
                                           const std::string& orientation,
                                           const std::string& paperSize) {
    Xml::CXml xml;
    // The lookup takes the paper size before the orientation, the reverse of this method's own
    // order. Both are strings, so the compiler would not notice a swap.
    return xml.GetThemeLayoutData(themeXml, paperSize, orientation);
}

std::string CUBODataManager::getCategory(const std::string& themeXml) {
    Xml::CXml xml;
    return xml.GetString(themeXml, "theme/type", "category");
}

std::string CUBODataManager::getSubCategory(const std::string& themeXml) {
    Xml::CXml xml;
    return xml.GetString(themeXml, "theme/type", "subCategory");
}

std::string CUBODataManager::getThemeName(const std::string& themeExInfoXml,
                                          const std::string& language) {
    Xml::CXml xml;
    return xml.getDisplayValue(themeExInfoXml, "themeName", NameLanguage(language));
}

std::string CUBODataManager::getDisplayName(const std::string& themeExInfoXml,
                                            const std::string& language) {
    Xml::CXml xml;
    return xml.getDisplayValue(themeExInfoXml, "displayName", NameLanguage(language));
}

// Marks the template images in the SVG, fills the first page and the settings of the work
// skeleton, then has prepareTemplateTemplateinfoJson build the template record from the same
// values. The results stay in members for the getters, and each call replaces those of the one
// before.
void CUBODataManager::prepareTemplate(const std::string& category, const std::string& subCategory,
                                      const std::string& themeId, const std::string& themeXml,
                                      const std::string& settingsXml,
                                      const std::string& defaultSettingsXml, const std::string& svg,
                                      const std::string& templateInfoSkeleton,
                                      const std::string& workInfoSkeleton) {
    Xml::CXml xml;
    const std::string slots =
        std::string(kSettingsPage) + "/LayoutDefaultSettings/DefaultSlotSettings";

    // Template images named by the layout, and their marks in the SVG.
    std::vector<std::string> imageIds;
    // Both calls gather ids into the same vector, backgrounds first and reference images second,
    // so this relies on the call adding to the vector without clearing it.
    xml.GetTempalteImageObjectId(settingsXml, Xml::CXml::CreateXPath(slots + "/BGSlots/BG"),
                                 imageIds);
    xml.GetTempalteImageObjectId(
        settingsXml, Xml::CXml::CreateXPath(slots + "/ReferenceImages/ReferenceImage"), imageIds);
    std::vector<std::string> written;
    // written receives the ids that were marked in the SVG. Only these are looked up in the theme
    // below, so an image named by the layout but not marked gets no record.
    m_templateSvg = xml.SetTempalteImageId(svg, imageIds, written);

    std::vector<Xml::PrintImg> printImgs;
    if (!written.empty()) {
        xml.GetPrintImgList(themeXml, written, printImgs);
    }
    std::vector<CJsonObject> printImages;
    // The instance outlives a single template, so paths from an earlier call must be dropped
    // before new ones are added.
    m_templateImages.clear();
    for (const Xml::PrintImg& image : printImgs) {
        CJsonObject record;
        record.SetStringValue("encImageId", image.id);
        record.SetStringValue("viewImagePath", image.viewImagePath);
        record.SetStringValue("printImagePath", image.printImagePath);
        printImages.push_back(record);
        // Each image adds two entries, the view path and then the print path. Image i is therefore
        // at 2i and 2i + 1, and three images give six entries.
        m_templateImages.push_back(image.viewImagePath);
        m_templateImages.push_back(image.printImagePath);
    }

    // The first page of the work skeleton.
    CJsonObject work(workInfoSkeleton);
    Objectify(work);
    std::vector<CJsonObject> pages = ArrayAt(work, "pages");
    // front() on an empty vector is undefined, so a skeleton without pages gets a blank one. Pages
    // after the first are written back as they were.
    if (pages.empty()) {
        pages.emplace_back();
    }
    Objectify(pages.front());
    // A reference into the vector: adding to pages after this point could move the elements and
    // leave it dangling.
    CJsonObject& page = pages.front();

    // Width and height are kept in variables because the template record needs them too, whereas
    // the paper sizes go into the page alone.
    const int width = PrintSetting(xml, settingsXml, "width");
    const int height = PrintSetting(xml, settingsXml, "height");
    CJsonObject pageInfo = ObjectAt(page, "pageInfo");
    pageInfo.SetIntValue("width", width);
    pageInfo.SetIntValue("height", height);
    pageInfo.SetIntValue("paperwidth", PrintSetting(xml, settingsXml, "paperwidth"));
    pageInfo.SetIntValue("paperheight", PrintSetting(xml, settingsXml, "paperheight"));
    page.SetObjectValue("pageInfo", pageInfo);

    const std::string slotLists = std::string(kPageSettings) + "/DefaultSlotData/";
    std::vector<std::string> bgSlots;
    std::vector<std::string> imageSlots;
    std::vector<std::string> textSlots;
    xml.GetDefaultSettingSlotList(defaultSettingsXml, slotLists + "BGSlotList", bgSlots);
    xml.GetDefaultSettingSlotList(defaultSettingsXml, slotLists + "ImageSlotList", imageSlots);
    xml.GetDefaultSettingSlotList(defaultSettingsXml, slotLists + "TextSlotList", textSlots);
    CJsonObject pageSettings = ObjectAt(page, "pageSettings");
    CJsonObject slotSettings =
        ObjectAt(pageSettings, {"layoutDefaultSettings", "defaultSlotSettings"});
    slotSettings.SetStringArrayValue("bgSlots", bgSlots);
    slotSettings.SetStringArrayValue("imageSlots", imageSlots);
    slotSettings.SetStringArrayValue("textSlots", textSlots);
    SetObjectAt(pageSettings, {"layoutDefaultSettings", "defaultSlotSettings"}, slotSettings);
    pageSettings.SetStringValue("layoutId",
                                xml.GetString(defaultSettingsXml, kPageSettings, "layoutname"));
    page.SetObjectValue("pageSettings", pageSettings);
    // Must follow the last change to page, since work receives the finished pages here.
    work.SetObjectArrayValue("pages", pages);

    CJsonObject project = ObjectAt(work, {"workSettings", "commonSettings", "projectSettings"});
    project.SetStringValue("category", category);
    project.SetStringValue("subCategory", subCategory);
    project.SetStringValue("themeId", themeId);
    SetObjectAt(work, {"workSettings", "commonSettings", "projectSettings"}, project);

    CJsonObject detail = ObjectAt(work, {"workSettings", "detailSettings"});
    bool detailChanged = true;
    // The comparison is exact, including letter case. Three categories share the photo layout
    // settings, and a category not named here leaves the skeleton's detailSettings untouched.
    if (category == "DiscLabel") {
        SetDiscLabelSettings(detail, xml, defaultSettingsXml);
    } else if (category == "IDPhoto" || category == "Sticker" || category == "BusinessCard") {
        SetPhotoLayoutSettings(detail, xml, defaultSettingsXml);
    } else if (category == "Calendar") {
        SetCalendarSettings(detail, xml, defaultSettingsXml, m_defaultFont);
    } else if (category == "PlasticCard") {
        SetPlasticCardSettings(detail, xml, defaultSettingsXml);
    } else {
        detailChanged = false;
    }
    if (detailChanged) {
        SetObjectAt(work, {"workSettings", "detailSettings"}, detail);
    }
    m_workSkeleton = ToText(work);

    // Hands over the sizes, slot lists and image records already read, so the work skeleton and
    // the template record cannot disagree about them.
    prepareTemplateTemplateinfoJson(category, settingsXml, templateInfoSkeleton, width, height,
                                    bgSlots, imageSlots, textSlots, printImages);
}

// Fills the template record from values prepareTemplate has read, and reads the XML again only for
// a calendar. Inner objects are put back into their parents before the parent is stored: slots and
// calendar into layout, then layout into info.
void CUBODataManager::prepareTemplateTemplateinfoJson(
    const std::string& category, const std::string& settingsXml,
    const std::string& templateInfoSkeleton, int width, int height,
    const std::vector<std::string>& bgSlots, const std::vector<std::string>& imageSlots,
    const std::vector<std::string>& textSlots, const std::vector<CJsonObject>& printImages) {
    Xml::CXml xml;
    CJsonObject info(templateInfoSkeleton);
    Objectify(info);
    CJsonObject templateInfo = ObjectAt(info, "templateInfo");
    templateInfo.SetIntValue("width", width);
    templateInfo.SetIntValue("height", height);
    info.SetObjectValue("templateInfo", templateInfo);

    CJsonObject layout = ObjectAt(info, {"templateSettings", "layoutDefaultSettings"});
    CJsonObject slotSettings = ObjectAt(layout, "defaultSlotSettings");
    slotSettings.SetStringArrayValue("bgSlots", bgSlots);
    slotSettings.SetStringArrayValue("imageSlots", imageSlots);
    slotSettings.SetStringArrayValue("textSlots", textSlots);
    layout.SetObjectValue("defaultSlotSettings", slotSettings);

    if (category == "Calendar") {
        CJsonObject calendar = ObjectAt(layout, "defaultCalendarSettings");
        std::vector<std::shared_ptr<Xml::CalendarItems>> groups;
        xml.GetCalendarItemsList(settingsXml, groups);
        std::vector<CJsonObject> groupObjects;
        // Each group becomes one object holding its basis month and its items, in the order they
        // were read. A group without items still appears, with an empty list.
        for (const auto& group : groups) {
            std::vector<CJsonObject> items;
            for (const Xml::CalendarItem& item : group->items) {
                CJsonObject itemObject;
                itemObject.SetStringValue("itemtype", item.itemtype);
                itemObject.SetStringValue("objectid", item.objectid);
                items.push_back(itemObject);
            }
            CJsonObject groupObject;
            groupObject.SetStringValue("basismonth", group->basismonth);
            groupObject.SetObjectArrayValue("calendaritemslist", items);
            groupObjects.push_back(groupObject);
        }
        calendar.SetObjectArrayValue("calendaritemslist", groupObjects);
        calendar.SetStringValue("calendartype",
                                xml.GetString(settingsXml, kCalendarLayout, "calendartype"));
        const std::string sizes = std::string(kCalendarLayout) + "/DefaultFontSize";
        CJsonObject fontSizes;
        // The font sizes are stored as the text found in the XML, without conversion to numbers.
        for (const char* name :
             {"datefontsize", "monthfontsize", "weekdayfontsize", "yearfontsize"}) {
            fontSizes.SetStringValue(name, xml.GetString(settingsXml, sizes, name));
        }
        calendar.SetObjectValue("defaultfontsize", fontSizes);
        calendar.SetStringValue("layoutmonths",
                                xml.GetString(settingsXml, kCalendarLayout, "layoutmonths"));
        layout.SetObjectValue("defaultCalendarSettings", calendar);
    }
    // Comes after the calendar branch, so that the calendar settings added to layout are part of
    // what is stored.
    SetObjectAt(info, {"templateSettings", "layoutDefaultSettings"}, layout);
    info.SetObjectArrayValue("printImgList", printImages);
    m_templateJson = ToText(info);
}

// Returns a copy of the text from the last prepareTemplate, so the caller's string is unaffected
// by later calls. The getters below work the same way.
std::string CUBODataManager::getWorkSkelton() const {
    return m_workSkeleton;
}

std::string CUBODataManager::getTemplateSkelton() const {
    return m_templateJson;
}

std::string CUBODataManager::getTemplateSVG() const {
    return m_templateSvg;
}

// The list holds pairs of view path and print path, so it has to be read two entries at a time.
std::vector<std::string> CUBODataManager::getTemplateImages() const {
    return m_templateImages;
}

}  // namespace pelor::ubodatamanager

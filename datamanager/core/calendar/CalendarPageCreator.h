// Fills one page of a standard or matrix calendar template SVG.
#pragma once

// Fills one page of a standard or matrix calendar template SVG: year, month, weekday names and
// dates of the page's months, with the texts, colours and fonts of the calendar's settings.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/calendar/CalendarSettings.h"
#include "core/xml/CXml.h"

namespace pelor::ubodatamanager {

inline constexpr const char* CALENDAR_TYPE_STANDARD = "standard";
inline constexpr const char* CALENDAR_TYPE_MATRIX = "matrix";
inline constexpr const char* ENTRY_TYPE_YEAR = "year";
inline constexpr const char* ENTRY_TYPE_MONTH = "month";
inline constexpr const char* ENTRY_TYPE_WCELL_1 = "wcell1";
inline constexpr const char* ENTRY_TYPE_WCELL_2 = "wcell2";
inline constexpr const char* ENTRY_TYPE_WCELL_3 = "wcell3";
inline constexpr const char* ENTRY_TYPE_WCELL_4 = "wcell4";
inline constexpr const char* ENTRY_TYPE_WCELL_5 = "wcell5";
inline constexpr const char* ENTRY_TYPE_WCELL_6 = "wcell6";
inline constexpr const char* ENTRY_TYPE_WCELL_7 = "wcell7";
// Ids of the separator shapes of double-date cells, Sunday first.
inline constexpr const char* CONTENT_ID_SEPARATOR[7] = {
    "qzr_svg_separator_sun", "qzr_svg_separator_mon", "qzr_svg_separator_tue",
    "qzr_svg_separator_wed", "qzr_svg_separator_thr", "qzr_svg_separator_fri",
    "qzr_svg_separator_sat"};

class CalendarPageCreatorInternal {
public:
    enum ItemType { kYear = 1, kMonth = 2, kWeekday = 3, kDate = 4, kDoubleDate = 5 };

    CalendarPageCreatorInternal(const std::string& calendarType, int layoutMonths,
                                const CalendarItemsList* itemGroups,
                                std::shared_ptr<CalendarSettings> settings);

    void createPage(std::string& out, const std::string& templateSvg, int pageIndex);

    static int CheckItemType(const std::string& itemtype);
    // "a+b" gives a + b and "a-b" a - b (one or two digits each); any other text 0.
    static int offsetMonth(const std::string& basismonth);
    // Advances (year, month) by count months; nothing when count <= 0. A month outside 1 to 12
    // is first moved into it by whole years.
    static void calcNextPageYearMonth(int& year, int& month, int count);

private:
    void PrepareHeaders();
    // CheckItemType, worked out once per item type for all the pages.
    int TypeOf(const std::string& itemtype);
    void FillStandardItem(const CalendarItem& item, int year, int month);
    void FillMatrixItem(const CalendarItem& item, int year, int month);
    void FillTitle(const CalendarItem& item, int type, int year, int month);
    int StandardDayNumber(const std::string& itemtype, int year, int month) const;
    int MatrixDate(const std::string& itemtype, int year, int month) const;
    std::string FontOf(const std::string& itemtype) const;
    std::string ColourOf(const std::string& itemtype) const;
    std::string DateColour(int year, int month, int day) const;
    std::string WeekdayColour(int weekday) const;

    Xml::CXml m_xml;
    // The template of the last page, parsed once: each page starts from a copy of its tree.
    Xml::CXml m_template;
    std::string m_templateText;
    bool m_templateRead = false;
    bool m_templateParsed = false;
    std::string m_calendarType;
    int m_layoutMonths;
    const CalendarItemsList* m_itemGroups;
    std::shared_ptr<CalendarSettings> m_settings;
    std::map<std::string, std::string> m_headerTexts;
    std::map<std::string, std::string> m_headerColours;
    std::map<std::string, int> m_types;
};

class CalendarPageCreator {
public:
    // The item groups are not copied: the caller keeps them alive and unchanged while the
    // creator lives.
    CalendarPageCreator(const std::string& calendarType, int layoutMonths,
                        const CalendarItemsList* itemGroups,
                        std::shared_ptr<CalendarSettings> settings);

    // The filled page pageIndex (0 for the first) of the template; "" when the template does
    // not parse.
    void createPage(std::string& out, const std::string& templateSvg, int pageIndex);

    // The process-wide current month and weekday lists. setLocale raises std::out_of_range for
    // a locale outside the tables and then changes nothing.
    static void setLocale(const std::string& locale);
    static void setMonthText(const std::vector<std::string>& texts);
    static void setDaysOfWeekText(const std::vector<std::string>& texts);
    static void setDaysOfWeekLongText(const std::vector<std::string>& texts);

private:
    std::shared_ptr<CalendarPageCreatorInternal> m_internal;
};

}  // namespace pelor::ubodatamanager

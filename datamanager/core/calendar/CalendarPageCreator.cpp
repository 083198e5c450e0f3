// Fills one calendar page SVG: year, month, weekday names and day cells.
#include "core/calendar/CalendarPageCreator.h"

#include <climits>
#include <utility>

#include "core/calendar/CalendarTexts.h"
#include "core/calendar/QZRDateTimeFormatterCommon.h"

namespace pelor::ubodatamanager {

namespace {

using Formatter = QZRDateTimeFormatterCommon;

// Grid columns from left to right. The ids stand for positions, not fixed weekdays: PrepareHeaders
// decides which weekday each one shows, so with a Monday start the first key holds Monday.
const char* const kHeaderKeys[7] = {ENTRY_TYPE_WCELL_1, ENTRY_TYPE_WCELL_2, ENTRY_TYPE_WCELL_3,
                                    ENTRY_TYPE_WCELL_4, ENTRY_TYPE_WCELL_5, ENTRY_TYPE_WCELL_6,
                                    ENTRY_TYPE_WCELL_7};

// Saturates instead of wrapping, since a year shifted by a huge offset can leave the int range.
int ClampToInt(int64_t value) {
    return value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : static_cast<int>(value));
}

// (year, month) for month counted from January of year, any distance away, by whole years.
void NormaliseYearMonth(int64_t year, int64_t month, int& outYear, int& outMonth) {
    // Counting from zero lets the division give whole years. Month 13 becomes 12, shift 1, so
    // January of the next year. Month 0 becomes -1, and since C++ division truncates toward zero,
    // the negative branch rounds away from it: -((1 + 11) / 12) = -1, so December of the year
    // before. The inputs are copies, so callers may pass the same variables as outputs.
    const int64_t zeroBased = month - 1;
    const int64_t shift = zeroBased >= 0 ? zeroBased / 12 : -((-zeroBased + 11) / 12);
    outYear = ClampToInt(year + shift);
    outMonth = static_cast<int>(zeroBased - shift * 12 + 1);
}

// Month count from the match of a pattern with two one- or two-digit groups.
bool OffsetParts(const std::string& text, const std::regex& pattern, int& a, int& b) {
    std::smatch match;
    // The whole text has to match, so trailing characters make it fail, and a and b are then left
    // untouched.
    if (!std::regex_match(text, match, pattern)) {
        return false;
    }
    a = std::stoi(match[1].str());  // one or two digits: always in range
    b = std::stoi(match[2].str());
    return true;
}

void SetList(CalendarTextList& target, const std::vector<std::string>& texts) {
    if (&target != &texts) {
        target = texts;
    }
}

}  // namespace

// The settings must not be null, as createPage reads them unconditionally. The item groups may be
// null, in which case a page is just the copied template.
CalendarPageCreatorInternal::CalendarPageCreatorInternal(const std::string& calendarType,
                                                         int layoutMonths,
                                                         const CalendarItemsList* itemGroups,
                                                         std::shared_ptr<CalendarSettings> settings)
    : m_calendarType(calendarType),
      m_layoutMonths(layoutMonths),
      m_itemGroups(itemGroups),
      m_settings(std::move(settings)) {}

// Year and month are compared as exact text, the other kinds by pattern. An id that nothing
// recognises ends up as a date; if no usable number can be read from it later, its cell comes out
// blank.
int CalendarPageCreatorInternal::CheckItemType(const std::string& itemtype) {
    if (itemtype == ENTRY_TYPE_YEAR) {
        return kYear;
    }
    if (itemtype == ENTRY_TYPE_MONTH) {
        return kMonth;
    }
    if (std::regex_match(itemtype, patternWeek) || std::regex_match(itemtype, patternWcell)) {
        return kWeekday;
    }
    if (std::regex_match(itemtype, patternCellOnlyMulti)) {
        return kDoubleDate;
    }
    return kDate;
}

// Caching is sound because the type depends on the id text alone, so entries stay valid across
// pages and settings changes. It spares running the regular expressions for each item of each
// page.
int CalendarPageCreatorInternal::TypeOf(const std::string& itemtype) {
    const auto known = m_types.find(itemtype);
    if (known != m_types.end()) {
        return known->second;
    }
    const int type = CheckItemType(itemtype);
    m_types.emplace(itemtype, type);
    return type;
}

// "0+1" gives 1 and "1-2" gives -1. The result is relative to the page's own month, so 0 for
// unmatched text means that very month.
int CalendarPageCreatorInternal::offsetMonth(const std::string& basismonth) {
    int a = 0;
    int b = 0;
    if (OffsetParts(basismonth, patternBasedMonth_Plus, a, b)) {
        return a + b;
    }
    if (OffsetParts(basismonth, patternBasedMonth_Minus, a, b)) {
        return a - b;
    }
    return 0;
}

// From November 2023 a count of 3 gives month 14, which becomes February 2024. The sum is formed
// in 64 bits so that a large count cannot overflow. With a count of 0 or less even an out-of-range
// month stays as it is.
void CalendarPageCreatorInternal::calcNextPageYearMonth(int& year, int& month, int count) {
    if (count <= 0) {
        return;
    }
    // The same as count single steps (December to January of the next year), done at once.
    NormaliseYearMonth(year, int64_t{month} + count, year, month);
}

// Builds the text and colour of the seven header cells for the matrix layout. It runs for each
// page, before any item is filled, so changes to the shared settings show on the next page. Each
// format other than the English one takes the short names here.
void CalendarPageCreatorInternal::PrepareHeaders() {
    const CalendarSettings& s = *m_settings;
    std::string texts[7];
    for (int w = 0; w < 7; ++w) {
        texts[w] = s.dayOfWeekFormat == CalendarStyleData::DAY_OF_WEEK_ENGLISH
                       ? WEEKDAY_TEXT_EN[static_cast<size_t>(w)]
                       : Formatter::getDaysOfWeekText(w, CalendarStyleData::DAY_OF_WEEK_SHORT);
    }
    // Any first day other than Sunday counts as Monday, here and in the grid.
    const bool sundayFirst = s.firstDayOfWeek == 0;
    m_headerTexts.clear();
    m_headerColours.clear();
    for (int k = 0; k < 7; ++k) {
        // Weekdays count from Sunday as 0. With a Monday start, k = 0 gives 1 (Monday) and k = 6
        // gives 7 % 7 = 0 (Sunday).
        const int weekday = sundayFirst ? k : (k + 1) % 7;
        m_headerTexts[kHeaderKeys[k]] = texts[weekday];
        m_headerColours[kHeaderKeys[k]] = WeekdayColour(weekday);
    }
}

std::string CalendarPageCreatorInternal::WeekdayColour(int weekday) const {
    if (weekday == 0) {
        return m_settings->sundayFontColor;
    }
    if (weekday == 6) {
        return m_settings->saturdayFontColor;
    }
    return m_settings->weekdayFontColor;
}

std::string CalendarPageCreatorInternal::DateColour(int year, int month, int day) const {
    // The holiday test comes first, so a holiday on a Saturday or Sunday takes the holiday colour.
    if (m_settings->isHoliday(year, month, day)) {
        return m_settings->holidayFontColor;
    }
    return WeekdayColour(Formatter::DaysOfWeek(year, month, day));
}

std::string CalendarPageCreatorInternal::FontOf(const std::string& itemtype) const {
    if (itemtype == ENTRY_TYPE_YEAR) {
        return m_settings->yearFontFamily;
    }
    if (itemtype == ENTRY_TYPE_MONTH) {
        return m_settings->monthFontFamily;
    }
    if (std::regex_match(itemtype, patternWcell) || std::regex_match(itemtype, patternWeek)) {
        return m_settings->dayOfWeekFontFamily;
    }
    return m_settings->dayFontFamily;
}

std::string CalendarPageCreatorInternal::ColourOf(const std::string& itemtype) const {
    if (itemtype == ENTRY_TYPE_YEAR) {
        return m_settings->yearFontColor;
    }
    if (itemtype == ENTRY_TYPE_MONTH) {
        return m_settings->monthFontColor;
    }
    // Depends on PrepareHeaders having filled the map for this page. A weekday id that is not one
    // of the seven header keys falls through to the plain weekday colour.
    auto header = m_headerColours.find(itemtype);
    if (header != m_headerColours.end()) {
        return header->second;
    }
    return m_settings->weekdayFontColor;
}

// Reads the day of the month that follows the id's prefix. Day 31 in a 30-day month gives 0, which
// callers show as blank. A negative number is passed through, so callers have to test for day >=
// 1, not for non-zero.
int CalendarPageCreatorInternal::StandardDayNumber(const std::string& itemtype, int year,
                                                   int month) const {
    const size_t prefix =
        std::regex_match(itemtype, patternWeek) ? ENTRY_TYPE_WEEK.size() : ENTRY_TYPE_DAY.size();
    int day = 0;
    // The length test must come first: substr throws when the start lies beyond the end of the
    // text.
    if (itemtype.size() < prefix || !ReadLeadingInt(itemtype.substr(prefix), day)) {
        return 0;
    }
    return day > Formatter::NumberOfDays(year, month) ? 0 : day;
}

// Turns a grid position into a day of the month, or 0 for a cell before the first or after the
// last day. The digits after the prefix are the row followed by one column digit, both counted
// from 1, so 23 means row 2, column 3.
int CalendarPageCreatorInternal::MatrixDate(const std::string& itemtype, int year,
                                            int month) const {
    int number = 0;
    if (itemtype.size() < ENTRY_TYPE_CELL.size() ||
        !ReadLeadingInt(itemtype.substr(ENTRY_TYPE_CELL.size()), number)) {
        return 0;
    }
    const int64_t row = number / 10;
    const int64_t column = number % 10;
    const int first = m_settings->firstDayOfWeek == 0 ? 0 : 1;
    // Number of blank cells before day 1. If the month begins on a Sunday and weeks start on
    // Monday, 0 - 1 = -1 wraps to 6.
    int64_t shift = Formatter::DaysOfWeek(year, month, 1) - first;
    if (shift < 0) {
        shift += 7;
    }
    // June 2024 begins on a Saturday, so with a Sunday start the shift is 6 and cell 23 gives 14 +
    // 3 - 7 - 6 = 4, a Tuesday. Cell 11 gives -5 and stays blank.
    const int64_t date = 7 * row + column - 7 - shift;
    return date < 1 || date > Formatter::NumberOfDays(year, month) ? 0 : static_cast<int>(date);
}

void CalendarPageCreatorInternal::FillTitle(const CalendarItem& item, int type, int year,
                                            int month) {
    const CalendarSettings& s = *m_settings;
    const std::string text = type == kYear ? Formatter::getYearText(year, month, s.yearFormat)
                                           : Formatter::getMonthText(month, s.monthFormat);
    m_xml.setCalendarText(item.objectid, text, ColourOf(item.itemtype), std::string(),
                          FontOf(item.itemtype));
}

// In the standard layout an item names its day directly, so no grid arithmetic is needed. Items
// without a valid day, and double-date items, are still written, with empty text, colour and font.
void CalendarPageCreatorInternal::FillStandardItem(const CalendarItem& item, int year, int month) {
    const int type = TypeOf(item.itemtype);
    if (type == kYear || type == kMonth) {
        FillTitle(item, type, year, month);
        return;
    }
    std::string text;
    std::string colour;
    std::string font;
    if (type == kWeekday || type == kDate) {
        const int day = StandardDayNumber(item.itemtype, year, month);
        if (day >= 1 && type == kWeekday) {
            const int weekday = Formatter::DaysOfWeek(year, month, day);
            const int format = m_settings->dayOfWeekFormat;
            // The range is checked before the cast to the enum. A format outside it leaves the
            // name empty, while colour and font are still set.
            if (format >= CalendarStyleData::DAY_OF_WEEK_SHORT &&
                format <= CalendarStyleData::DAY_OF_WEEK_LONG) {
                text = Formatter::getDaysOfWeekText(
                    weekday, static_cast<CalendarStyleData::DayOfWeekFormat>(format));
            }
            colour = WeekdayColour(weekday);
            font = m_settings->dayOfWeekFontFamily;
        } else if (day >= 1) {
            text = std::to_string(day);
            colour = DateColour(year, month, day);
            font = FontOf(item.itemtype);
        }
    }
    m_xml.setCalendarText(item.objectid, text, colour, std::string(), font);
}

// In the matrix layout weekday items are column headers, with texts taken from PrepareHeaders, and
// date items go through MatrixDate.
void CalendarPageCreatorInternal::FillMatrixItem(const CalendarItem& item, int year, int month) {
    const int type = TypeOf(item.itemtype);
    if (type == kYear || type == kMonth) {
        FillTitle(item, type, year, month);
        return;
    }
    if (type == kWeekday) {
        auto header = m_headerTexts.find(item.itemtype);
        const std::string text = header != m_headerTexts.end() ? header->second : std::string();
        m_xml.setCalendarText(item.objectid, text, ColourOf(item.itemtype), std::string(),
                              m_settings->dayOfWeekFontFamily);
        return;
    }
    const int first = MatrixDate(item.itemtype, year, month);
    std::string text1;
    std::string colour1;
    std::string font1;
    if (first != 0) {
        text1 = std::to_string(first);
        colour1 = DateColour(year, month, first);
        font1 = m_settings->dayFontFamily;
    }
    if (type == kDate) {
        m_xml.setCalendarText(item.objectid, text1, colour1, std::string(), font1);
        return;
    }
    // A double cell holds two dates a week apart. In a 30-day month 23 is paired with 30, while 24
    // stands alone because 31 does not exist.
    const int second =
        first != 0 && first + 7 <= Formatter::NumberOfDays(year, month) ? first + 7 : 0;
    std::string text2;
    std::string colour2;
    std::string font2;
    std::string separator;
    if (first != 0) {
        // Both dates share a weekday, so the first one is enough to choose the separator. The
        // array is indexed from Sunday as 0, whatever the first day of the week is.
        separator = CONTENT_ID_SEPARATOR[Formatter::DaysOfWeek(year, month, first)];
    }
    if (second >= 1) {
        text2 = std::to_string(second);
        colour2 = DateColour(year, month, second);
        font2 = m_settings->dayFontFamily;
    }
    m_xml.setCalendarText(item.objectid, text1, colour1, std::string(), font1, text2, colour2,
                          std::string(), font2, separator);
}

// Works out the page's first month, prepares the headers, copies the parsed template into m_xml,
// fills each item there and serialises the result. The working documents and maps are members
// changed without a lock, so one creator must not build two pages at the same time.
void CalendarPageCreatorInternal::createPage(std::string& out, const std::string& templateSvg,
                                             int pageIndex) {
    out.clear();
    int year = m_settings->startYear;
    int month = m_settings->startMonth;
    if (month < 1 || month > 12) {
        NormaliseYearMonth(year, month, year, month);
    }
    // Start November 2024 with 2 months a page: page 3 is 6 months on, month 17, so May 2025. A
    // product of 0 or less stays at the start month.
    const int64_t steps = int64_t{pageIndex} * m_layoutMonths;
    if (steps > 0) {
        NormaliseYearMonth(year, int64_t{month} + steps, year, month);
    }
    PrepareHeaders();
    const bool standard = m_calendarType == CALENDAR_TYPE_STANDARD;
    // Parses again only when the template text differs from the last one. m_templateRead marks the
    // very first call, when an empty template would otherwise equal the empty stored text. The
    // parse result is kept too, so a bad template is not retried on each page.
    if (!m_templateRead || templateSvg != m_templateText) {
        m_templateText = templateSvg;
        m_templateParsed = m_template.setXmlString(templateSvg);
        m_templateRead = true;
    }
    // Items are filled into a copy, so text from one page cannot carry over into the next. On
    // failure out stays empty from the clear above.
    if (!m_templateParsed || !m_xml.CopyDocumentOf(m_template)) {
        return;
    }
    if (m_itemGroups != nullptr) {
        for (const std::shared_ptr<CalendarItems>& group : *m_itemGroups) {
            if (!group) {
                continue;
            }
            int groupYear = 0;
            int groupMonth = 0;
            // The offset may cross a year: "0-1" on a January page gives month 0, which becomes
            // December of the previous year.
            NormaliseYearMonth(year, int64_t{month} + offsetMonth(group->basismonth), groupYear,
                               groupMonth);
            for (const std::shared_ptr<CalendarItem>& item : group->items) {
                if (!item) {
                    continue;
                }
                if (standard) {
                    FillStandardItem(*item, groupYear, groupMonth);
                } else {
                    FillMatrixItem(*item, groupYear, groupMonth);
                }
            }
        }
    }
    m_xml.getXmlString(out);
}

// Copies of a creator share one internal object, and with it the cached template and working
// document.
CalendarPageCreator::CalendarPageCreator(const std::string& calendarType, int layoutMonths,
                                         const CalendarItemsList* itemGroups,
                                         std::shared_ptr<CalendarSettings> settings)
    : m_internal(std::make_shared<CalendarPageCreatorInternal>(calendarType, layoutMonths,
                                                               itemGroups, std::move(settings))) {}

void CalendarPageCreator::createPage(std::string& out, const std::string& templateSvg,
                                     int pageIndex) {
    m_internal->createPage(out, templateSvg, pageIndex);
}

void CalendarPageCreator::setLocale(const std::string& locale) {
    // Every lookup before any change: an unknown locale leaves all three lists as they were.
    const CalendarTextList& months = monthLocaleMap.at(locale);
    const CalendarTextList& shortDays = weekLocaleMap.at(locale);
    const CalendarTextList& longDays = weekLongLocaleMap.at(locale);
    monthTextList = months;
    daysOfWeekTextList = shortDays;
    daysOfWeekLongTextList = longDays;
}

// Replaces the whole list for every creator in the process, until the next call or setLocale
// overwrites it. The number of texts is not checked here.
void CalendarPageCreator::setMonthText(const std::vector<std::string>& texts) {
    SetList(monthTextList, texts);
}

void CalendarPageCreator::setDaysOfWeekText(const std::vector<std::string>& texts) {
    SetList(daysOfWeekTextList, texts);
}

void CalendarPageCreator::setDaysOfWeekLongText(const std::vector<std::string>& texts) {
    SetList(daysOfWeekLongTextList, texts);
}

}  // namespace pelor::ubodatamanager

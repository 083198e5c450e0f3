// The document core: one layout of a template package turned into the marked template SVG.
#pragma once

// The document core: turns one layout of a template package into the marked template SVG, the
// work skeleton and the template JSON; builds new works from them; builds the records of images,
// stamps, frames and saved works; applies calendar settings and disc diameters to a work.
// Every operation takes texts and answers texts and never reports an error: input that does not
// parse counts as empty.

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/calendar/CalendarSettings.h"
#include "core/json/CJsonObject.h"

namespace pelor::ubodatamanager {

inline constexpr const char* LOCALE_JA = "ja";
inline constexpr const char* LOCALE_JA_JP = "ja_JP";

class CUBODataManager {
public:
    // Seconds since 1 January 1970 UTC.
    using Clock = std::function<std::time_t()>;

    static CUBODataManager& GetInstance();
    // Held from prepareTemplate through the reads of its results, and by work creation and the
    // calendar updates. Taken after the command lock, before the XML library's.
    static std::mutex& Lock();

    CUBODataManager(const CUBODataManager&) = delete;
    CUBODataManager& operator=(const CUBODataManager&) = delete;

    // A locale outside the calendar's tables changes nothing.
    void setLocale(const std::string& locale);
    std::string getLocale() const;
    std::string getLanguage() const;
    void setDefaultFont(const std::string& font);
    void setHolidays(const std::string& holidays);
    std::string getHolidays() const;
    void sendGengoJson(const std::string& text);
    void setDaysOfWeekText(const std::vector<std::string>& texts);
    void setDaysOfWeekLongText(const std::vector<std::string>& texts);
    void setMonthText(const std::vector<std::string>& texts);

    // The clock of work creation and saving; an empty one restores the system clock.
    void setClock(Clock clock);

    std::string getLayoutName(const std::string& themeXml, const std::string& orientation,
                              const std::string& paperSize);
    std::string getCategory(const std::string& themeXml);
    std::string getSubCategory(const std::string& themeXml);
    std::string getThemeName(const std::string& themeExInfoXml, const std::string& language);
    std::string getDisplayName(const std::string& themeExInfoXml, const std::string& language);

    void prepareTemplate(const std::string& category, const std::string& subCategory,
                         const std::string& themeId, const std::string& themeXml,
                         const std::string& settingsXml, const std::string& defaultSettingsXml,
                         const std::string& svg, const std::string& templateInfoSkeleton,
                         const std::string& workInfoSkeleton);
    void prepareTemplateTemplateinfoJson(const std::string& category,
                                         const std::string& settingsXml,
                                         const std::string& templateInfoSkeleton, int width,
                                         int height, const std::vector<std::string>& bgSlots,
                                         const std::vector<std::string>& imageSlots,
                                         const std::vector<std::string>& textSlots,
                                         const std::vector<json::CJsonObject>& printImages);
    std::string getWorkSkelton() const;
    std::string getTemplateSkelton() const;
    std::string getTemplateSVG() const;
    std::vector<std::string> getTemplateImages() const;

    std::string createWork(const std::string& category, const std::string& subCategory,
                           const std::string& themeId, const std::string& workId,
                           const std::string& paperOrientation, const std::string& paperSize,
                           const std::string& language, const std::string& defaultFontSizeXml,
                           const std::string& themeExInfoXml, const std::string& templateSvg,
                           const std::string& templateJson, const std::string& workSkeleton);

    std::string createImage(const std::string& imageId, int width, int height,
                            const std::string& path, long originalTimeStamp, long originalFileSize,
                            const std::string& originalUri, long exifDate, int exifOrientation);
    std::string createStampImage(const std::string& imageId, int width, int height,
                                 const std::string& url);
    std::string createFrameImage(const std::string& imageId, int width, int height,
                                 const std::string& url, const std::string& position);
    std::string createFrame(const std::string& frameId, const std::string& thumbnail,
                            const std::string& image1, const std::string& image2,
                            const std::string& image3, const std::string& image4,
                            const std::string& image5, const std::string& image6,
                            const std::string& image7, const std::string& image8);
    std::string createSaveWork(const std::string& workJson, const std::string& thumbnail);
    std::string updateSaveWork(const std::string& workJson);
    // The same for a work already parsed (taken over), which spares parsing it again.
    std::string updateSaveWork(json::CJsonObject&& work);

    std::string getCalendarDetailInfo(const std::string& calendarSettingsJson);
    void updateCalendarDetail(std::string& result, const std::string& workId,
                              const std::string& workJson, const std::string& calendarSettingsJson);
    void updateDisclabelDetail(std::string& result, const std::string& workId,
                               const std::string& workJson,
                               const std::string& discLabelSettingsJson);

private:
    CUBODataManager();

    std::time_t Now() const;

    std::string m_locale;
    std::string m_defaultFont;
    std::string m_templateSvg;
    std::string m_workSkeleton;
    std::string m_templateJson;
    std::string m_holidays;
    std::vector<std::string> m_templateImages;
    Clock m_clock;
};

// Replaces the page list by the calendar pages of each template in turn.
void createWorkCalender(std::vector<json::CJsonObject>& pages,
                        std::vector<json::CJsonObject>& templates,
                        std::shared_ptr<CalendarSettings> settings);
// Pages of a calendar with the settings' range and layoutMonths months per page.
int getCalandarPageCount(int layoutMonths, std::shared_ptr<CalendarSettings> settings);

}  // namespace pelor::ubodatamanager

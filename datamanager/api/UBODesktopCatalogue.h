// The host's catalogue, calendar, disc-label and analytics commands.
#pragma once

#include <string>

namespace pelor::ubodatamanager::commands {

// The host's catalogue, calendar, disc-label and analytics commands, from the argument text to
// the reply text; the data store's and the analytics bridge's answers are passed on unchanged.

// Arguments ignored.
std::string getStampList(const std::string& arguments);
std::string getFontList(const std::string& arguments);
std::string getLocale(const std::string& arguments);
std::string getOSVersion(const std::string& arguments);
std::string getFrameList(const std::string& arguments);
// {"categoryId"}.
std::string getTemplateSelectionList(const std::string& arguments);
// {"params": {"themeId", "favorite"}}: {} or the error result text 600.
std::string setFavorite(const std::string& arguments);

// {"params": {"CalendarSettings": {...}}}.
std::string getCalendarDetailInfo(const std::string& arguments);
// {"params": {"workId", "calendarSettingsInfo", "workInfo"}}.
std::string updateCalendarDetail(const std::string& arguments);
// {"params": [holiday, ...]}: stores {"userHolidays": [...]}; answers {}.
std::string updateUserCalendar(const std::string& arguments);
// {"params": {"workId", "disclabelSettings", "workInfo"}}.
std::string updateDisclabelDetail(const std::string& arguments);

// The whole argument is the record; answers {}.
std::string sendGA(const std::string& arguments);
std::string removeCollectedGAData(const std::string& arguments);

}  // namespace pelor::ubodatamanager::commands

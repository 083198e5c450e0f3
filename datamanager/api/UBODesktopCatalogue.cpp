// The catalogue, calendar, disc-label and analytics commands: arguments read, store called.
#include "api/UBODesktopCatalogue.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/error/ErrorResultText.h"
#include "core/json/CJsonObject.h"
#include "store/UboDataManager.h"
#include "store/analytics/UBOGoogleAnalytics.h"

namespace pelor::ubodatamanager::commands {

namespace {

UboDataManager& Store() {
    return UboDataManager::sharedManager();
}

// The "params" object of a command's argument; empty when there is none.
json::CJsonObject Params(const std::string& arguments) {
    // Two reads are chained here: the argument text is parsed, then its "params" member is taken
    // out as an object of its own, so callers look up their keys one level down.
    json::CJsonObject request(arguments);
    json::CJsonObject params;
    request.GetObjectValue(params, "params");
    params.InitForSerialize();
    return params;
}

// The result starts as an empty string, so a key for which the getter writes nothing comes back as
// "". The object is taken by non-const reference, which is why callers keep a named local for it.
std::string Text(json::CJsonObject& object, const char* key) {
    std::string value;
    object.GetStringValue(value, key);
    return value;
}

// A member object written compactly with sorted keys; the text null when there is none.
std::string ObjectText(json::CJsonObject& object, const char* key) {
    json::CJsonObject member;
    object.GetObjectValue(member, key);
    std::string text;
    member.ToJsonString(text);
    return text;
}

}  // namespace

std::string getStampList(const std::string&) {
    return Store().getStampList();
}

std::string getFontList(const std::string&) {
    return Store().getFontList();
}

std::string getLocale(const std::string&) {
    return Store().getLocale();
}

std::string getOSVersion(const std::string&) {
    return Store().getOSVersion();
}

std::string getFrameList(const std::string&) {
    return Store().getFrameList();
}

std::string getTemplateSelectionList(const std::string& arguments) {
    json::CJsonObject request(arguments);
    // "categoryId" is read from the top level of the argument here, not from under "params" as the
    // commands below do.
    return Store().getTemplateSelectionList(Text(request, "categoryId"));
}

std::string setFavorite(const std::string& arguments) {
    json::CJsonObject params = Params(arguments);
    // The flag starts as false, so a request from which no "favorite" can be read reaches the
    // store as false.
    bool favorite = false;
    params.GetBoolValue(favorite, "favorite");
    // The store's boolean picks the reply: true gives the empty object, false gives error 600 of
    // the data manager family.
    if (Store().setFavorite(Text(params, "themeId"), favorite)) return "{}";
    return CreateErrorResultText(kErrorFamilyDataManager, 600, "Failed to register favorite.");
}

std::string getCalendarDetailInfo(const std::string& arguments) {
    json::CJsonObject params = Params(arguments);
    return Store().getCalendarDetailInfo(ObjectText(params, "CalendarSettings"));
}

std::string updateCalendarDetail(const std::string& arguments) {
    json::CJsonObject params = Params(arguments);
    // The id and the work text are read into locals first, which fixes the order of the reads; C++
    // leaves open the order in which the arguments of one call are evaluated.
    const std::string workId = Text(params, "workId");
    const std::string workInfo = ObjectText(params, "workInfo");
    return Store().updateCalendarDetail(workId, workInfo,
                                        ObjectText(params, "calendarSettingsInfo"));
}

std::string updateUserCalendar(const std::string& arguments) {
    json::CJsonObject request(arguments);
    std::vector<json::CJsonObject> holidays;
    // In this command "params" is itself an array, so Params(), which takes out an object, can't
    // be used.
    request.GetObjectArrayValue(holidays, "params");
    // The loop variable is a reference, so the call acts on the elements stored below and not on
    // copies.
    for (json::CJsonObject& holiday : holidays) holiday.InitForSerialize();
    json::CJsonObject stored;
    // The array is wrapped in an object under a new key: "params": [a, b] is handed on as
    // {"userHolidays": [a, b]}. If no holiday was read, the store is still called, with the empty
    // list.
    stored.SetObjectArrayValue("userHolidays", holidays);
    std::string text;
    stored.ToJsonString(text);
    Store().updateUserCalendar(text);
    return "{}";
}

std::string updateDisclabelDetail(const std::string& arguments) {
    json::CJsonObject params = Params(arguments);
    const std::string workId = Text(params, "workId");
    const std::string workInfo = ObjectText(params, "workInfo");
    return Store().updateDisclabelDetail(workId, workInfo, ObjectText(params, "disclabelSettings"));
}

std::string sendGA(const std::string& arguments) {
    // With no callback and exceptions turned off, malformed text gives a discarded value instead
    // of throwing out of the command.
    const nlohmann::json record = nlohmann::json::parse(arguments, nullptr, false);
    // Both tests matter, as valid JSON need not be an object: "[1]" parses but is still passed on
    // as a null pointer, just like the broken text "{".
    const bool isRecord = !record.is_discarded() && record.is_object();
    // The pointer refers to a local, so it is valid until this function returns and must not be
    // kept beyond the call.
    UBOGoogleAnalytics::sharedInstance().send(isRecord ? &record : nullptr);
    return "{}";
}

std::string removeCollectedGAData(const std::string&) {
    UBOGoogleAnalytics::sharedInstance().removeCollectedGAData();
    return "{}";
}

}  // namespace pelor::ubodatamanager::commands

// The content-service, cloud-connect and plain-fetch commands over the online services.
#include "api/UBODesktopOnline.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/error/ErrorResultText.h"
#include "core/json/CJsonObject.h"
#include "core/util/Utf8.h"
#include "platform/HttpFetch.h"

namespace pelor::ubodatamanager {

namespace {

// The argument's member as a text, "" when absent.
std::string Text(json::CJsonObject& request, const char* key) {
    std::string value;
    request.GetStringValue(value, key);
    return value;
}

// The value starts at 0, so a request without "lastUpdate" or "datetime" hands 0 to the service.
// It is read as a long, the type the getter fills, and widened on return where long is narrower.
std::int64_t Time(json::CJsonObject& request, const char* key) {
    long value = 0;
    request.GetLongValue(value, key);
    return value;
}

// Starts at 0 like Time(), so a missing "pageNo" or "dataType" goes on as 0.
int Integer(json::CJsonObject& request, const char* key) {
    int value = 0;
    request.GetIntValue(value, key);
    return value;
}

}  // namespace

namespace commands {

std::string getCMSTemplateList(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string typeList = Text(request, "typeList");
    // An empty list is answered here with error 10, before the service is touched. A missing
    // "typeList" takes the same way, since Text() then gives "".
    if (typeList.empty()) {
        return CreateErrorResultText(kErrorFamilyDataManager, 10, "typeList is empty");
    }
    return OnlineServices().getCMSTemplateList(typeList, Time(request, "lastUpdate"));
}

std::string getNoticeFeed(const std::string& arguments) {
    json::CJsonObject request(arguments);
    return OnlineServices().getNoticeFeed(Time(request, "lastUpdate"));
}

std::string getCMSPickupContents(const std::string& arguments) {
    json::CJsonObject request(arguments);
    return OnlineServices().getCMSPickupContents(Time(request, "lastUpdate"));
}

std::string downloadTemplateThumbnails(const std::string& arguments) {
    // Parsing does not throw: malformed text gives a discarded value, which then fails the
    // is_object() test below.
    const nlohmann::json request = nlohmann::json::parse(arguments, nullptr, false);
    // This is the JSON text null, not an empty string. It is what the service receives when the
    // request is unreadable, has no "thumbnails", or holds something there other than an array.
    std::string thumbnails = "null";
    // The order of the tests matters: on a const object, operator[] with a missing key is
    // undefined behaviour, so contains() has to come first.
    if (request.is_object() && request.contains("thumbnails") && request["thumbnails"].is_array()) {
        // The array is written compactly (-1 means no indentation) and without escaping non-ASCII
        // characters. The replace handler puts U+FFFD in place of invalid UTF-8, where the default
        // handler would throw.
        thumbnails =
            request["thumbnails"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return OnlineServices().downloadTemplateThumbnails(thumbnails);
}

std::string downloadTemplate(const std::string& arguments) {
    json::CJsonObject request(arguments);
    // Read before the call so that the two reads from request happen in a fixed order, whatever
    // order the compiler picks for the call's arguments.
    const std::string url = Text(request, "url");
    return OnlineServices().downloadTemplate(Text(request, "themeId"), url);
}

std::string cancelDownloadTemplate(const std::string&) {
    return OnlineServices().cancelDownloadTemplate();
}

std::string getAllTypeContentDownload(const std::string&) {
    return OnlineServices().listContentTypeDownload();
}

std::string getHttpContent(const std::string& arguments) {
    json::CJsonObject request(arguments);
    // The address goes to the online services and their answer comes back as it is;
    // getHttpJsonContent below fetches by itself and checks the body.
    return OnlineServices().downloadContent(Text(request, "url"));
}

std::string getHttpJsonContent(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::optional<std::string> body = platform::FetchUrlContents(Text(request, "url"));
    // The body counts as UTF-8 when converting it to valid UTF-8 changes nothing. The test for a
    // missing body must come first, as *body on an empty optional is undefined. A failed fetch, a
    // body with invalid bytes and a body of length zero all answer "", so the host can't tell them
    // apart.
    if (!body || util::ToValidUtf8(*body) != *body) return "";
    return *body;
}

std::string getCloudServiceList(const std::string&) {
    return OnlineServices().getCloudServiceList();
}

std::string authorizeCloudService(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string service = Text(request, "service");
    return OnlineServices().authorizeCloudService(service, Text(request, "redirectURL"));
}

std::string getCloudDataList(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string service = Text(request, "service");
    const std::string entryId = Text(request, "entryId");
    // Page number and data type are read as integers and passed on unchecked, 0 included.
    const int pageNo = Integer(request, "pageNo");
    return OnlineServices().getCloudDataList(service, entryId, pageNo,
                                             Integer(request, "dataType"));
}

std::string getCloudContent(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string service = Text(request, "service");
    const std::string entryId = Text(request, "entryId");
    // This time goes to the service together with the entry id; it is 0 when the request has none.
    const std::int64_t datetime = Time(request, "datetime");
    return OnlineServices().getCloudContent(service, entryId, datetime, Text(request, "mimeType"));
}

std::string logoutCloudService(const std::string& arguments) {
    json::CJsonObject request(arguments);
    return OnlineServices().logoutCloudService(Text(request, "service"));
}

std::string getUserId(const std::string& arguments) {
    json::CJsonObject request(arguments);
    return OnlineServices().getUserId(Text(request, "service"));
}

std::string cancelGetCloudContent(const std::string&) {
    return OnlineServices().cancelGetCloudContent();
}

std::string getFilePickerUrl(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string service = Text(request, "service");
    // "maxItemCount" is read and handed on as text, unlike "pageNo" above, so no conversion to a
    // number takes place here.
    return OnlineServices().getFilePickerUrl(service, Text(request, "maxItemCount"));
}

}  // namespace commands

}  // namespace pelor::ubodatamanager

// The content-service, cloud-connect and plain-fetch commands: arguments checked, online services called.
#include "api/UBODesktopOnline.h"

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/error/ErrorResultText.h"
#include "cloud/CMSConnect.h"
#include "cloud/CloudConnect.h"
#include "core/json/CJsonObject.h"
#include "core/util/Utf8.h"
#include "platform/HttpFetch.h"

namespace pelor::ubodatamanager {

namespace {

class WrapperServices : public IOnlineServices {
public:
    std::string getCMSTemplateList(const std::string& typeList, std::int64_t lastUpdate) override {
        return CMSConnect::sharedInstance().getCMSTemplateList(typeList, lastUpdate);
    }
    std::string getNoticeFeed(std::int64_t lastUpdate) override {
        return CMSConnect::sharedInstance().getNoticeFeed(lastUpdate);
    }
    std::string getCMSPickupContents(std::int64_t lastUpdate) override {
        return CMSConnect::sharedInstance().getCMSPickupContents(lastUpdate);
    }
    std::string downloadTemplateThumbnails(const std::string& thumbnailsJson) override {
        return CMSConnect::sharedInstance().downloadTemplateThumbnails(thumbnailsJson);
    }
    std::string downloadTemplate(const std::string& themeId, const std::string& url) override {
        return CMSConnect::sharedInstance().downloadTemplate(themeId, url);
    }
    std::string cancelDownloadTemplate() override {
        return CMSConnect::sharedInstance().cancelDownloadTemplate();
    }
    std::string listContentTypeDownload() override {
        return CMSConnect::sharedInstance().listContentTypeDownload();
    }
    std::vector<std::string> allContentTypeDownloadList() override {
        return CMSConnect::sharedInstance().allContentTypeDownloadList();
    }
    std::string downloadContent(const std::string& url) override {
        return CMSConnect::sharedInstance().downloadContent(url);
    }
    std::string getCloudServiceList() override {
        return CloudConnect::sharedInstance().getCloudServiceList();
    }
    std::string authorizeCloudService(const std::string& service,
                                      const std::string& redirectUrl) override {
        return CloudConnect::sharedInstance().authorizeCloudService(service, redirectUrl);
    }
    std::string getCloudDataList(const std::string& service, const std::string& entryId, int pageNo,
                                 int dataType) override {
        // The ids are the service's texts ("0001" is not 1).
        return CloudConnect::sharedInstance().getCloudDataList(service, entryId, pageNo, dataType);
    }
    std::string getCloudContent(const std::string& service, const std::string& entryId,
                                std::int64_t datetime, const std::string& mimeType) override {
        return CloudConnect::sharedInstance().getCloudContent(service, entryId, datetime, mimeType);
    }
    std::string logoutCloudService(const std::string& service) override {
        return CloudConnect::sharedInstance().logoutCloudService(service);
    }
    std::string getUserId(const std::string& service) override {
        return CloudConnect::sharedInstance().getUserId(service);
    }
    std::string cancelGetCloudContent() override { return CloudConnect::sharedInstance().cancel(); }
    std::string getFilePickerUrl(const std::string& service,
                                 const std::string& maxItemCount) override {
        return CloudConnect::sharedInstance().getFilePickerUrl(service, maxItemCount);
    }
};

std::mutex g_ServicesMutex;
IOnlineServices* g_Replacement = nullptr;

// The argument's member as a text, "" when absent.
std::string Text(json::CJsonObject& request, const char* key) {
    std::string value;
    request.GetStringValue(value, key);
    return value;
}

std::int64_t Time(json::CJsonObject& request, const char* key) {
    long value = 0;
    request.GetLongValue(value, key);
    return value;
}

int Integer(json::CJsonObject& request, const char* key) {
    int value = 0;
    request.GetIntValue(value, key);
    return value;
}

}  // namespace

IOnlineServices& OnlineServices() {
    static WrapperServices wrappers;
    std::lock_guard<std::mutex> lock(g_ServicesMutex);
    return g_Replacement != nullptr ? *g_Replacement : wrappers;
}

void SetOnlineServicesForTesting(IOnlineServices* services) {
    std::lock_guard<std::mutex> lock(g_ServicesMutex);
    g_Replacement = services;
}

namespace commands {

std::string getCMSTemplateList(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string typeList = Text(request, "typeList");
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
    const nlohmann::json request = nlohmann::json::parse(arguments, nullptr, false);
    std::string thumbnails = "null";
    if (request.is_object() && request.contains("thumbnails") && request["thumbnails"].is_array()) {
        thumbnails =
            request["thumbnails"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return OnlineServices().downloadTemplateThumbnails(thumbnails);
}

std::string downloadTemplate(const std::string& arguments) {
    json::CJsonObject request(arguments);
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
    return OnlineServices().downloadContent(Text(request, "url"));
}

std::string getHttpJsonContent(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::optional<std::string> body = platform::FetchUrlContents(Text(request, "url"));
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
    const int pageNo = Integer(request, "pageNo");
    return OnlineServices().getCloudDataList(service, entryId, pageNo,
                                             Integer(request, "dataType"));
}

std::string getCloudContent(const std::string& arguments) {
    json::CJsonObject request(arguments);
    const std::string service = Text(request, "service");
    const std::string entryId = Text(request, "entryId");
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
    return OnlineServices().getFilePickerUrl(service, Text(request, "maxItemCount"));
}

}  // namespace commands

}  // namespace pelor::ubodatamanager

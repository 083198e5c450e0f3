// The host's content-service, cloud-connect and plain-fetch commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelor::ubodatamanager {

// What the command layer uses of the two online wrappers (content service and cloud connect).
// The default forwards to their singletons; tests put a double in its place.
class IOnlineServices {
public:
    virtual ~IOnlineServices() = default;

    virtual std::string getCMSTemplateList(const std::string& typeList,
                                           std::int64_t lastUpdate) = 0;
    virtual std::string getNoticeFeed(std::int64_t lastUpdate) = 0;
    virtual std::string getCMSPickupContents(std::int64_t lastUpdate) = 0;
    // thumbnailsJson: the array of {"thumbnailUrl", "outputPath"} as JSON text, "null" for none.
    virtual std::string downloadTemplateThumbnails(const std::string& thumbnailsJson) = 0;
    virtual std::string downloadTemplate(const std::string& themeId, const std::string& url) = 0;
    virtual std::string cancelDownloadTemplate() = 0;
    virtual std::string listContentTypeDownload() = 0;
    virtual std::vector<std::string> allContentTypeDownloadList() = 0;
    virtual std::string downloadContent(const std::string& url) = 0;

    virtual std::string getCloudServiceList() = 0;
    virtual std::string authorizeCloudService(const std::string& service,
                                              const std::string& redirectUrl) = 0;
    virtual std::string getCloudDataList(const std::string& service, const std::string& entryId,
                                         int pageNo, int dataType) = 0;
    virtual std::string getCloudContent(const std::string& service, const std::string& entryId,
                                        std::int64_t datetime, const std::string& mimeType) = 0;
    virtual std::string logoutCloudService(const std::string& service) = 0;
    virtual std::string getUserId(const std::string& service) = 0;
    virtual std::string cancelGetCloudContent() = 0;
    virtual std::string getFilePickerUrl(const std::string& service,
                                         const std::string& maxItemCount) = 0;
};

// The services the commands reach: the wrappers, or the test's replacement.
IOnlineServices& OnlineServices();
// Replaces the services (tests); null restores the wrappers.
void SetOnlineServicesForTesting(IOnlineServices* services);

namespace commands {

// The host's content-service, cloud-connect and plain-fetch commands, from the argument text to
// the reply text. The wrappers' answers are passed on unchanged.
std::string getCMSTemplateList(const std::string& arguments);
std::string getNoticeFeed(const std::string& arguments);
std::string getCMSPickupContents(const std::string& arguments);
std::string downloadTemplateThumbnails(const std::string& arguments);
std::string downloadTemplate(const std::string& arguments);
std::string cancelDownloadTemplate(const std::string& arguments);
std::string getAllTypeContentDownload(const std::string& arguments);
std::string getHttpContent(const std::string& arguments);
// {"url"}: the body of an http or https address when it is UTF-8, else "".
std::string getHttpJsonContent(const std::string& arguments);

std::string getCloudServiceList(const std::string& arguments);
std::string authorizeCloudService(const std::string& arguments);
// Runs under uboMutex (the dispatcher takes it).
std::string getCloudDataList(const std::string& arguments);
// Runs under uboMutex (the dispatcher takes it).
std::string getCloudContent(const std::string& arguments);
std::string logoutCloudService(const std::string& arguments);
std::string getUserId(const std::string& arguments);
std::string cancelGetCloudContent(const std::string& arguments);
std::string getFilePickerUrl(const std::string& arguments);

}  // namespace commands

}  // namespace pelor::ubodatamanager

// The online-services interface that the commands and the store call, and its test replacement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelor::ubodatamanager {

// What the commands and the store use of the two online wrappers (content service and cloud
// connect).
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

}  // namespace pelor::ubodatamanager

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelor::ubodatamanager {

// The blocking wrapper of the content-service client. Until the client is wired in, it never
// becomes ready: every call that needs the client answers "LibCMS Not initialized".
class CMSConnect {
public:
    static CMSConnect& sharedInstance();

    // True when the content client is ready.
    bool initialize();
    std::string getCMSTemplateList(const std::string& listType, std::int64_t lastUpdateTime);
    std::string getNoticeFeed(std::int64_t lastUpdateTime);
    std::string getCMSPickupContents(std::int64_t lastUpdateTime);
    // Each element {"thumbnailUrl", "outputPath"}.
    std::string downloadTemplateThumbnails(const std::string& thumbnailsJson);
    std::string downloadTemplate(const std::string& themeId, const std::string& url);
    std::string cancelDownloadTemplate();
    // {"list_type_content": [...]}, never reaching the network.
    std::string listContentTypeDownload();
    // The content types of the last main list, but "common", "pickup" and "info".
    std::vector<std::string> allContentTypeDownloadList();
    std::string downloadContent(const std::string& url);

private:
    CMSConnect() = default;
};

}  // namespace pelor::ubodatamanager

// The blocking front of the content-service client.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelor::ubodatamanager {

// The blocking front of the content-service client: each call starts one operation of the
// client, waits for its completion and answers a JSON text. Must not be called on a thread that
// delivers the client's answers.
class CMSConnect {
public:
    static CMSConnect& sharedInstance();

    // Sets up the client (its main list included) from the configuration; true when it is ready.
    bool initialize();
    bool isConnectable() const { return m_IsInitialized.load(); }

    std::string getCMSTemplateList(const std::string& listType, std::int64_t lastUpdateTime);
    std::string getNoticeFeed(std::int64_t lastUpdateTime);
    std::string getCMSPickupContents(std::int64_t lastUpdateTime);
    // {"lastUpdate", "content_list"}, {"lastUpdate"} alone when the list has not changed since
    // lastUpdate, or the error dictionary; asks the client without testing isConnectable.
    nlohmann::json getUpdateTemplateList(const std::string& listType, std::int64_t lastUpdate);
    // Each element {"thumbnailUrl", "outputPath"}.
    std::string downloadTemplateThumbnails(const std::string& thumbnailsJson);
    std::string downloadTemplate(const std::string& themeId, const std::string& url);
    std::string cancelDownloadTemplate();
    // {"list_type_content": [...]}, never reaching the network.
    std::string listContentTypeDownload();
    // The content types of the last main list, but "common", "pickup" and "info".
    std::vector<std::string> allContentTypeDownloadList();
    std::string downloadContent(const std::string& url);

    // The result of the latest list operation.
    nlohmann::json lastData() const;

    // { "errorCode" : "1021<code as %04d>", "errorMessage" : <message> }
    static std::string createErrorJson(int code, const std::string& message);
    // {"errorCode": 10210000 + code, "errorMessage": message}
    static nlohmann::json createErrorInfo(int code, const std::string& message);

    // Back to the state of a new instance (tests).
    void resetForTesting();

private:
    CMSConnect() = default;

    struct ListOperation;
    nlohmann::json RunListOperation(const ListOperation& operation, const std::string& listType,
                                    std::int64_t lastUpdate);
    std::string DownloadToTemporaryFolder(const char* name, const char* failure,
                                          const std::string& url, const std::string& fileName);
    void SetLastData(const nlohmann::json& value);

    std::atomic<bool> m_IsInitialized{false};
    mutable std::mutex m_Mutex;
    nlohmann::json m_LastData;
};

}  // namespace pelor::ubodatamanager

#pragma once

#include <cstdint>
#include <string>

namespace pelor::ubodatamanager {

// The blocking wrapper of the cloud-connect client. Until the client is wired in, its set-up
// fails (no client, no token) and every operation answers its error object.
class CloudConnect {
public:
    static CloudConnect& sharedInstance();

    // True on success; a failure stores its code in initializingErrorCode.
    bool initialize();
    // The code of the last failed set-up; 0 until one fails.
    int initializingErrorCode() const { return m_InitializingErrorCode; }

    std::string getCloudServiceList();
    std::string authorizeCloudService(const std::string& serviceId, const std::string& redirectUrl);
    std::string getCloudDataList(std::int64_t serviceId, std::int64_t parent, std::int64_t pageNo,
                                 std::int64_t dataType);
    std::string getCloudContent(const std::string& serviceId, const std::string& entryId,
                                std::int64_t updateTime, const std::string& mimeType);
    std::string logoutCloudService(const std::string& serviceId);
    std::string getUserId(const std::string& serviceId);
    std::string cancel();
    std::string getFilePickerUrl(const std::string& serviceId, const std::string& maxItemCount);

private:
    CloudConnect() = default;

    int m_InitializingErrorCode = 0;
};

}  // namespace pelor::ubodatamanager

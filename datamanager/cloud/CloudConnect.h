// The blocking front of the cloud-connect client.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cloud/TransferTypes.h"
#include "platform/ImageHeader.h"

namespace pelor::ubodatamanager {

namespace cloud {
class WrapperCall;
}

// The blocking front of the cloud-connect client: each call starts one operation of the client,
// waits for its completion and answers a JSON text. Around the client it keeps the service
// icons, filters folder pages to what the application opens, names downloaded files stably in
// the temporary folder and turns HEIC/HEIF photos into JPEG files. Must not be called on a
// thread that delivers the clients' answers.
class CloudConnect {
public:
    static CloudConnect& sharedInstance();

    // True on success; a failure stores its code in initializingErrorCode.
    bool initialize();
    // The code of the last failed set-up; 0 until one fails.
    int initializingErrorCode() const { return m_InitializingErrorCode.load(); }
    bool isConnectable() const { return m_IsInitialized.load(); }

    std::string getCloudServiceList();
    std::string authorizeCloudService(const std::string& serviceId, const std::string& redirectUrl);
    // Numeric service and folder ids, as their decimal texts.
    std::string getCloudDataList(std::int64_t serviceId, std::int64_t parent, std::int64_t pageNo,
                                 std::int64_t dataType);
    std::string getCloudDataList(const std::string& serviceId, const std::string& parent,
                                 int pageNo, std::int64_t dataType);
    std::string getCloudContent(const std::string& serviceId, const std::string& entryId,
                                std::int64_t updateTime, const std::string& mimeType);
    std::string logoutCloudService(const std::string& serviceId);
    std::string getUserId(const std::string& serviceId);
    std::string cancel();
    std::string getFilePickerUrl(const std::string& serviceId, const std::string& maxItemCount);

    // The result of the latest operation.
    nlohmann::json lastData() const;

    // The steps around the client, each usable on its own.
    //
    // The service list from the client's answer: icons fetched (one after another) and
    // services that need a newer system left out.
    nlohmann::json serviceListFromAnswer(const cloud::SuccessValue& answer);
    // The local icon file of a service, downloaded unless it exists; none when it cannot be had.
    std::optional<std::string> downloadIcon(const std::string& iconUrl,
                                            const std::string& serviceId);
    // One page of a folder from the client's answer, filtered for the data type.
    static nlohmann::json folderPageFromAnswer(const std::string& serviceId, std::int64_t dataType,
                                               const cloud::SuccessValue& answer);
    // Whether the running system is recent enough for the service element's "customData".
    static bool isSupportedService(const nlohmann::json& service);
    // "major.minor" of the running system ("11" for 10.16 and later 10.x).
    static std::string getOSVersion();
    static bool isSupportImageType(const std::string& mimeType);
    static bool isSupportExtention(const std::string& fileName);
    static bool isSupportWorkData(const std::string& fileName, std::int64_t dataType);
    static std::string extensionFromMimeType(const std::string& mimeType);
    // The path the host should use for a downloaded file: a HEIC/HEIF photo's JPEG beside it
    // (made once), any other file's own path.
    static std::string convertHEIF(const std::string& path);
    // Whether a HEIC/HEIF photo of this header size is small enough to be decoded.
    static bool heicWithinBudget(const platform::PixelSize& size);

    // { "errorCode" : "1022<code as %04d>", "errorMessage" : <message> }
    static std::string createErrorJson(int code, const std::string& message);
    // {"errorCode": 10220000 + code, "errorMessage": message}
    static nlohmann::json createErrorInfo(int code, const std::string& message);

    // Back to the state of a new instance (tests).
    void resetForTesting();

private:
    CloudConnect() = default;

    class PathKeyCache;
    struct Operation;
    nlohmann::json Blocking(const Operation& operation,
                            const std::function<void(std::shared_ptr<cloud::WrapperCall>)>& start);
    std::string FileKey(const std::string& entryId, std::int64_t updateTime);
    void SetLastData(const nlohmann::json& value);

    std::atomic<bool> m_IsInitialized{false};
    std::atomic<int> m_InitializingErrorCode{0};
    mutable std::mutex m_Mutex;
    nlohmann::json m_LastData;
    std::shared_ptr<PathKeyCache> m_DownloadImagePathCache;
};

}  // namespace pelor::ubodatamanager

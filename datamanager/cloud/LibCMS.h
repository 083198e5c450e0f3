// The asynchronous content-service client, its tasks and its error codes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "UBODataManager.h"
#include "cloud/ServiceClientCore.h"
#include "cloud/TransferClient.h"
#include "platform/Dispatch.h"

extern "C" {
// Declares a client that runs a content operation as a LibCMSTask and reports the outcome through
// a completion callback. BeginTask makes the task and holds it in m_CurrentTask, which is how a
// second operation is turned away while one runs, and EndTask is given the task that finished.
// List calls answer JSON together with a date, while calls that write a file answer an optional
// error. Settings, request parameters and transfer clients sit in one object beside a mutex, and
// progress goes to a separately set delegate.
UBO_EXPORT extern const char* const LIBCMS_ERROR_DOMAIN;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_NOT_MODIFIED;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_NOT_FOUND;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_INVALID_PARAM;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_NOT_INITIALIZED;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_RUNNING;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_CANCELED;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_CONNECT_TIMEOUT;
UBO_EXPORT extern const int32_t LIBCMS_ERROR_NETWORK_ERROR;
}

namespace pelor::ubodatamanager {

using LibCMSDate = std::chrono::system_clock::time_point;

struct LibCMSConnectSettings {
    std::int64_t retryCount = 0;
    std::int64_t retryInterval = 0;      // milliseconds
    std::int64_t connectionTimeout = 0;  // milliseconds
    std::int64_t logLevel = 0;
    // An absent path stays distinguishable from an empty one, which a plain string could not
    // express.
    std::optional<std::string> logPath;
};

class LibCMSProgressDelegate {
public:
    // Virtual so that deleting an implementation through this base runs the derived destructor.
    virtual ~LibCMSProgressDelegate() = default;
    virtual void progress(int percentage) = 0;
};

// Declared ahead of its definition because LibCMSTask::make below takes a reference to it.
class LibCMS;

// One operation of the content client: its attempts, repeats and cancel.
class LibCMSTask : public cloud::CancellableTask, public std::enable_shared_from_this<LibCMSTask> {
public:
    using Failure = std::function<void(const cloud::SessionTaskPtr&, const cloud::ClientError&)>;
    using DownloadCompletion = std::function<void(const std::optional<cloud::HTTPURLResponse>&,
                                                  const std::optional<std::string>&,
                                                  const std::optional<cloud::ClientError>&)>;

    // Makes a task without starting it (so that its owner can hold it first).
    static std::shared_ptr<LibCMSTask> make(LibCMS& owner);

    void getData(const std::string& endpoint, const nlohmann::json& parameters,
                 cloud::ProgressCallback progress, cloud::SuccessCallback success, Failure failure,
                 int retryCount);
    void download(const std::string& url, cloud::ProgressCallback progress,
                  const std::string& destination, DownloadCompletion completion, int retryCount);
    bool needsRetry(long statusCode, const std::optional<cloud::ClientError>& error,
                    int retryCount) const;

private:
    // Left incomplete here. A shared_ptr may hold an incomplete type because its deleter is fixed
    // where the object is created, so the fields can change without touching this header.
    struct Context;
    // Private, so outside code gets a task through make. That matters for enable_shared_from_this:
    // shared_from_this throws std::bad_weak_ptr on an object that no shared_ptr owns yet.
    explicit LibCMSTask(std::shared_ptr<Context> context) : m_Context(std::move(context)) {}

    std::shared_ptr<Context> m_Context;
};

// The asynchronous client of the content service, one per process.
class LibCMS {
public:
    using ErrorCompletion = std::function<void(const std::optional<cloud::ClientError>&)>;
    using ListCompletion =
        std::function<void(const std::optional<nlohmann::json>&, const std::optional<LibCMSDate>&,
                           const std::optional<cloud::ClientError>&)>;

    static LibCMS& sharedInstance();

    void initialize(const std::optional<std::string>& url, const std::string& userAgent,
                    const std::string& appVersion, const std::string& func,
                    const std::string& region, const std::string& area, const std::string& lang,
                    const std::optional<LibCMSConnectSettings>& connectSettings,
                    ErrorCompletion completion);
    void getMainList(const std::string& url, ErrorCompletion completion);
    void getContentsList(const std::string& listType, const std::optional<LibCMSDate>& lastModified,
                         ListCompletion completion);
    void getContentsAdditionalList(const std::string& listType,
                                   const std::optional<LibCMSDate>& lastModified,
                                   ListCompletion completion);
    void getContentsDetailList(const std::string& listType,
                               const std::optional<LibCMSDate>& lastModified,
                               ListCompletion completion);
    void getThumbnail(const std::string& url, const std::string& outputPath,
                      ErrorCompletion completion);
    void getContent(const std::string& url, const std::string& outputPath,
                    ErrorCompletion completion);
    void downloadFile(const std::string& url, const std::string& outputPath,
                      ErrorCompletion completion);
    void cancel();

    // Helpers.
    std::optional<nlohmann::json> getContentsMainList() const;
    std::optional<nlohmann::json> getContentsInfo(const std::string& listType) const;
    nlohmann::json getRedirectQueryParam() const;
    nlohmann::json filterContentsList(const cloud::SuccessValue& value) const;
    static std::string getOSVersion();
    static LibCMSConnectSettings getDefaultConnectSetting();
    static cloud::ClientError errorWithHttpStatus(long statusCode, const cloud::ClientError& error);
    static cloud::ClientError errorWithCode(long code, const char* description = nullptr);

    std::optional<LibCMSConnectSettings> connectSettings() const;
    std::string userAgent() const;
    // Takes a bare pointer and so no ownership. The delegate has to stay alive for as long as it
    // is set here.
    void setProgressDelegate(LibCMSProgressDelegate* delegate);
    std::optional<cloud::SuccessValue> mainList() const;

    // Back to the state of a new instance (tests; nothing may be running).
    void resetForTesting();

private:
    friend class LibCMSTask;
    // Private, which leaves sharedInstance as the way for outside code to reach a client.
    LibCMS() = default;

    void Progress(const cloud::Progress& progress, bool logRecord);
    // A new task held as the running one; none (logged) while another runs.
    std::shared_ptr<LibCMSTask> BeginTask();
    // Answers a shared_ptr rather than a reference, so a caller keeps its queue alive even if the
    // member is replaced meanwhile.
    std::shared_ptr<platform::SerialQueue> RunQueue() const;
    // The three failure lines of an operation; answers the status.
    static long LogFailure(const char* operation, long statusCode, const cloud::ClientError& error);
    void EndTask(const std::shared_ptr<LibCMSTask>& task);

    // Mutable so that const getters such as connectSettings and userAgent can lock it.
    mutable std::mutex m_Mutex;
    // Not owned, and null until a delegate is set, so it has to be tested before use.
    LibCMSProgressDelegate* m_ProgressDelegate = nullptr;
    std::optional<std::string> m_CmsUrl;
    std::string m_AppVersion;
    std::string m_OsVersion;
    std::string m_Region;
    std::string m_Area;
    std::string m_Lang;
    std::string m_Func;
    std::optional<cloud::SuccessValue> m_MainList;
    // A strong reference: the client itself keeps the running task alive, and the task stays held
    // until this member is cleared or replaced.
    std::shared_ptr<LibCMSTask> m_CurrentTask;
    std::string m_UserAgent;
    std::optional<LibCMSConnectSettings> m_ConnectSettings;
    // Shared ownership lets work that copied this pointer go on using the same transfer client
    // after the member changes.
    std::shared_ptr<cms_macos::TransferClient> m_DataManager;
    std::shared_ptr<cms_macos::TransferClient> m_DownloadManager;
    std::shared_ptr<platform::SerialQueue> m_RunQueue;
};

// The elements of the value's "content_list" meant for the area, language and region.
nlohmann::json FilterCMSContentsList(const cloud::SuccessValue& value, const std::string& area,
                                     const std::string& lang, const std::string& region);

// "update_time" in the service's form "yyyy-MM-dd THH:mm:ss" with "Z" or +HH:MM; none for any
// other text.
std::optional<LibCMSDate> ParseCMSUpdateTime(const std::string& text);

}  // namespace pelor::ubodatamanager

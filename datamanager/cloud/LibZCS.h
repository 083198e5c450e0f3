// The asynchronous cloud-connect client, its tasks and its error codes.
#pragma once

#include <atomic>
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
UBO_EXPORT extern const char* const LIBZCS_ERROR_DOMAIN;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_NOT_FOUND;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_INVALID_PARAM;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_NOT_INITIALIZED;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_RUNNING;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_CANCELED;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_CONNECT_TIMEOUT;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_ALREADY_AUTHORIZED;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_INVALID_PICKERAPIURL;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_FAILED_UPLOAD_CONTENT;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_NETWORK_ERROR;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_AUTHORIZE_REQUIRED;
UBO_EXPORT extern const int32_t LIBZCS_ERROR_RESOURCE_PERMISSION_DENIED;
}

namespace pelor::ubodatamanager {

struct LibZCSConnectSettings {
    std::int64_t retryCount = 3;
    std::int64_t retryInterval = 1000;      // milliseconds
    std::int64_t connectionTimeout = 5000;  // milliseconds
    std::int64_t logLevel = 1;
    std::optional<std::string> logPath;
    std::int64_t pollingInterval = 5000;  // milliseconds
};

struct LibZCSServerConfig {
    std::optional<std::string> zcsServerUrl;
    std::optional<std::string> nhbAuthRegistrationServerUrl;
    std::optional<std::string> nhbAuthTokenServerUrl;
};

class LibZCSProgressDelegate {
public:
    virtual ~LibZCSProgressDelegate() = default;
    virtual void progress(int percentage) = 0;
};

class LibZCS;

// The base of the client's tasks: the shared cancellable core and the client's state as the task
// started. A task holds its caller's callbacks only until it ends, whichever way it ends (an
// outcome, a cancel, a refusal before any request); the callbacks must not hold the task
// (callers keep a weak reference), and only an attempt in flight or waiting to repeat keeps a
// task alive, so a task that is dropped without ending takes its callbacks with it.
class LibZCSTask : public cloud::CancellableTask, public std::enable_shared_from_this<LibZCSTask> {
protected:
    struct Context;
    explicit LibZCSTask(std::shared_ptr<Context> context) : m_Context(std::move(context)) {}
    // The client's clients, queue and settings as they are now.
    static std::shared_ptr<Context> MakeContext(LibZCS& owner);

    std::shared_ptr<Context> m_Context;
};

// The JSON requests against the cloud-connect service, with their repeats and polls.
class LibZCSDataTask : public LibZCSTask {
public:
    using Failure = cloud::FailureCallback;

    static std::shared_ptr<LibZCSDataTask> make(LibZCS& owner);

    void getData(const std::string& url, const nlohmann::json& parameters,
                 cloud::ProgressCallback progress, cloud::SuccessCallback success, Failure failure,
                 int retryCount, bool poolingStatus);
    void postData(const std::string& url, const nlohmann::json& parameters,
                  cloud::ProgressCallback progress, cloud::SuccessCallback success, Failure failure,
                  int retryCount);
    void deleteData(const std::string& url, const nlohmann::json& parameters,
                    cloud::ProgressCallback progress, cloud::SuccessCallback success,
                    Failure failure, int retryCount);
    void poolingStatus(const std::string& url, const nlohmann::json& parameters,
                       cloud::ProgressCallback progress, cloud::SuccessCallback success,
                       Failure failure, int retryCount);
    bool needsRetry(long statusCode, const std::optional<cloud::ClientError>& error,
                    int retryCount) const;

private:
    using LibZCSTask::LibZCSTask;
    enum class Kind { Get, Post, Delete, Poll };
    struct Callbacks {
        cloud::ProgressCallback progress;
        cloud::SuccessCallback success;
        Failure failure;
    };
    void Begin(Callbacks callbacks);
    // The caller's callbacks, handed out once: the task holds none afterwards.
    std::optional<Callbacks> TakeCallbacks();
    void Succeed(const cloud::SessionTaskPtr& task, cloud::SuccessValue&& value);
    void Fail(const cloud::SessionTaskPtr& task, const cloud::ClientError& error);
    // A progress callback for the transfer that reaches the caller's while the task runs; none
    // when the caller gave none.
    cloud::ProgressCallback ProgressForwarder();
    void Attempt(Kind kind, const std::string& url, const nlohmann::json& parameters,
                 int retryCount, bool poolingStatus);

    std::mutex m_CallbackMutex;
    std::optional<Callbacks> m_Callbacks;
};

std::string LibZCSPercentEncode(const std::string& text);
bool LibZCSBearerAddressAllowed(const std::string& url);

// File transfers to and from the storage addresses the service hands out; no bearer token.
class LibZCSS3Task : public LibZCSTask {
public:
    using DownloadCompletion = std::function<void(const std::optional<cloud::HTTPURLResponse>&,
                                                  const std::optional<std::string>&,
                                                  const std::optional<cloud::ClientError>&)>;
    using UploadCompletion = std::function<void(const std::optional<cloud::HTTPURLResponse>&,
                                                const std::optional<cloud::ClientError>&)>;

    static std::shared_ptr<LibZCSS3Task> make(LibZCS& owner);
    // A new task whose first attempt (number 0) has started on the calling thread.
    static std::shared_ptr<LibZCSS3Task> uploadTask(LibZCS& owner, const std::string& url,
                                                    const std::string& source,
                                                    const std::string& mimeType,
                                                    cloud::ProgressCallback progress,
                                                    UploadCompletion completion);

    void download(const std::string& url, cloud::ProgressCallback progress,
                  const std::string& destination, DownloadCompletion completion, int retryCount);
    // One PUT of the source file to the address with the given content type.
    void upload(const std::string& url, const std::string& source, const std::string& mimeType,
                cloud::ProgressCallback progress, UploadCompletion completion, int retryCount);
    bool needsRetry(long statusCode, const std::optional<cloud::ClientError>& error,
                    int retryCount) const;

private:
    using LibZCSTask::LibZCSTask;
    using Finish =
        std::function<void(const cloud::SessionTaskPtr&, const std::optional<cloud::ClientError>&)>;
    struct Callbacks {
        cloud::ProgressCallback progress;
        DownloadCompletion download;
        UploadCompletion upload;
    };
    // The caller's callbacks, handed out once: the task holds none afterwards.
    std::optional<Callbacks> TakeCallbacks();
    cloud::ProgressCallback ProgressForwarder();
    void DownloadAttempt(const std::string& url, const std::string& destination, int retryCount);
    void UploadAttempt(const std::string& url, const std::string& source,
                       const std::string& mimeType, int retryCount);
    // One attempt of either transfer: the cancel test, the start and the repeat of a transient
    // failure; finish gets the outcome of the attempt that ends the task.
    void Attempt(const char* kind, const std::string& url, int retryCount,
                 const std::function<cloud::SessionTaskPtr(Finish)>& start,
                 const std::function<void(int)>& again, const Finish& finish,
                 const std::function<void()>& canceled);

    std::mutex m_CallbackMutex;
    std::optional<Callbacks> m_Callbacks;
};

// The integer value of a body's "code": a number's value, a text's leading decimal integer, 0
// otherwise.
long LibZCSBodyCode(const nlohmann::json& body);
// The answer body under the response-body key as a JSON object, otherwise an empty object.
nlohmann::json LibZCSErrorResponse(const cloud::ClientError& error);
// The job-status rule for a status poll's answer: 0 when the job is done, -1 when it is to be
// asked again, otherwise the failure code (1010 for "error", 1099 for anything else).
long LibZCSJobStatusOutcome(const cloud::SuccessValue& value);

// The asynchronous client of the cloud-connect service, one per process.
class LibZCS {
public:
    using ErrorCompletion = std::function<void(const std::optional<cloud::ClientError>&)>;
    using ValueCompletion = std::function<void(const std::optional<cloud::SuccessValue>&,
                                               const std::optional<cloud::ClientError>&)>;
    // (address or none, error or none); exactly one of the two is present.
    using UrlCompletion = std::function<void(const std::optional<std::string>&,
                                             const std::optional<cloud::ClientError>&)>;

    static LibZCS& sharedInstance();

    void initialize(const std::string& clientType, const std::string& userAgent,
                    const std::string& lang, const std::optional<LibZCSServerConfig>& serverConfig,
                    const std::optional<LibZCSConnectSettings>& connectSettings,
                    const ErrorCompletion& completion);
    static LibZCSConnectSettings getDefaultConnectSetting();
    void getNHBToken();
    std::optional<std::string> nhbAutorizationToken() const;

    void getServiceList(ValueCompletion completion);
    void getContentsList(const std::string& serviceId, const std::string& entryId, int page,
                         int count, ValueCompletion completion);
    void logout(const std::string& serviceId, ValueCompletion completion);
    void getUserId(const std::string& serviceId, ValueCompletion completion);
    void getContent(const std::string& serviceId, const std::string& entryId,
                    const std::string& outputPath, ErrorCompletion completion);
    void makeFolder(const std::string& serviceId, const std::string& entryId,
                    const std::string& name, ErrorCompletion completion);
    // Uploads the file at path as name into the folder entryId and waits for the service's job.
    void postContent(const std::string& serviceId, const std::string& entryId,
                     const std::string& name, const std::string& path, ErrorCompletion completion);
    // The sign-in address the service redirects to, captured without following it. Completes
    // exactly once, on the session's delivery thread (1001 at once when not set up).
    void authorize(const std::string& serviceId, const std::string& appRedirectURL,
                   UrlCompletion completion);
    // The file-picker address, from the picker address learned by the last "000x" authorisation
    // (1006 when none is known).
    void getFilePicker(const std::string& serviceId, const std::string& maxItemCount,
                       UrlCompletion completion);
    void cancel();

    // The content type of a file by its extension; "application/octet-stream" when unknown.
    static std::string mimeTypeFromPath(const std::string& path);

    static cloud::ClientError errorWithHttpStatus(long statusCode,
                                                  const std::optional<cloud::ClientError>& error);
    static cloud::ClientError createError(long code, const char* description = nullptr);

    std::optional<LibZCSConnectSettings> connectSettings() const;
    std::optional<LibZCSServerConfig> serverConfig() const;
    std::optional<std::string> nhbToken() const;
    std::string userAgent() const;
    std::string lang() const;
    std::optional<std::string> pickerAPIUrl() const;
    void setPickerAPIUrl(const std::optional<std::string>& url);
    void setProgressDelegate(LibZCSProgressDelegate* delegate);
    std::shared_ptr<zcs_macos::TransferClient> dataManager() const;
    std::shared_ptr<zcs_macos::TransferClient> s3Manager() const;

    // Back to the state of a new instance (tests).
    void resetForTesting();

private:
    friend class LibZCSTask;
    friend class LibZCSDataTask;
    friend class LibZCSS3Task;
    // The new task held as the running one; none while another runs.
    bool BeginTask(const std::shared_ptr<LibZCSTask>& task);
    LibZCS() = default;

    struct JsonOperation;
    void RunJsonOperation(const JsonOperation& operation, ValueCompletion completion);
    void Progress(const cloud::Progress& progress, double factor, double offset);
    std::shared_ptr<platform::SerialQueue> RunQueue() const;
    void EndTask(const std::weak_ptr<LibZCSTask>& task);
    // The running operation moves on from one task to the next; a cancel of the first carries
    // over. False when the first is no longer the running one.
    bool HandOver(const std::weak_ptr<LibZCSTask>& from, const std::shared_ptr<LibZCSTask>& to);
    struct RedirectRequest;
    void RunRedirectRequest(const RedirectRequest& request, UrlCompletion completion);

    mutable std::mutex m_Mutex;
    LibZCSProgressDelegate* m_ProgressDelegate = nullptr;
    std::optional<LibZCSServerConfig> m_ServerConfig;
    std::optional<std::string> m_NhbToken;
    std::string m_Lang;
    std::string m_ClientType;
    // Held weakly: the running task lives by its attempt in flight or waiting to repeat, and
    // its callbacks (which it holds) refer to it weakly too.
    std::weak_ptr<LibZCSTask> m_CurrentTask;
    std::string m_UserAgent;
    std::optional<LibZCSConnectSettings> m_ConnectSettings;
    std::shared_ptr<zcs_macos::TransferClient> m_DataManager;
    std::shared_ptr<zcs_macos::TransferClient> m_S3Manager;
    std::shared_ptr<platform::SerialQueue> m_RunQueue;
    std::optional<std::string> m_PickerAPIUrl;
    // The sessions of the latest authorisation and file-picker requests.
    std::shared_ptr<platform::HttpSession> m_AuthManager;
    std::shared_ptr<platform::HttpSession> m_FilePickerManager;
};

}  // namespace pelor::ubodatamanager

// The asynchronous cloud-connect client: service and data lists, downloads, uploads, cancel.
#include "cloud/LibZCS.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "cloud/LibZCSLog.h"
#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPMobileTKP.h"
#include "core/util/PercentEncode.h"
#include "platform/CurlSetup.h"

extern "C" {
// Runs cloud-storage operations over HTTP and reports each result through a completion callback. A
// call such as getServiceList goes through RunJsonOperation, which claims the single running slot
// with BeginTask, sends a LibZCSDataTask that repeats passing failures, and frees the slot before
// the completion runs. getContent and postContent chain several tasks and pass the slot along with
// HandOver, while authorize and getFilePicker use sessions of their own outside the slot.
// initialize has to come first, since it creates the queue, the transfer clients and the bearer
// token. Shared state is read and written under m_Mutex, which is released before callbacks are
// called.
const char* const LIBZCS_ERROR_DOMAIN = "LibZCSErrorDomain";
const int32_t LIBZCS_ERROR_NOT_FOUND = 404;
const int32_t LIBZCS_ERROR_INVALID_PARAM = 1000;
const int32_t LIBZCS_ERROR_NOT_INITIALIZED = 1001;
const int32_t LIBZCS_ERROR_RUNNING = 1002;
const int32_t LIBZCS_ERROR_CANCELED = 1003;
const int32_t LIBZCS_ERROR_CONNECT_TIMEOUT = 1004;
const int32_t LIBZCS_ERROR_ALREADY_AUTHORIZED = 1005;
const int32_t LIBZCS_ERROR_INVALID_PICKERAPIURL = 1006;
const int32_t LIBZCS_ERROR_FAILED_UPLOAD_CONTENT = 1010;
const int32_t LIBZCS_ERROR_NETWORK_ERROR = 1099;
// errorWithHttpStatus produces this value and the next one as the literals 1401 and 1402, so a
// change here has to be made there too.
const int32_t LIBZCS_ERROR_AUTHORIZE_REQUIRED = 1401;
const int32_t LIBZCS_ERROR_RESOURCE_PERMISSION_DENIED = 1402;
}

namespace pelor::ubodatamanager {

using cloud::ClientError;
using cloud::SessionTaskPtr;

namespace {

// The userInfo key under which LibZCSErrorResponse looks for the body text of a failed answer. An
// error without it is treated as having an empty body.
constexpr const char* kResponseDataKey = "LibZCSResponseDataErrorKey";
// The platform's code for a request that the secure-transport policy refuses.
constexpr long kURLErrorAppTransportSecurityRequiresSecureConnection = -1022;

// Goes through connectSettings, which locks the client's m_Mutex. A log line that asks for these
// settings while the same thread holds that mutex would deadlock, because std::mutex is not
// recursive. This is why the methods below close their lock blocks before they log.
std::optional<cloud::ClientLogSettings> ZCSLogSettings() {
    const std::optional<LibZCSConnectSettings> settings =
        LibZCS::sharedInstance().connectSettings();
    // The settings are absent until initialize has stored some, and again after resetForTesting.
    if (!settings) return std::nullopt;
    return cloud::ClientLogSettings{settings->logLevel, settings->logPath};
}

// Renders a member for log and error texts. Strings come back without quotes, so {"code":"2401"}
// and {"code":2401} both give "2401". A missing member, or a body that is not an object, gives
// "(null)", while a JSON null gives "null".
std::string MemberText(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end()) return "(null)";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string Lower(std::string text) {
    // The cast to unsigned char comes first because std::tolower is undefined for negative values,
    // which a plain char holding a non-ASCII byte can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The answer's response file; described only when one is written (answers may be large).
void WriteResponse(const char* name, const cloud::SuccessValue& value) {
    if (LibZCSWritesResponses()) LibZCSLogResponse(name, cloud::DescribeValue(value));
}

// A member that the service names as an address to fetch: only http or https is taken.
std::optional<std::string> WebAddress(const nlohmann::json& dictionary, const char* key) {
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->is_string()) return std::nullopt;
    const std::string lower = Lower(it->get<std::string>());
    if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// An argument as a URL path or query component: every byte but the unreserved characters of
// RFC 3986 is percent-encoded ("/" included), so an argument can never add a path segment or a
// query member.
std::string LibZCSPercentEncode(const std::string& text) {
    // For example "a b" becomes "a%20b" and "x&y" becomes "x%26y", so the ampersand cannot start
    // another query member.
    return util::PercentEncode(text, util::kUnreservedMarks);
}

// The bearer token travels only over https or to this machine, judged by the host that libcurl
// will connect to; an address with user information is refused whatever its host, since its
// text can read as one host while naming another.
bool LibZCSBearerAddressAllowed(const std::string& url) {
    const platform::UrlParts parts = platform::ParseUrl(url);
    if (!parts.valid || parts.host.empty() || parts.hasUserInfo) return false;
    if (parts.scheme == "https") return true;
    return parts.scheme == "http" && platform::IsLoopbackHost(parts.host);
}

// Reads the service's own code from an answer body, whichever JSON type it was written as, with 0
// standing for no usable code. The number 2401, the text "2401" and 2401.9 all give 2401, true
// gives 1, and "abc" or an array gives 0.
long LibZCSBodyCode(const nlohmann::json& body) {
    if (!body.is_object()) return 0;
    const auto it = body.find("code");
    if (it == body.end()) return 0;
    // Numbers beyond any code (or not numbers at all) read as 0 rather than overflow.
    constexpr double kBeyondAnyCode = 1e12;
    // Has to come before the test for integers, which the JSON library also answers true for
    // unsigned values. Without this order 18446744073709551615 would be converted to long and
    // could come out as -1; here it gives 0.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value < static_cast<std::uint64_t>(kBeyondAnyCode) ? static_cast<long>(value) : 0;
    }
    if (it->is_number_integer()) return it->get<long>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // The range is tested before the cast because converting a double that does not fit into
        // long is undefined. NaN fails both comparisons and so gives 0.
        return value > -kBeyondAnyCode && value < kBeyondAnyCode ? static_cast<long>(value) : 0;
    }
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        // Reads text much as strtol does: leading white space, one optional sign, then digits up
        // to the first other character. " -12x" gives -12, and text without leading digits leaves
        // the value at 0.
        const std::string& text = it->get_ref<const std::string&>();
        std::size_t at = 0;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        long value = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            // Tested before the multiplication, so the largest possible result is 100000000000 *
            // 10 + 9 = 1000000000009, which fits a 64-bit long. The digits after that point are
            // ignored.
            if (value > 100000000000L) break;  // far beyond any code; keeps the value bounded
            value = value * 10 + (text[at] - '0');
        }
        return negative ? -value : value;
    }
    return 0;
}

// Answers an empty object whenever no usable body exists: the key is missing, the text is not
// JSON, or the JSON is not an object. Callers can therefore look up members at once, and
// LibZCSBodyCode then reads 0.
nlohmann::json LibZCSErrorResponse(const ClientError& error) {
    const auto it = error.userInfo.find(kResponseDataKey);
    if (it == error.userInfo.end()) return nlohmann::json::object();
    // The last argument turns parse exceptions off, so malformed text yields a discarded value,
    // tested below, instead of a throw.
    nlohmann::json body = nlohmann::json::parse(it->second, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return nlohmann::json::object();
    return body;
}

// Turns an upload job's answer into one number for Attempt: 0 means finished, a negative value
// means ask again, and a positive value is the error code to report. "wait" gives -1, "error"
// gives 1010, and a missing or unknown status gives 1099. The error codes used here must stay
// above zero, or a failure would be taken for a job still in progress.
long LibZCSJobStatusOutcome(const cloud::SuccessValue& value) {
    const auto* dictionary = std::get_if<nlohmann::json>(&value);
    std::optional<std::string> status;
    if (dictionary != nullptr && dictionary->is_object()) {
        const auto it = dictionary->find("status");
        if (it != dictionary->end() && it->is_string()) status = it->get<std::string>();
    }
    LibZCSLogD("DataTask poolingStatus. status={}", status.value_or("(null)"));
    // An empty optional compares unequal to any text, so an answer without a status passes these
    // tests and ends as a network error.
    if (status == "done") return 0;
    if (status == "processing" || status == "wait") return -1;
    return status == "error" ? LIBZCS_ERROR_FAILED_UPLOAD_CONTENT : LIBZCS_ERROR_NETWORK_ERROR;
}

// ---- LibZCSTask ----

struct LibZCSTask::Context {
    // A snapshot of the client's state taken when the task is made. The shared pointers keep the
    // transfer clients and the queue alive for the task even if initialize replaces them in the
    // meantime, and retries go on using the settings the task began with.
    std::shared_ptr<zcs_macos::TransferClient> dataManager;
    std::shared_ptr<zcs_macos::TransferClient> s3Manager;
    std::shared_ptr<platform::SerialQueue> runQueue;
    LibZCSConnectSettings settings;
    std::string userAgent;
};

// ---- LibZCSDataTask ----

std::shared_ptr<LibZCSTask::Context> LibZCSTask::MakeContext(LibZCS& owner) {
    auto context = std::make_shared<Context>();
    // A single lock covers the whole copy, so a task cannot end up with the clients of one
    // initialize call and the settings of another.
    std::lock_guard<std::mutex> lock(owner.m_Mutex);
    context->dataManager = owner.m_DataManager;
    context->s3Manager = owner.m_S3Manager;
    context->runQueue = owner.m_RunQueue;
    // Falls back to default settings when none are stored, so the task code can read the fields
    // without a test.
    context->settings = owner.m_ConnectSettings.value_or(LibZCSConnectSettings{});
    context->userAgent = owner.m_UserAgent;
    return context;
}

// The task is held by a shared_ptr from the start, which Attempt relies on: it calls
// shared_from_this, and that throws when no shared_ptr owns the object.
std::shared_ptr<LibZCSDataTask> LibZCSDataTask::make(LibZCS& owner) {
    return std::shared_ptr<LibZCSDataTask>(new LibZCSDataTask(MakeContext(owner)));
}

std::shared_ptr<LibZCSS3Task> LibZCSS3Task::make(LibZCS& owner) {
    return std::shared_ptr<LibZCSS3Task>(new LibZCSS3Task(MakeContext(owner)));
}

// Makes one try of a storage transfer. start creates the request with the handler it is given,
// again launches the next try, finish reports the final outcome, and canceled reports a task that
// was not allowed to start. retryCount is the number of repeats already made. With a setting of 2,
// the tries run with 0, 1 and 2, and the third failure goes to finish: three requests in all.
void LibZCSS3Task::Attempt(const char* kind, const std::string& url, int retryCount,
                           const std::function<SessionTaskPtr(Finish)>& start,
                           const std::function<void(int)>& again, const Finish& finish,
                           const std::function<void()>& canceled) {
    // The query is left out of the log, since it can carry the arguments of the request.
    LibZCSLogI("{} start. url={}", kind, platform::UrlWithoutQuery(url));
    auto self = std::static_pointer_cast<LibZCSS3Task>(shared_from_this());
    const std::int64_t retryInterval = m_Context->settings.retryInterval;
    const auto queue = m_Context->runQueue;
    // The handler owns a reference to the task. The client's slot refers to it weakly, so this
    // reference, and later the one inside again, keeps the task alive during the transfer and the
    // wait before a repeat.
    Finish handler = [self, again, finish, retryCount, retryInterval, queue](
                         const SessionTaskPtr& task, const std::optional<ClientError>& error) {
        // Success is tested first and goes straight to finish. needsRetry is asked about failures
        // alone.
        if (!error || !self->needsRetry(cloud::ResponseStatusOf(task), error, retryCount)) {
            finish(task, error);
            return;
        }
        // The wait is scheduled on the run queue, so no thread sleeps through the interval and the
        // next try starts from that queue.
        queue->asyncAfter(retryInterval, [again, retryCount] {
            LibZCSLogI("Retry. retry={}", retryCount + 1);
            again(retryCount + 1);
        });
    };
    const bool started = StartUnlessCanceled([&]() -> SessionTaskPtr {
        SessionTaskPtr task = start(handler);
        // The storage calls hand back a session task that is resumed here, whereas LibZCSDataTask
        // leaves the tasks from get and post as they are. A null task means there is nothing to
        // resume.
        if (task) task->resume();
        return task;
    });
    if (started) return;
    LibZCSLogE("{}. Canceled.", kind);
    // Reached when the task was cancelled before this try could start, for instance during the
    // wait before a repeat. No request is made then, so the completion has to be called from here.
    canceled();
}

// Takes the callbacks out for good. Whoever comes first gets them and later callers get none, so
// the completion runs at most once, and whatever the callbacks captured is released after use.
std::optional<LibZCSS3Task::Callbacks> LibZCSS3Task::TakeCallbacks() {
    std::lock_guard<std::mutex> lock(m_CallbackMutex);
    std::optional<Callbacks> taken = std::move(m_Callbacks);
    // Needed after the move: a moved-from optional still counts as holding a value, so without the
    // reset a second caller would receive emptied callbacks instead of none.
    m_Callbacks.reset();
    return taken;
}

// Gives the transfer a progress function that looks the caller's callback up at each report
// instead of holding a copy. Reports that arrive after TakeCallbacks are dropped, so progress does
// not start for an operation whose callbacks are gone. With no progress callback set, the answer
// is null.
cloud::ProgressCallback LibZCSS3Task::ProgressForwarder() {
    {
        std::lock_guard<std::mutex> lock(m_CallbackMutex);
        if (!m_Callbacks || !m_Callbacks->progress) return nullptr;
    }
    auto self = std::static_pointer_cast<LibZCSS3Task>(shared_from_this());
    return [self](const cloud::Progress& p) {
        cloud::ProgressCallback progress;
        {
            std::lock_guard<std::mutex> lock(self->m_CallbackMutex);
            // Copied under the lock and called after it, so a callback that comes back into this
            // task does not meet a mutex its own thread holds.
            if (self->m_Callbacks) progress = self->m_Callbacks->progress;
        }
        if (progress) progress(p);
    };
}

void LibZCSS3Task::download(const std::string& url, cloud::ProgressCallback progress,
                            const std::string& destination, DownloadCompletion completion,
                            int retryCount) {
    {
        std::lock_guard<std::mutex> lock(m_CallbackMutex);
        // Stored before the first try, because ProgressForwarder and the final handlers read them
        // from here. Repeats go through DownloadAttempt and leave them in place. The upload member
        // stays null.
        m_Callbacks = Callbacks{std::move(progress), std::move(completion), nullptr};
    }
    DownloadAttempt(url, destination, retryCount);
}

void LibZCSS3Task::DownloadAttempt(const std::string& url, const std::string& destination,
                                   int retryCount) {
    // The later lambdas hold this pointer and their own copies of the strings, because the
    // reference parameters may be gone by the time an answer or a repeat arrives.
    auto self = std::static_pointer_cast<LibZCSS3Task>(shared_from_this());
    Attempt(
        "download", url, retryCount,
        [&](Finish handler) {
            cloud::URLRequest request;
            request.url = url;
            // The storage client gets no default headers in initialize, so the user agent is set
            // per request. The bearer token is not added: it belongs to the service client.
            request.setValue(m_Context->userAgent, "User-Agent");
            return m_Context->s3Manager->download(
                request, destination, ProgressForwarder(),
                [handler](const SessionTaskPtr& task, const std::optional<std::string>&,
                          const std::optional<ClientError>& error) { handler(task, error); });
        },
        [self, url, destination](int attempt) { self->DownloadAttempt(url, destination, attempt); },
        [self, destination](const SessionTaskPtr& task, const std::optional<ClientError>& error) {
            const std::optional<Callbacks> callbacks = self->TakeCallbacks();
            if (!callbacks || !callbacks->download) return;
            const auto response = task ? task->response() : std::nullopt;
            // The destination is reported on success alone. A failure carries the error and, where
            // one arrived, the response whose status the caller uses to map it.
            callbacks->download(
                response, error ? std::nullopt : std::optional<std::string>(destination), error);
        },
        [self] {
            const std::optional<Callbacks> callbacks = self->TakeCallbacks();
            if (!callbacks || !callbacks->download) return;
            callbacks->download(std::nullopt, std::nullopt,
                                LibZCS::createError(LIBZCS_ERROR_CANCELED));
        });
}

// Makes and starts an upload in one step for a caller outside the client's own chains. The task
// does not pass through BeginTask, so it does not occupy the running slot and LibZCS::cancel does
// not reach it; the returned pointer is the way to cancel it. initialize must have run, because
// the try uses the storage client directly.
std::shared_ptr<LibZCSS3Task> LibZCSS3Task::uploadTask(LibZCS& owner, const std::string& url,
                                                       const std::string& source,
                                                       const std::string& mimeType,
                                                       cloud::ProgressCallback progress,
                                                       UploadCompletion completion) {
    auto task = make(owner);
    task->upload(url, source, mimeType, std::move(progress), std::move(completion), 0);
    return task;
}

void LibZCSS3Task::upload(const std::string& url, const std::string& source,
                          const std::string& mimeType, cloud::ProgressCallback progress,
                          UploadCompletion completion, int retryCount) {
    {
        std::lock_guard<std::mutex> lock(m_CallbackMutex);
        // The member for downloads stays null, and the final handlers of an upload read just the
        // upload one.
        m_Callbacks = Callbacks{std::move(progress), nullptr, std::move(completion)};
    }
    UploadAttempt(url, source, mimeType, retryCount);
}

void LibZCSS3Task::UploadAttempt(const std::string& url, const std::string& source,
                                 const std::string& mimeType, int retryCount) {
    auto self = std::static_pointer_cast<LibZCSS3Task>(shared_from_this());
    Attempt(
        "upload", url, retryCount,
        [&](Finish handler) {
            cloud::URLRequest request;
            request.url = url;
            request.method = "PUT";
            request.setValue(m_Context->userAgent, "User-Agent");
            request.setValue(mimeType, "Content-type");
            return m_Context->s3Manager->upload(
                request, source, ProgressForwarder(),
                [handler](const SessionTaskPtr& task,
                          const std::optional<cloud::SuccessValue>& value,
                          const std::optional<ClientError>& error) {
                    LibZCSLogD("upload response={}",
                               value ? cloud::DescribeValue(*value) : "(null)");
                    // The answer's value ends here, after the log line. An upload reports its
                    // response and error, which is enough for postContent to decide whether to go
                    // on.
                    handler(task, error);
                });
        },
        [self, url, source, mimeType](int attempt) {
            self->UploadAttempt(url, source, mimeType, attempt);
        },
        [self](const SessionTaskPtr& task, const std::optional<ClientError>& error) {
            const std::optional<Callbacks> callbacks = self->TakeCallbacks();
            if (!callbacks || !callbacks->upload) return;
            callbacks->upload(task ? task->response() : std::nullopt, error);
        },
        [self] {
            const std::optional<Callbacks> callbacks = self->TakeCallbacks();
            if (!callbacks || !callbacks->upload) return;
            callbacks->upload(std::nullopt, LibZCS::createError(LIBZCS_ERROR_CANCELED));
        });
}

// Storage transfers are repeated for transient transport errors alone. The HTTP status is logged
// but takes no part in the decision, unlike in LibZCSDataTask::needsRetry.
bool LibZCSS3Task::needsRetry(long statusCode, const std::optional<ClientError>& error,
                              int retryCount) const {
    LibZCSLogD("needsRetry {}, {}", statusCode, error ? error->description() : "(null)");
    return retryCount < m_Context->settings.retryCount && IsTransientTransportError(error);
}

// Sends a GET. With poolingStatus true, an answer of 202 counts as not ready and the request is
// sent again; with false, 202 is a success like the others.
void LibZCSDataTask::getData(const std::string& url, const nlohmann::json& parameters,
                             cloud::ProgressCallback progress, cloud::SuccessCallback success,
                             Failure failure, int retryCount, bool poolingStatus) {
    Begin({std::move(progress), std::move(success), std::move(failure)});
    Attempt(Kind::Get, url, parameters, retryCount, poolingStatus);
}

void LibZCSDataTask::postData(const std::string& url, const nlohmann::json& parameters,
                              cloud::ProgressCallback progress, cloud::SuccessCallback success,
                              Failure failure, int retryCount) {
    Begin({std::move(progress), std::move(success), std::move(failure)});
    Attempt(Kind::Post, url, parameters, retryCount, false);
}

void LibZCSDataTask::deleteData(const std::string& url, const nlohmann::json& parameters,
                                cloud::ProgressCallback progress, cloud::SuccessCallback success,
                                Failure failure, int retryCount) {
    Begin({std::move(progress), std::move(success), std::move(failure)});
    Attempt(Kind::Delete, url, parameters, retryCount, false);
}

void LibZCSDataTask::poolingStatus(const std::string& url, const nlohmann::json& parameters,
                                   cloud::ProgressCallback progress, cloud::SuccessCallback success,
                                   Failure failure, int retryCount) {
    Begin({std::move(progress), std::move(success), std::move(failure)});
    // The flag at the end is about 202 answers to a Get. Kind::Poll judges the status inside the
    // body instead, so it passes false.
    Attempt(Kind::Poll, url, parameters, retryCount, false);
}

// Overwrites whatever callbacks were stored without calling them, so a task should be given one
// operation and no second one while the first is open.
void LibZCSDataTask::Begin(Callbacks callbacks) {
    std::lock_guard<std::mutex> lock(m_CallbackMutex);
    m_Callbacks = std::move(callbacks);
}

std::optional<LibZCSDataTask::Callbacks> LibZCSDataTask::TakeCallbacks() {
    std::lock_guard<std::mutex> lock(m_CallbackMutex);
    std::optional<Callbacks> taken = std::move(m_Callbacks);
    // As in LibZCSS3Task, the reset is what makes a second call come back empty, which limits
    // Succeed and Fail together to one callback.
    m_Callbacks.reset();
    return taken;
}

// TakeCallbacks has released its mutex by the time the callback runs, so the callback may use the
// task again. In the client's operations it is also the place where the running slot is freed or
// handed on.
void LibZCSDataTask::Succeed(const SessionTaskPtr& task, cloud::SuccessValue&& value) {
    const std::optional<Callbacks> callbacks = TakeCallbacks();
    if (callbacks && callbacks->success) callbacks->success(task, std::move(value));
}

void LibZCSDataTask::Fail(const SessionTaskPtr& task, const ClientError& error) {
    const std::optional<Callbacks> callbacks = TakeCallbacks();
    if (callbacks && callbacks->failure) callbacks->failure(task, error);
}

// Reports go through the stored callbacks each time, so those that come after Succeed or Fail has
// taken them are dropped.
cloud::ProgressCallback LibZCSDataTask::ProgressForwarder() {
    {
        std::lock_guard<std::mutex> lock(m_CallbackMutex);
        if (!m_Callbacks || !m_Callbacks->progress) return nullptr;
    }
    auto self = std::static_pointer_cast<LibZCSDataTask>(shared_from_this());
    return [self](const cloud::Progress& p) {
        cloud::ProgressCallback progress;
        {
            std::lock_guard<std::mutex> lock(self->m_CallbackMutex);
            if (self->m_Callbacks) progress = self->m_Callbacks->progress;
        }
        if (progress) progress(p);
    };
}

// Sends one request and decides what its answer means: success, failure, a repeat after an error,
// or another poll. The address check comes before the send and a cancel check around it, and both
// can end the task without network traffic. retryCount counts repeats since the last usable
// answer, as polling starts it again from 0.
void LibZCSDataTask::Attempt(Kind kind, const std::string& url, const nlohmann::json& parameters,
                             int retryCount, bool polling) {
    // Indexed by the numeric value of Kind, as is kRetry further down. The entries have to stay in
    // the order Get, Post, Delete, Poll, and a new kind needs an entry in each table.
    static const char* const kStart[] = {"getData", "postData", "deleteData", "poolingStatus"};
    static const char* const kCancel[] = {"getDataTask. Canceled.", "postData. Canceled.",
                                          "deleteData. Canceled.", "poolingStatus. Canceled."};
    const int index = static_cast<int>(kind);
    LibZCSLogI("{} start. url={}", kStart[index], platform::UrlWithoutQuery(url));
    // The attempt in flight (or waiting to repeat) is what keeps the task alive.
    auto self = std::static_pointer_cast<LibZCSDataTask>(shared_from_this());
    const std::int64_t retryInterval = m_Context->settings.retryInterval;
    const std::int64_t pollingInterval = m_Context->settings.pollingInterval;
    const auto queue = m_Context->runQueue;

    // Captures copies, since the parameters are references and a repeat runs long after this call
    // has returned.
    auto again = [self, kind, url, parameters, polling](int attempt) {
        self->Attempt(kind, url, parameters, attempt, polling);
    };
    cloud::SuccessCallback onSuccess = [=](const SessionTaskPtr& task,
                                           cloud::SuccessValue&& value) {
        const auto* dictionary = std::get_if<nlohmann::json>(&value);
        // The content is not ready yet, so the same GET is sent again after retryInterval, not
        // pollingInterval. The count starts again at 0, so waiting uses up no retries. The number
        // of such rounds has no limit here: a different answer, a final failure or a cancel ends
        // them.
        if (kind == Kind::Get && polling && cloud::ResponseStatusOf(task) == 202) {
            LibZCSLogD("DataTask getData. http status=202. response status={}",
                       dictionary != nullptr ? MemberText(*dictionary, "status") : "(null)");
            queue->asyncAfter(retryInterval, [again] { again(0); });
            return;
        }
        // For the other kinds, an answer that reaches this handler is the result, whatever its
        // body says.
        if (kind != Kind::Poll) {
            self->Succeed(task, std::move(value));
            return;
        }
        // Just the job-status poll gets this far. "done" hands over the value, "processing" or
        // "wait" schedules another poll with a fresh retry count, and anything else becomes an
        // error even though the HTTP request itself succeeded.
        const long outcome = LibZCSJobStatusOutcome(value);
        if (outcome == 0) {
            self->Succeed(task, std::move(value));
        } else if (outcome < 0) {
            queue->asyncAfter(pollingInterval, [again] { again(0); });
        } else {
            // No session task goes along, so the status is read as 0 later. The error is already
            // in this library's domain, which makes errorWithHttpStatus return it unchanged.
            self->Fail(nullptr, LibZCS::createError(outcome));
        }
    };
    cloud::FailureCallback onFailure = [=](const SessionTaskPtr& task, const ClientError& error) {
        if (!self->needsRetry(cloud::ResponseStatusOf(task), error, retryCount)) {
            self->Fail(task, error);
            return;
        }
        queue->asyncAfter(retryInterval, [again, kind, retryCount] {
            static const char* const kRetry[] = {
                "Retry getData. retry count={}", "Retry. postData retry={}",
                "Retry. deleteData retry={}", "Retry. poolingStatus retry={}"};
            // fmt::runtime is required because the format is picked from a table at run time and
            // cannot be checked by the compiler.
            LibZCSLogI(fmt::runtime(kRetry[static_cast<int>(kind)]), retryCount + 1);
            again(retryCount + 1);
        });
    };
    // Runs on each try, before the transfer client is touched, because that client adds the bearer
    // token as a default header. A refusal goes straight to Fail and is not repeated, as asking
    // again would give the same answer.
    if (!LibZCSBearerAddressAllowed(url)) {
        ClientError refused{platform::kURLErrorDomain,
                            kURLErrorAppTransportSecurityRequiresSecureConnection,
                            {{cloud::kNSLocalizedDescriptionKey,
                              "The bearer token is sent only over https or to this machine."}}};
        Fail(nullptr, refused);
        return;
    }
    const cloud::ProgressCallback progress = ProgressForwarder();
    // The request is created inside this call so that a cancelled task starts nothing. The result
    // tells whether the start was allowed, not whether the request succeeded.
    const bool started = StartUnlessCanceled([&]() -> SessionTaskPtr {
        auto& client = *m_Context->dataManager;
        switch (kind) {
            case Kind::Post:
                return client.post(url, parameters, progress, onSuccess, onFailure);
            case Kind::Delete:
                return client.deleteWithEndpoint(url, parameters, onSuccess, onFailure);
            // Covers both Get and Poll, which send the same kind of request and differ in how
            // onSuccess reads the answer.
            default:
                return client.get(url, parameters, progress, onSuccess, onFailure);
        }
    });
    // Once started, the outcome comes through onSuccess or onFailure. Reporting here as well is
    // right for a task that was cancelled before the start and for no other.
    if (started) return;
    LibZCSLogE("{}", kCancel[index]);
    Fail(nullptr, LibZCS::createError(LIBZCS_ERROR_CANCELED));
}

// Repeats a 504, a 500 whose body code lies from 1000 to 1999, and transient transport errors, as
// long as repeats remain. A 500 with body code 1500 is sent again, while a 500 with 2401 gets no
// repeat from its code and depends on the transport test.
bool LibZCSDataTask::needsRetry(long statusCode, const std::optional<ClientError>& error,
                                int retryCount) const {
    // Read before the limit is checked so that the log line shows the body code of the last
    // failure too.
    const long bodyCode = error ? LibZCSBodyCode(LibZCSErrorResponse(*error)) : 0;
    LibZCSLogD("needsRetry {}, {}, {}", statusCode, bodyCode,
               error ? error->description() : "(null)");
    if (retryCount >= m_Context->settings.retryCount) return false;
    if (statusCode == 504 || (statusCode == 500 && bodyCode >= 1000 && bodyCode <= 1999)) {
        return true;
    }
    return IsTransientTransportError(error);
}

// ---- LibZCS ----

LibZCS& LibZCS::sharedInstance() {
    static LibZCS* instance = [] {
        // Registered before the instance exists. The source calls sharedInstance itself, so it
        // must not be asked while this initializer runs: entering a static's initialization again
        // from within it is undefined.
        SetLibZCSLogSettingsSource(&ZCSLogSettings);
        return new LibZCS();  // never destroyed: answers may still arrive at exit
    }();
    return *instance;
}

LibZCSConnectSettings LibZCS::getDefaultConnectSetting() {
    return LibZCSConnectSettings{};
}

ClientError LibZCS::createError(long code, const char* description) {
    return cloud::ServiceError(LIBZCS_ERROR_DOMAIN, code, description);
}

// Brings a failure into this library's domain. A status other than 0 means that an HTTP answer
// came, and it becomes the code; 0 means that none did, and the transport error decides. Without
// an error the status itself is the code, so a 302 that lacks a target is reported as 302.
ClientError LibZCS::errorWithHttpStatus(long statusCode, const std::optional<ClientError>& error) {
    if (!error) return createError(statusCode, "no error info.");
    // Lets errors built here pass through unchanged, such as a cancel or a failed upload job, so
    // converting twice does no harm.
    if (error->domain == LIBZCS_ERROR_DOMAIN) return *error;
    ClientError mapped{LIBZCS_ERROR_DOMAIN, 0, error->userInfo};
    if (statusCode != 0) {
        const nlohmann::json body = LibZCSErrorResponse(*error);
        LibZCSLogE("Error Response={}", body.dump());
        const long bodyCode = LibZCSBodyCode(body);
        // Adds the service's details as text, for example "code=2401, fields=(null),
        // message=expired". The rest of userInfo was copied from the original error above.
        mapped.userInfo[cloud::kErrorDescriptionKey] = "code=" + MemberText(body, "code") +
                                                       ", fields=" + MemberText(body, "fields") +
                                                       ", message=" + MemberText(body, "message");
        mapped.code = statusCode;
        // The service reports these two conditions as a 500 with a code in the body: 2403 becomes
        // 1402 and 2401 becomes 1401. Other answers keep their HTTP status, so a 404 stays 404,
        // the value of LIBZCS_ERROR_NOT_FOUND.
        if (statusCode == 500 && bodyCode == 2403) mapped.code = 1402;
        if (statusCode == 500 && bodyCode == 2401) mapped.code = 1401;
    } else {
        mapped.code = cloud::TransportFailureCode(*error, LIBZCS_ERROR_CONNECT_TIMEOUT,
                                                  LIBZCS_ERROR_NETWORK_ERROR);
    }
    return mapped;
}

std::optional<LibZCSConnectSettings> LibZCS::connectSettings() const {
    // These getters answer copies made under the lock, so a caller can go on using the result
    // while initialize or resetForTesting changes the members.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ConnectSettings;
}
std::optional<LibZCSServerConfig> LibZCS::serverConfig() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ServerConfig;
}
std::optional<std::string> LibZCS::nhbToken() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_NhbToken;
}
std::string LibZCS::userAgent() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_UserAgent;
}
std::string LibZCS::lang() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lang;
}
// Keeps a bare pointer. Progress copies it under the lock but calls it afterwards, so a report may
// still be under way when this returns; the old delegate has to outlive that call.
void LibZCS::setProgressDelegate(LibZCSProgressDelegate* delegate) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ProgressDelegate = delegate;
}
std::shared_ptr<zcs_macos::TransferClient> LibZCS::dataManager() const {
    // The caller shares ownership, which keeps the transfer client alive if the member is replaced
    // during use.
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DataManager;
}
std::shared_ptr<zcs_macos::TransferClient> LibZCS::s3Manager() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_S3Manager;
}

std::optional<std::string> LibZCS::nhbAutorizationToken() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // No token means no header value at all, which initialize takes as its sign of failure.
    if (!m_NhbToken) return std::nullopt;
    return "Bearer " + *m_NhbToken;
}

void LibZCS::resetForTesting() {
    std::shared_ptr<platform::HttpSession> auth, picker;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Their sessions end after the lock is given up (destroyed in reverse order).
    auth = std::move(m_AuthManager);
    picker = std::move(m_FilePickerManager);
    // Running requests are cancelled before the pointers are dropped, because tasks hold
    // references of their own and could otherwise carry on after the reset.
    if (m_DataManager) m_DataManager->invalidateSessionCancelingTasks();
    if (m_S3Manager) m_S3Manager->invalidateSessionCancelingTasks();
    m_ProgressDelegate = nullptr;
    m_ServerConfig.reset();
    m_NhbToken.reset();
    m_Lang.clear();
    m_ClientType.clear();
    m_CurrentTask.reset();
    m_UserAgent.clear();
    m_ConnectSettings.reset();
    m_DataManager.reset();
    m_S3Manager.reset();
    m_RunQueue.reset();
    m_PickerAPIUrl.reset();
}

// Prepares the client and fetches its token before it returns. The token requests run on the
// calling thread, and so does the completion, so a caller that has to stay responsive should not
// call this directly. Calling it again cancels the requests of the earlier transfer clients and
// replaces them together with the queue.
void LibZCS::initialize(const std::string& clientType, const std::string& userAgent,
                        const std::string& lang,
                        const std::optional<LibZCSServerConfig>& serverConfig,
                        const std::optional<LibZCSConnectSettings>& connectSettings,
                        const ErrorCompletion& completion) {
    {
        // A block of its own: the log lines after it ask for the settings through m_Mutex, and
        // those settings have to be stored by then to take effect.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ServerConfig = serverConfig;
        m_ClientType = clientType;
        // Filled in either case, which lets the rest of this method and getNHBToken use the
        // optional without a test.
        m_ConnectSettings = connectSettings ? *connectSettings : getDefaultConnectSetting();
        m_UserAgent = userAgent;
        m_Lang = lang;
    }
    LibZCSLogI("initialize called");
    if (!serverConfig || !serverConfig->zcsServerUrl) {
        LibZCSLogE("Invalid ZCS/NHB URL.");
        completion(createError(LIBZCS_ERROR_INVALID_PARAM, "Invalid Server URL"));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_RunQueue = std::make_shared<platform::SerialQueue>("libzcs_run_queue");
        if (m_DataManager) m_DataManager->invalidateSessionCancelingTasks();
        if (m_S3Manager) m_S3Manager->invalidateSessionCancelingTasks();
        // Integer division comes before the conversion, so part seconds are dropped: 1500 gives
        // 1.0 and 999 gives 0.0.
        const double timeout = static_cast<double>(m_ConnectSettings->connectionTimeout / 1000);
        m_DataManager = std::make_shared<zcs_macos::TransferClient>(timeout);
        m_S3Manager = std::make_shared<zcs_macos::TransferClient>();
        // Default headers of the service client. The storage client receives none of them, nor the
        // Authorization header below, so the bearer token is not sent along to storage addresses.
        m_DataManager->setHTTPHeader(m_UserAgent, "User-Agent");
        m_DataManager->setHTTPHeader("application/json", "Content-Type");
    }
    // Has to follow the first block, since it reads the stored configuration, and come before
    // nhbAutorizationToken, which reads the result.
    getNHBToken();
    const std::optional<std::string> bearer = nhbAutorizationToken();
    if (bearer) {
        dataManager()->setHTTPHeader(*bearer, "Authorization");
        completion(std::nullopt);
        return;
    }
    // The same code whichever token step failed. The detailed result codes are found in the log
    // alone.
    completion(createError(LIBZCS_ERROR_NETWORK_ERROR));
}

// Asks for an access token, and if that fails registers this device and asks once more. The
// outcome is left in m_NhbToken, empty on failure, instead of being returned.
void LibZCS::getNHBToken() {
    tkp::ZCSTKPTOLSConnectSetting setting;
    std::string clientType;
    {
        // Covers the copying of settings alone. The requests that follow can take long, and
        // holding the mutex through them would block the getters and the log settings.
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Dereferenced without a test: initialize returns early when no configuration was given,
        // so one is present here.
        const auto& config = *m_ServerConfig;
        // A missing or empty server name leaves the value that the setting object starts with.
        if (config.nhbAuthRegistrationServerUrl && !config.nhbAuthRegistrationServerUrl->empty()) {
            setting.setRegistrationServerName(*config.nhbAuthRegistrationServerUrl);
        }
        if (config.nhbAuthTokenServerUrl && !config.nhbAuthTokenServerUrl->empty()) {
            setting.setTokenServerName(*config.nhbAuthTokenServerUrl);
        }
        // Passed on whole, unlike the transfer client's timeout, which is divided by 1000 first.
        setting.setConTimeout(static_cast<int32_t>(m_ConnectSettings->connectionTimeout));
        setting.setUserAgent(m_UserAgent);
        clientType = m_ClientType;
    }
    tkp::ZCSTKPMobileTKP provider(setting);
    const std::vector<std::string> scopes = {"vkp.sse.zcs"};
    std::optional<std::string> token;
    // The usual case on a device that is already registered: one request and no registration.
    tkp::ZCSTKPResultAccessToken result = provider.getAccessToken(scopes, std::nullopt);
    if (result.resultCode() == ZCS_RESULT_CODE_OK) {
        token = result.accessToken();
    } else {
        auto request = std::make_shared<tkp::ZCSTKPDeviceRegistrationRequest>();
        request->setApplicationId(clientType);
        request->setClient_name("libzcs");
        request->setClient_discription("libzcs");
        request->setScopes(scopes);
        request->setDefault_scopes({""});
        request->setRealm(std::nullopt);
        const tkp::ZCSTKPResult registration = provider.registerDevice(request);
        if (registration.resultCode() != ZCS_RESULT_CODE_OK) {
            LibZCSLogE("deviceRegistRequest Error: {} , {}", registration.resultCode(),
                       registration.errorCode());
        } else {
            // Registration gives no token by itself, so the first request is repeated. There is no
            // further round if it fails again.
            result = provider.getAccessToken(scopes, std::nullopt);
            if (result.resultCode() == ZCS_RESULT_CODE_OK) {
                token = result.accessToken();
            } else {
                LibZCSLogE("getAccessToken Error: {} , {}", result.resultCode(),
                           result.errorCode());
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Written on failure too, so a token from an earlier initialize does not survive a failed one.
    m_NhbToken = token;
}

// Null tells the callers that the client is not initialised. The returned pointer keeps the queue
// alive while work is added to it, even if initialize puts a new one in place.
std::shared_ptr<platform::SerialQueue> LibZCS::RunQueue() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ServerConfig ? m_RunQueue : nullptr;
}

namespace {
// Whether two references name the same task (also once it is gone).
bool SameTask(const std::weak_ptr<LibZCSTask>& a, const std::weak_ptr<LibZCSTask>& b) {
    // Compares which control block the pointers share, not the objects. Locking both would not do:
    // two different tasks that are already gone would each give null and look the same.
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

bool LibZCS::BeginTask(const std::shared_ptr<LibZCSTask>& task) {
    // The running test and the hold of the new task are one step, so two starts can never
    // both pass. A task that is gone runs no more.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The slot is a weak reference, so a task that was destroyed without reaching EndTask does not
    // block the client for good.
    if (!m_CurrentTask.expired()) return false;
    m_CurrentTask = task;
    return true;
}

void LibZCS::EndTask(const std::weak_ptr<LibZCSTask>& task) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Clears the slot only while it still names this task. A late call for an earlier step of a
    // chain therefore leaves the step that took over untouched.
    if (SameTask(m_CurrentTask, task)) m_CurrentTask.reset();
}

// Replaces the running task by the next step of the same operation without emptying the slot in
// between, so another BeginTask cannot slip in. It answers false if the slot no longer belongs to
// the first task, for instance after resetForTesting, and the caller must then not start the next
// step.
bool LibZCS::HandOver(const std::weak_ptr<LibZCSTask>& from,
                      const std::shared_ptr<LibZCSTask>& to) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const std::shared_ptr<LibZCSTask> running = m_CurrentTask.lock();
    if (!running || !SameTask(running, from)) return false;
    // A cancel that came during the first step applies to the next one too.
    if (running->isCanceled()) to->cancel();
    m_CurrentTask = to;
    return true;
}

// Maps one step's progress onto the whole operation. In getContent the download uses factor 90 and
// offset 10, so half of it gives 0.5 * 90 + 10 = 55. The cast drops fractions.
void LibZCS::Progress(const cloud::Progress& progress, double factor, double offset) {
    const int percentage = static_cast<int>(progress.fractionCompleted() * factor + offset);
    LibZCSLogD("percentage: {}/{}, {}", progress.completedUnitCount, progress.totalUnitCount,
               percentage);
    LibZCSProgressDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        delegate = m_ProgressDelegate;
    }
    // Called without the lock, so a delegate may call back into the client, for example to cancel.
    if (delegate != nullptr) delegate->progress(percentage);
}

struct LibZCS::JsonOperation {
    // This pointer and responseFile are copied bare into queued work. They have to be string
    // literals, as in the callers below, or live at least as long as the operation.
    const char* name;
    std::string url;
    nlohmann::json parameters;
    enum { Get, Post, Delete } method;
    const char* responseFile;  // none: no response file
};

// The common path of the single-request operations. A client that is not initialised is reported
// at once on the calling thread; the rest runs on the queue. Operations do not line up behind each
// other: if a task is still running when this one gets its turn, it ends with
// LIBZCS_ERROR_RUNNING.
void LibZCS::RunJsonOperation(const JsonOperation& op, ValueCompletion completion) {
    LibZCSLogI("{} called", op.name);
    const std::shared_ptr<platform::SerialQueue> queue = RunQueue();
    if (!queue) {
        LibZCSLogE("{}. Not Initalized.", op.name);
        completion(std::nullopt, createError(LIBZCS_ERROR_NOT_INITIALIZED));
        return;
    }
    queue->async([this, op, completion] {
        auto task = LibZCSDataTask::make(*this);
        // The test belongs inside the queued work, next to the start. A refused task is simply
        // dropped, since nothing else refers to it.
        if (!BeginTask(task)) {
            LibZCSLogE("{}. Anothor Task Running.", op.name);
            completion(std::nullopt, createError(LIBZCS_ERROR_RUNNING));
            return;
        }
        // The task holds these callbacks until it ends: they refer to it weakly.
        const std::weak_ptr<LibZCSTask> weak = task;
        auto progress = [this](const cloud::Progress& p) { Progress(p, 100, 0); };
        auto success = [this, weak, op, completion](const SessionTaskPtr&,
                                                    cloud::SuccessValue&& value) {
            LibZCSLogI("{} success", op.name);
            // Done before the value is moved into the completion below, after which its content
            // could no longer be written.
            if (op.responseFile != nullptr) {
                WriteResponse(op.responseFile, value);
            }
            // The slot is freed before the completion is called, so the caller can start its next
            // operation from within it. In the other order that call could be refused as already
            // running.
            EndTask(weak);
            completion(std::optional<cloud::SuccessValue>(std::move(value)), std::nullopt);
        };
        auto failure = [this, weak, op, completion](const SessionTaskPtr& sessionTask,
                                                    const ClientError& error) {
            LibZCSLogI("{} failed", op.name);
            LibZCSLogE("{} Error: {}", op.name, error.description());
            // A failure without an HTTP answer gives 0 here, which sends errorWithHttpStatus down
            // its transport branch.
            const long status = cloud::ResponseStatusOf(sessionTask);
            LibZCSLogE("{}. statusCode: {}", op.name, status);
            EndTask(weak);
            completion(std::nullopt, errorWithHttpStatus(status, error));
        };
        // The local task pointer goes away when this block ends. From here on, the callbacks that
        // Attempt built keep the task alive.
        switch (op.method) {
            case JsonOperation::Post:
                task->postData(op.url, op.parameters, progress, success, failure, 0);
                break;
            case JsonOperation::Delete:
                task->deleteData(op.url, op.parameters, progress, success, failure, 0);
                break;
            default:
                task->getData(op.url, op.parameters, progress, success, failure, 0, false);
        }
    });
}

namespace {
std::string ServerUrl(const LibZCS& client) {
    // An empty text stands for a missing address. Callers build their URL before RunJsonOperation
    // checks for initialisation, so this must not fail without a configuration.
    const auto config = client.serverConfig();
    return config && config->zcsServerUrl ? *config->zcsServerUrl : std::string();
}
}  // namespace

void LibZCS::getServiceList(ValueCompletion completion) {
    RunJsonOperation(
        {"getServiceList", ServerUrl(*this) + "/services?lang=" + LibZCSPercentEncode(lang()),
         nlohmann::json::object(), JsonOperation::Get, "getServiceList.log"},
        std::move(completion));
}

void LibZCS::getContentsList(const std::string& serviceId, const std::string& entryId, int page,
                             int count, ValueCompletion completion) {
    // The service id becomes a path segment and is encoded here. The entry, page and count go as
    // parameters, with numbers turned into text, so page 2 is passed as "2".
    RunJsonOperation({"getContentsList",
                      ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId) + "/list",
                      nlohmann::json{{"entryId", entryId},
                                     {"page", std::to_string(page)},
                                     {"count", std::to_string(count)}},
                      JsonOperation::Get, "getContentsList.log"},
                     std::move(completion));
}

void LibZCS::logout(const std::string& serviceId, ValueCompletion completion) {
    // Deletes the token that the service keeps for this provider. The client's own bearer token is
    // left as it is, so further calls need no new initialize.
    RunJsonOperation(
        {"logout", ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId) + "/token",
         nlohmann::json::object(), JsonOperation::Delete, "logout.log"},
        std::move(completion));
}

void LibZCS::getUserId(const std::string& serviceId, ValueCompletion completion) {
    RunJsonOperation(
        {"getUserId", ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId) + "/user",
         nlohmann::json::object(), JsonOperation::Get, "getUserId.log"},
        std::move(completion));
}

// Fetches a file in two steps: a GET that answers a download address, then a storage download from
// it. The first step covers 0 to 10 percent and the second 10 to 100. The slot passes from one
// task to the other, so the client counts as busy throughout.
void LibZCS::getContent(const std::string& serviceId, const std::string& entryId,
                        const std::string& outputPath, ErrorCompletion completion) {
    LibZCSLogI("getContent called");
    const std::shared_ptr<platform::SerialQueue> queue = RunQueue();
    if (!queue) {
        LibZCSLogE("getContent. Not Initalized.");
        completion(createError(LIBZCS_ERROR_NOT_INITIALIZED));
        return;
    }
    // Built on the calling thread, so the operation keeps the server address that was set at the
    // time of the call.
    const std::string url = ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId) +
                            "/file?entryId=" + LibZCSPercentEncode(entryId);
    queue->async([this, url, outputPath, completion] {
        auto task = LibZCSDataTask::make(*this);
        if (!BeginTask(task)) {
            LibZCSLogE("getContent. Anothor Task Running.");
            completion(createError(LIBZCS_ERROR_RUNNING));
            return;
        }
        // The tasks hold these callbacks until they end: they refer to the tasks weakly.
        const std::weak_ptr<LibZCSTask> weak = task;
        // Ends the whole operation, also a successful one, which passes no error. After the
        // hand-over, EndTask finds another task in the slot and does nothing, so this can be
        // called from the second step too.
        auto fail = [this, weak, completion](const std::optional<ClientError>& error) {
            EndTask(weak);
            completion(error);
        };
        auto success = [this, weak, outputPath, fail](const SessionTaskPtr&,
                                                      const cloud::SuccessValue& value) {
            LibZCSLogI("getContent. get downlod url success");
            WriteResponse("getContentUrl.log", value);
            const auto* dictionary = std::get_if<nlohmann::json>(&value);
            if (dictionary == nullptr || !dictionary->is_object()) {
                LibZCSLogE("getContent Response Invalid.");
                fail(createError(LIBZCS_ERROR_NETWORK_ERROR, "getContent Response Invalid."));
                return;
            }
            // The address comes from the answer, so a missing, non-text or non-web value ends the
            // operation before any local file is touched.
            const std::optional<std::string> address = WebAddress(*dictionary, "url");
            if (!address) {
                LibZCSLogE("getContent Response Invalid.");
                fail(createError(LIBZCS_ERROR_NETWORK_ERROR, "getContent Response url Invalid."));
                return;
            }
            std::error_code ec;
            // An older file is cleared out of the way once the new address is known. The
            // error_code forms do not throw for file-system errors, and a failed removal is logged
            // without stopping the download.
            if (std::filesystem::exists(outputPath, ec) &&
                !std::filesystem::remove(outputPath, ec)) {
                LibZCSLogE("Remove File Failed. {}", outputPath);
            }
            auto storage = LibZCSS3Task::make(*this);
            // On failure the storage task is dropped before it starts, and the operation ends with
            // a network error.
            if (!HandOver(weak, storage)) {
                fail(createError(LIBZCS_ERROR_NETWORK_ERROR));
                return;
            }
            const std::weak_ptr<LibZCSTask> weakStorage = storage;
            storage->download(
                *address, [this](const cloud::Progress& p) { Progress(p, 90, 10); }, outputPath,
                [this, weakStorage, outputPath, fail](
                    const std::optional<cloud::HTTPURLResponse>& response,
                    const std::optional<std::string>&, const std::optional<ClientError>& error) {
                    const long status = response ? response->statusCode : 0;
                    // The slot names the storage task by now, so that is the one to release. The
                    // EndTask inside fail refers to the first task and would not free it.
                    EndTask(weakStorage);
                    if (error) {
                        LibZCSLogE("getContent. statusCode: {}", status);
                        fail(errorWithHttpStatus(status, error));
                        return;
                    }
                    LibZCSLogI("File downloaded to: {}", outputPath);
                    fail(std::nullopt);
                },
                0);
        };
        auto failure = [fail](const SessionTaskPtr& sessionTask, const ClientError& error) {
            LibZCSLogI("getContent failed");
            LibZCSLogE("getContent Error: {}", error.description());
            const long status = cloud::ResponseStatusOf(sessionTask);
            LibZCSLogE("getContent. statusCode: {}", status);
            fail(errorWithHttpStatus(status, error));
        };
        // The true at the end keeps asking while the service answers 202, so success runs once
        // there is an answer with another status.
        task->getData(
            url, nlohmann::json::object(), [this](const cloud::Progress& p) { Progress(p, 10, 0); },
            success, failure, 0, true);
    });
}

void LibZCS::makeFolder(const std::string& serviceId, const std::string& entryId,
                        const std::string& name, ErrorCompletion completion) {
    // No response file is named, and the wrapper drops the answer's value, as the caller is told
    // just whether the call failed.
    RunJsonOperation(
        {"makeFolder", ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId) + "/folder",
         nlohmann::json{{"entryId", entryId}, {"name", name}}, JsonOperation::Post, nullptr},
        [completion](const std::optional<cloud::SuccessValue>&,
                     const std::optional<ClientError>& error) { completion(error); });
}

// Uploads a file in three steps: a GET for an upload address and a job id, a PUT of the file to
// storage, and polling of the job until the service has finished with it. They cover 0 to 10, 10
// to 90 and 90 to 100 percent. A finished PUT alone is not yet a success, as the job can still
// fail.
void LibZCS::postContent(const std::string& serviceId, const std::string& entryId,
                         const std::string& name, const std::string& path,
                         ErrorCompletion completion) {
    LibZCSLogI("postContent called");
    const std::shared_ptr<platform::SerialQueue> queue = RunQueue();
    if (!queue) {
        LibZCSLogE("postContent. Not Initalized.");
        completion(createError(LIBZCS_ERROR_NOT_INITIALIZED));
        return;
    }
    // Kept apart from the full address because the status address of the last step starts with it
    // too.
    const std::string service = ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId);
    const std::string url = service + "/uploadurl?entryId=" + LibZCSPercentEncode(entryId) +
                            "&fileName=" + LibZCSPercentEncode(name) +
                            "&mimeType=" + LibZCSPercentEncode(mimeTypeFromPath(path));
    queue->async([this, service, url, path, completion] {
        auto task = LibZCSDataTask::make(*this);
        if (!BeginTask(task)) {
            LibZCSLogE("postContent. Anothor Task Running.");
            completion(createError(LIBZCS_ERROR_RUNNING));
            return;
        }
        // Takes the task that holds the slot at that moment, since the holder changes twice.
        // Passing an earlier one would leave the slot occupied while the completion runs.
        auto finish = [this, completion](const std::weak_ptr<LibZCSTask>& last,
                                         const std::optional<ClientError>& error) {
            EndTask(last);
            completion(error);
        };
        // The tasks hold these callbacks until they end: they refer to the tasks weakly.
        const std::weak_ptr<LibZCSTask> weak = task;
        auto success = [this, weak, service, path, finish](const SessionTaskPtr&,
                                                           const cloud::SuccessValue& value) {
            LibZCSLogI("postContent get upload url success");
            WriteResponse("postContentUrl.log", value);
            const auto* dictionary = std::get_if<nlohmann::json>(&value);
            if (dictionary == nullptr || !dictionary->is_object()) {
                LibZCSLogE("postContent Response Invalid.");
                finish(weak,
                       createError(LIBZCS_ERROR_NETWORK_ERROR, "postContent Response Invalid."));
                return;
            }
            const std::optional<std::string> uploadUrl = WebAddress(*dictionary, "url");
            const auto jobId = dictionary->find("jobId");
            // The job id is checked before anything is sent, because without it the outcome of the
            // upload could not be asked for.
            if (!uploadUrl || jobId == dictionary->end() || jobId->is_null()) {
                LibZCSLogE("postContent Response Invalid.");
                finish(weak, createError(LIBZCS_ERROR_NETWORK_ERROR,
                                         "postContent Response param Invalid."));
                return;
            }
            // A job id may be text or a number: "a1" is used without its quotes and 42 becomes
            // "42". Either is encoded before it joins the query.
            const std::string statusUrl =
                service + "/status?jobId=" +
                LibZCSPercentEncode(jobId->is_string() ? jobId->get<std::string>() : jobId->dump());
            auto storage = LibZCSS3Task::make(*this);
            if (!HandOver(weak, storage)) {
                finish(weak, createError(LIBZCS_ERROR_NETWORK_ERROR));
                return;
            }
            const std::weak_ptr<LibZCSTask> weakStorage = storage;
            // The MIME type comes from the same function and path as in the request for the upload
            // address, so both steps name the same type.
            storage->upload(
                *uploadUrl, path, mimeTypeFromPath(path),
                [this](const cloud::Progress& p) { Progress(p, 80, 10); },
                [this, weakStorage, statusUrl, finish](
                    const std::optional<cloud::HTTPURLResponse>& response,
                    const std::optional<ClientError>& error) {
                    // A failed upload ends the operation with the storage task still in the slot,
                    // so the job is not polled.
                    if (error) {
                        LibZCSLogI("postContent. failed");
                        LibZCSLogE("postContent Error: {}", error->description());
                        const long status = response ? response->statusCode : 0;
                        LibZCSLogE("postContent. uploadTask statusCode: {}", status);
                        finish(weakStorage, errorWithHttpStatus(status, error));
                        return;
                    }
                    auto poll = LibZCSDataTask::make(*this);
                    // The storage task gives up the slot to the poll, and a cancel made during the
                    // upload is carried over with it.
                    if (!HandOver(weakStorage, poll)) {
                        finish(weakStorage, createError(LIBZCS_ERROR_NETWORK_ERROR));
                        return;
                    }
                    const std::weak_ptr<LibZCSTask> weakPoll = poll;
                    poll->poolingStatus(
                        statusUrl, nlohmann::json::object(),
                        [this](const cloud::Progress& p) { Progress(p, 10, 90); },
                        [weakPoll, finish](const SessionTaskPtr&, const cloud::SuccessValue&) {
                            LibZCSLogI("postContent. pooling status success");
                            finish(weakPoll, std::nullopt);
                        },
                        [weakPoll, finish](const SessionTaskPtr& sessionTask,
                                           const ClientError& pollError) {
                            LibZCSLogI("postContent pooling status failed");
                            LibZCSLogE("postContent pooling status Error: {}",
                                       pollError.description());
                            const long status = cloud::ResponseStatusOf(sessionTask);
                            LibZCSLogE("postContent. pooling statusCode: {}", status);
                            // When the job itself reports "error", the error is already in this
                            // library's domain and reaches the caller as 1010. A failed poll
                            // request is mapped from its status instead.
                            finish(weakPoll, errorWithHttpStatus(status, pollError));
                        },
                        0);
                },
                0);
        };
        auto failure = [weak, finish](const SessionTaskPtr& sessionTask, const ClientError& error) {
            LibZCSLogI("postContent get url failed");
            LibZCSLogE("postContent get url Error: {}", error.description());
            const long status = cloud::ResponseStatusOf(sessionTask);
            LibZCSLogE("postContent. get url statusCode: {}", status);
            finish(weak, errorWithHttpStatus(status, error));
        };
        // With false at the end, an answer of 202 goes to success like the others and has to
        // contain the address and the job id.
        task->getData(
            url, nlohmann::json::object(), [this](const cloud::Progress& p) { Progress(p, 10, 0); },
            success, failure, 0, false);
    });
}

// What tells the authorisation from the file-picker request.
struct LibZCS::RedirectRequest {
    // Chooses the session slot, the log name and whether a 200 means already authorised.
    bool filePicker;
    std::string url;
    // The "000x" service's authorisation names the file-picker address in its body.
    bool learnsPickerUrl;
};

// Sends a request whose wanted result is the address it redirects to, not its content. It works
// without BeginTask, so it can run beside a transfer and LibZCS::cancel does not end it. What ends
// it early is a newer request of the same kind.
void LibZCS::RunRedirectRequest(const RedirectRequest& request, UrlCompletion completion) {
    const char* const name = request.filePicker ? "filePicker" : "authorize";
    platform::HttpRequest http;
    http.url = request.url;
    std::shared_ptr<platform::HttpSession> session;
    std::shared_ptr<platform::HttpSession> previous;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const LibZCSConnectSettings settings = m_ConnectSettings.value_or(LibZCSConnectSettings{});
        platform::HttpSession::Options options;
        options.label = request.filePicker ? "libzcs_picker" : "libzcs_auth";
        options.timeoutSeconds = static_cast<double>(settings.connectionTimeout / 1000);
        // The bearer goes along: https only, or to this machine.
        options.httpsOnly = true;
        // Redirects stay unfollowed because the target is what the caller needs, to open it
        // elsewhere.
        options.followRedirects = false;
        session = std::make_shared<platform::HttpSession>(
            options, std::make_shared<platform::SerialQueue>(options.label));
        // One slot for each kind, so a picker request does not cut off an authorisation and the
        // other way round.
        std::shared_ptr<platform::HttpSession>& slot =
            request.filePicker ? m_FilePickerManager : m_AuthManager;
        // Moved out under the lock and replaced at once, so two simultaneous calls cannot both
        // take the same earlier session.
        previous = std::move(slot);
        slot = session;
        http.headers.emplace_back("User-Agent", m_UserAgent);
        if (m_NhbToken) http.headers.emplace_back("Authorization", "Bearer " + *m_NhbToken);
    }
    // The earlier request of this kind ends as cancelled (outside the lock: its session joins
    // its driving thread).
    if (previous) previous->invalidateAndCancel();
    previous.reset();
    LibZCSLogI("{} url={}", name, platform::UrlWithoutQuery(request.url));

    // A redirect target and the final answer both want to complete: only the first does.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto complete = [done, completion](const std::optional<std::string>& url,
                                       const std::optional<ClientError>& error) {
        // exchange returns the previous value, so the first call sees false and completes, and
        // later ones see true and do nothing. Being atomic, this holds even for calls from
        // different threads.
        if (!done->exchange(true)) completion(url, error);
    };
    session->start(
        std::move(http), nullptr,
        [this, request, name, complete](const SessionTaskPtr&, platform::HttpResult result) {
            if (result.error) {
                const ClientError error = cloud::ErrorFromHttpError(*result.error);
                LibZCSLogE("{} Error: {}", name, error.description());
                // Status 0 marks a failure without an HTTP answer, so the code comes from the
                // transport error.
                complete(std::nullopt, errorWithHttpStatus(0, error));
                return;
            }
            const cloud::HTTPURLResponse& response = *result.response;
            const long status = response.statusCode;
            if (status == 302 && request.learnsPickerUrl) {
                // Known before the sign-in address is handed over, so a picker request that
                // follows the completion finds it.
                const nlohmann::json body = nlohmann::json::parse(result.body, nullptr, false);
                if (!body.is_discarded()) {
                    std::optional<std::string> picker;
                    // JSON without a usable address clears the stored picker address, while a body
                    // that cannot be parsed leaves the earlier one in place.
                    if (body.is_object()) picker = WebAddress(body, "url");
                    setPickerAPIUrl(picker);
                }
            }
            if (!response.redirectUrl.empty()) {
                LibZCSLogD("{} endpoint={}", request.filePicker ? "filePicker" : "auth",
                           platform::UrlWithoutQuery(response.redirectUrl));
                // The flow goes on after this so that the status is logged as well. The complete
                // calls further down then have no effect.
                complete(response.redirectUrl, std::nullopt);
            }
            LibZCSLogE("{}. statusCode: {}", name, status);
            // An authorisation that answers 200 without redirecting means that the service already
            // holds a token. It is reported as an error with its own code, which lets a caller
            // tell it from a real failure.
            if (status == 200 && !request.filePicker) {
                LibZCSLogI("authorize failed. Already Authorized.");
                complete(std::nullopt, createError(LIBZCS_ERROR_ALREADY_AUTHORIZED,
                                                   "Service Provider's Token Already Taken."));
                return;
            }
            if (status == 302) {
                LibZCSLogI("{} success", name);
            } else {
                LibZCSLogI("{} failed", name);
                LibZCSLogE("{} Error: (null)", name);
            }
            // Without a redirect target the final answer completes, as a failure.
            complete(std::nullopt, errorWithHttpStatus(status, std::nullopt));
        });
}

void LibZCS::authorize(const std::string& serviceId, const std::string& appRedirectURL,
                       UrlCompletion completion) {
    LibZCSLogI("authorize called");
    // Tests the configuration instead of RunQueue, because redirect requests bring their own
    // queue.
    if (!serverConfig()) {
        LibZCSLogE("authorize. Not Initalized.");
        completion(std::nullopt, createError(LIBZCS_ERROR_NOT_INITIALIZED));
        return;
    }
    // The callback address is encoded whole, so its own "?" and "&" stay inside the callbackUrl
    // value instead of splitting the query.
    const std::string url = ServerUrl(*this) + "/services/" + LibZCSPercentEncode(serviceId) +
                            "/authorize?lang=" + LibZCSPercentEncode(lang()) +
                            "&callbackUrl=" + LibZCSPercentEncode(appRedirectURL);
    RunRedirectRequest({false, url, serviceId == "000x"}, std::move(completion));
}

void LibZCS::getFilePicker(const std::string&, const std::string& maxItemCount,
                           UrlCompletion completion) {
    LibZCSLogI("getFilePicker called");
    if (!serverConfig()) {
        LibZCSLogE("getFilePicker. Not Initalized.");
        completion(std::nullopt, createError(LIBZCS_ERROR_NOT_INITIALIZED));
        return;
    }
    // Present after an authorisation whose answer named it. Until then the request ends with
    // LIBZCS_ERROR_INVALID_PICKERAPIURL and nothing is sent.
    const std::optional<std::string> picker = pickerAPIUrl();
    if (!picker) {
        LibZCSLogE("getFilePicker. Not Authorized.");
        completion(std::nullopt, createError(LIBZCS_ERROR_INVALID_PICKERAPIURL));
        return;
    }
    RunRedirectRequest(
        {true, *picker + "?maxItemCount=" + LibZCSPercentEncode(maxItemCount), false},
        std::move(completion));
}

// Goes by the extension alone and does not open the file. "photo.JPG" gives "image/jpeg";
// "a.tar.gz" is looked up as "gz", which is not in the table, and gets the general binary type.
std::string LibZCS::mimeTypeFromPath(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"heic", "image/heic"},
        {"heif", "image/heif"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"webp", "image/webp"},
        {"pdf", "application/pdf"},
        {"json", "application/json"},
        {"txt", "text/plain"},
        {"uboa", "x-ubo-extension/pa"},
        {"uboeditor", "x-ubo-extension/uboeditor"},
        {"uboplus", "x-ubo-extension/uboplus"}};
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    // Guards the comparison below: compare starting at position 1 throws std::out_of_range on an
    // empty string.
    if (!extension.empty()) {
        for (const auto& [name, type] : kTypes) {
            // extension() keeps the leading dot, so the comparison starts behind it: ".png" is
            // compared as "png".
            if (extension.compare(1, std::string::npos, name) == 0) return type;
        }
    }
    return "application/octet-stream";
}

std::optional<std::string> LibZCS::pickerAPIUrl() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PickerAPIUrl;
}

// An empty optional is accepted and forgets the address, after which getFilePicker fails until
// another authorisation supplies one.
void LibZCS::setPickerAPIUrl(const std::optional<std::string>& url) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PickerAPIUrl = url;
}

void LibZCS::cancel() {
    LibZCSLogI("cancel called");
    std::shared_ptr<LibZCSTask> task;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Turns the weak slot into a strong reference, so the task cannot vanish between here and
        // the call. Nothing happens if no task is running.
        task = m_CurrentTask.lock();
    }
    // Outside the lock, because a cancelled task may finish right away, and its callbacks take
    // m_Mutex in EndTask.
    if (task) task->cancel();
}

}  // namespace pelor::ubodatamanager

// The asynchronous content-service client: lists, thumbnails and downloads with repeats and cancel.
#include "cloud/LibCMS.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>

#include "cloud/LibCMSLog.h"
#include "platform/CurlSetup.h"
#include "platform/OsVersion.h"

extern "C" {
// Own codes and HTTP statuses share one number space: errorWithHttpStatus passes a non-zero status
// on as the code, so a server's 404 compares equal to LIBCMS_ERROR_NOT_FOUND.
const char* const LIBCMS_ERROR_DOMAIN = "LibCMSErrorDomain";
const int32_t LIBCMS_ERROR_NOT_MODIFIED = 304;
const int32_t LIBCMS_ERROR_NOT_FOUND = 404;
// Codes from 1000 up lie above the three-digit HTTP statuses, so a caller can tell the client's
// own errors from a server's answer.
const int32_t LIBCMS_ERROR_INVALID_PARAM = 1000;
const int32_t LIBCMS_ERROR_NOT_INITIALIZED = 1001;
const int32_t LIBCMS_ERROR_RUNNING = 1002;
const int32_t LIBCMS_ERROR_CANCELED = 1003;
const int32_t LIBCMS_ERROR_CONNECT_TIMEOUT = 1004;
const int32_t LIBCMS_ERROR_NETWORK_ERROR = 1099;
}

namespace pelor::ubodatamanager {

using cloud::ClientError;
using cloud::SessionTaskPtr;

namespace {

// Reads a copy of the settings, none before the first initialize. It takes the client's m_Mutex,
// which is not recursive, so nothing may call it while holding that mutex; the methods below write
// their log lines outside their locked blocks.
std::optional<cloud::ClientLogSettings> CMSLogSettings() {
    const std::optional<LibCMSConnectSettings> settings =
        LibCMS::sharedInstance().connectSettings();
    if (!settings) return std::nullopt;
    return cloud::ClientLogSettings{settings->logLevel, settings->logPath};
}

// The cast cuts the fraction off, so 0.999 reports 99 and 100 needs a fraction of at least 1.
int Percentage(const cloud::Progress& progress) {
    return static_cast<int>(progress.fractionCompleted() * 100);
}

// True when the needle is a part of the text; an empty needle is part of nothing.
bool Contains(const std::string& text, const std::string& needle) {
    // find() reports an empty needle at position 0, so without the first test an unset area,
    // language or region would match every text.
    return !needle.empty() && text.find(needle) != std::string::npos;
}

// A filter member passes when absent, or when it names the client's value or "ALL"; present
// but not a text, it fails.
bool MemberPasses(const nlohmann::json& element, const char* key, const std::string& value) {
    const auto it = element.find(key);
    if (it == element.end()) return true;
    if (!it->is_string()) return false;
    const std::string& text = it->get_ref<const std::string&>();
    // A substring test that respects case: "JP,US" passes for "JP" and for "US". With an empty
    // client value just the "ALL" part can still match.
    return Contains(text, value) || Contains(text, "ALL");
}

// Reads exactly count digits, so "07" gives 0, then 0 * 10 + 7 = 7. The value may be half written
// when the answer is false, so callers use it after true alone.
bool ReadDigits(const std::string& text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(int y, int m, int d) {
    // Counts years from March, which puts the leap day at the end of the year. For 1970-01-01 this
    // gives y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted first: January of year 0 becomes
    // y = -1, which must land in era -1 with yoe 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // March counts as month 0 and February as month 11. The 153 is the length of five months from
    // March on (31 + 30 + 31 + 30 + 31), which spreads the long and short months correctly in
    // integer arithmetic.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the number from 0000-03-01
    // to 1970-01-01.
    return static_cast<long long>(era) * 146097 + doe - 719468;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

// Carries a function rather than a copy of the settings, because they exist only after initialize
// and each further initialize replaces them.
const cloud::ClientLogFamily kLibCMSLogFamily = {"[libcms] ", "libcms.log", &CMSLogSettings};

void LibCMSoutputLogToFile(const std::string& message) {
    cloud::ClientOutputLogToFile(kLibCMSLogFamily, message);
}

void LibCMSLogResponse(const std::string& name, const std::string& description) {
    cloud::ClientLogResponse(kLibCMSLogFamily, name, description);
}

// Turns the text into UTC: "2024-03-01 T09:30:00+09:00" becomes 00:30:00 UTC of that day. Text in
// another form or out of range gives no value, which getContentsDetailList treats as not modified.
std::optional<LibCMSDate> ParseCMSUpdateTime(const std::string& text) {
    // yyyy-MM-dd THH:mm:ss then Z or +HH:MM / -HH:MM
    int year, month, day, hour, minute, second;
    // Date and time fill 20 characters and the shortest zone, "Z", one more. This check makes the
    // fixed indexes below and substr(20) valid.
    if (text.size() < 21) return std::nullopt;
    if (!ReadDigits(text, 0, 4, year) || text[4] != '-' || !ReadDigits(text, 5, 2, month) ||
        text[7] != '-' || !ReadDigits(text, 8, 2, day) || text[10] != ' ' || text[11] != 'T' ||
        !ReadDigits(text, 12, 2, hour) || text[14] != ':' || !ReadDigits(text, 15, 2, minute) ||
        text[17] != ':' || !ReadDigits(text, 18, 2, second)) {
        return std::nullopt;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return std::nullopt;
    const int monthDays = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    // ReadDigits yields no negative numbers, so hour, minute and second need upper bounds only. A
    // leap second written as 60 is refused.
    if (day < 1 || day > monthDays || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    long long offsetSeconds = 0;
    const std::string zone = text.substr(20);
    if (zone != "Z") {
        int offsetHours, offsetMinutes;
        // The whole rest of the text must be the zone, so characters after "Z" or after the six of
        // "+09:00" make the parse fail.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
            !ReadDigits(zone, 1, 2, offsetHours) || zone[3] != ':' ||
            !ReadDigits(zone, 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-03:30" is -(10800 + 1800) = -12600
        // seconds, and subtracting it below moves the time 12600 seconds later.
        offsetSeconds = (offsetHours * 3600LL + offsetMinutes * 60LL) * (zone[0] == '-' ? -1 : 1);
    }
    const long long seconds = DaysFromCivil(year, month, day) * 86400LL + hour * 3600LL +
                              minute * 60LL + second - offsetSeconds;
    // The clock spans a few centuries around 1970; times beyond it cannot be held.
    const long long limit =
        std::chrono::duration_cast<std::chrono::seconds>(LibCMSDate::duration::max()).count() - 1;
    // Checked before the conversion, because turning the seconds into the clock's own unit
    // multiplies them and could overflow.
    if (seconds > limit || seconds < -limit) return std::nullopt;
    return LibCMSDate(std::chrono::seconds(seconds));
}

// ---- LibCMSTask ----

struct LibCMSTask::Context {
    LibCMS* owner;
    std::shared_ptr<cms_macos::TransferClient> dataManager;
    std::shared_ptr<cms_macos::TransferClient> downloadManager;
    std::shared_ptr<platform::SerialQueue> runQueue;
    LibCMSConnectSettings settings;
    std::string userAgent;
};

std::shared_ptr<LibCMSTask> LibCMSTask::make(LibCMS& owner) {
    auto context = std::make_shared<Context>();
    // Everything is copied under one lock, so the task sees the values of a single moment and its
    // repeats keep the same clients, queue and settings even if initialize runs again meanwhile.
    // The caller must not hold owner's mutex.
    std::lock_guard<std::mutex> lock(owner.m_Mutex);
    context->owner = &owner;
    context->dataManager = owner.m_DataManager;
    context->downloadManager = owner.m_DownloadManager;
    context->runQueue = owner.m_RunQueue;
    context->settings = owner.m_ConnectSettings.value_or(LibCMSConnectSettings{});
    context->userAgent = owner.m_UserAgent;
    return std::shared_ptr<LibCMSTask>(new LibCMSTask(std::move(context)));
}

void LibCMSTask::getData(const std::string& endpoint, const nlohmann::json& parameters,
                         cloud::ProgressCallback progress, cloud::SuccessCallback success,
                         Failure failure, int retryCount) {
    LibCMSLogI("getData start. url={}", platform::UrlWithoutQuery(endpoint));
    // The callbacks hold this reference, which keeps the task alive while a request is running or
    // a repeat is waiting.
    auto self = shared_from_this();
    auto onFailure = [self, endpoint, parameters, progress, success, failure, retryCount](
                         const SessionTaskPtr& task, const ClientError& error) {
        if (!self->needsRetry(cloud::ResponseStatusOf(task), error, retryCount)) {
            failure(task, error);
            return;
        }
        LibCMSLogD("Retry! {}", error.description());
        // The repeat is scheduled instead of slept for, so the run queue stays free. EndTask has
        // not run yet, so the task remains the current one and other operations are refused with
        // LIBCMS_ERROR_RUNNING during the wait.
        self->m_Context->runQueue->asyncAfter(
            self->m_Context->settings.retryInterval,
            [self, endpoint, parameters, progress, success, failure, retryCount] {
                LibCMSLogI("Retry getData. retry count={}", retryCount + 1);
                // Goes through the whole start again, including the cancel check, so a cancel made
                // during the wait ends the operation here instead of sending another request.
                self->getData(endpoint, parameters, progress, success, failure, retryCount + 1);
            });
    };
    // Checked and started under the lock, so a cancel either sees the request or stops it.
    if (StartUnlessCanceled([&] {
            return m_Context->dataManager->get(endpoint, parameters, progress, success,
                                               std::move(onFailure));
        })) {
        return;
    }
    LibCMSLogE("Canceled.");
    // The lambda above captured a copy of the callback, so this one is still usable after
    // onFailure was moved. The error is already in the client's domain, and errorWithHttpStatus
    // will pass it on unchanged.
    failure(nullptr, LibCMS::errorWithCode(LIBCMS_ERROR_CANCELED));
}

void LibCMSTask::download(const std::string& url, cloud::ProgressCallback progress,
                          const std::string& destination, DownloadCompletion completion,
                          int retryCount) {
    LibCMSLogI("download start. url={}", platform::UrlWithoutQuery(url));
    auto self = shared_from_this();
    auto onDone = [self, url, progress, destination, completion, retryCount](
                      const SessionTaskPtr& task, const std::optional<std::string>& file,
                      const std::optional<ClientError>& error) {
        // A failure can arrive without a task or a response; the completion then gets an empty
        // response, which downloadFile reads as status 0.
        const std::optional<cloud::HTTPURLResponse> response =
            task ? task->response() : std::nullopt;
        if (!error) {
            completion(response, file, std::nullopt);
            return;
        }
        // An error that will be repeated is kept from the completion, so the caller hears one
        // final outcome, not one call per attempt.
        if (!self->needsRetry(cloud::ResponseStatusOf(task), error, retryCount)) {
            completion(response, std::nullopt, error);
            return;
        }
        LibCMSLogD("Retry! {}", error->description());
        self->m_Context->runQueue->asyncAfter(
            self->m_Context->settings.retryInterval,
            [self, url, progress, destination, completion, retryCount] {
                LibCMSLogI("Retry download. retry count={}", retryCount + 1);
                self->download(url, progress, destination, completion, retryCount + 1);
            });
    };
    if (StartUnlessCanceled([&] {
            cloud::URLRequest request;
            request.url = url;
            // Set on each download request, since initialize gives the header to the data client
            // and not to the download client.
            request.setValue(m_Context->userAgent, "User-Agent");
            SessionTaskPtr task = m_Context->downloadManager->download(request, destination,
                                                                       progress, std::move(onDone));
            task->resume();
            return task;
        })) {
        return;
    }
    LibCMSLogE("Canceled.");
    completion(std::nullopt, std::nullopt, LibCMS::errorWithCode(LIBCMS_ERROR_CANCELED));
}

bool LibCMSTask::needsRetry(long statusCode, const std::optional<ClientError>& error,
                            int retryCount) const {
    LibCMSLogD("needsRetry {}, {}", statusCode, error ? error->description() : "(null)");
    // The first request counts as 0, so a limit of 5 allows five repeats, six requests in total.
    // The status is logged but plays no part; the choice rests on this count and the kind of
    // error.
    if (retryCount >= m_Context->settings.retryCount) return false;
    return cloud::IsTransientTransportError(error);
}

// ---- LibCMS ----

LibCMS& LibCMS::sharedInstance() {
    // The queued blocks and callbacks below capture a bare this, so they rely on the instance
    // outliving them.
    static LibCMS* instance = new LibCMS();  // never destroyed: answers may still arrive at exit
    return *instance;
}

LibCMSConnectSettings LibCMS::getDefaultConnectSetting() {
    LibCMSConnectSettings settings;
    settings.retryCount = 5;
    settings.retryInterval = 1000;
    // In milliseconds: initialize divides it by 1000 before giving it to the transfer clients, so
    // this is five seconds.
    settings.connectionTimeout = 5000;
    settings.logLevel = 1;
    return settings;
}

std::string LibCMS::getOSVersion() {
    const platform::OperatingSystemVersion version = platform::CurrentOsVersion();
    std::string text = "M";
    for (const long part : {version.majorVersion, version.minorVersion, version.patchVersion}) {
        // The text holds just "M" before the first number, so the length test leaves out a leading
        // dot; version 14.5.0 becomes "M14.5.0".
        if (text.size() > 1) text += '.';
        text += std::to_string(part);
    }
    return text;
}

ClientError LibCMS::errorWithCode(long code, const char* description) {
    return cloud::ServiceError(LIBCMS_ERROR_DOMAIN, code, description);
}

ClientError LibCMS::errorWithHttpStatus(long statusCode, const ClientError& error) {
    // Errors such as canceled already carry their final code and must not be overwritten by a
    // status.
    if (error.domain == LIBCMS_ERROR_DOMAIN) return error;
    long code = statusCode;
    // Status 0 stands for no HTTP answer, so the code comes from the transport error instead:
    // connect timeout or general network error.
    if (code == 0) {
        code = cloud::TransportFailureCode(error, LIBCMS_ERROR_CONNECT_TIMEOUT,
                                           LIBCMS_ERROR_NETWORK_ERROR);
    }
    return ClientError{LIBCMS_ERROR_DOMAIN, code, error.userInfo};
}

std::optional<LibCMSConnectSettings> LibCMS::connectSettings() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ConnectSettings;
}

std::string LibCMS::userAgent() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_UserAgent;
}

void LibCMS::setProgressDelegate(LibCMSProgressDelegate* delegate) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ProgressDelegate = delegate;
}

std::optional<cloud::SuccessValue> LibCMS::mainList() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MainList;
}

void LibCMS::resetForTesting() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The sessions are canceled before the references are dropped, because running requests should
    // not go on for a client that has been reset.
    if (m_DataManager) m_DataManager->invalidateSessionCancelingTasks();
    if (m_DownloadManager) m_DownloadManager->invalidateSessionCancelingTasks();
    m_ProgressDelegate = nullptr;
    m_CmsUrl.reset();
    m_AppVersion.clear();
    m_OsVersion.clear();
    m_Region.clear();
    m_Area.clear();
    m_Lang.clear();
    m_Func.clear();
    m_MainList.reset();
    m_CurrentTask.reset();
    m_UserAgent.clear();
    m_ConnectSettings.reset();
    m_DataManager.reset();
    m_DownloadManager.reset();
    m_RunQueue.reset();
}

void LibCMS::Progress(const cloud::Progress& progress, bool logRecord) {
    const int percentage = Percentage(progress);
    if (logRecord) {
        LibCMSLogD("progress: {}/{}", progress.completedUnitCount, progress.totalUnitCount);
    } else {
        LibCMSLogD("percentage: {}, {}", progress.fractionCompleted(), percentage);
    }
    // The pointer is copied under the lock and called after it, so a delegate may call back into
    // the client, for example cancel(), without deadlock. The client does not own the delegate,
    // which has to stay alive while such a call may be running.
    LibCMSProgressDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        delegate = m_ProgressDelegate;
    }
    if (delegate != nullptr) delegate->progress(percentage);
}

std::shared_ptr<LibCMSTask> LibCMS::BeginTask() {
    // Made before the lock is taken, because make locks the same mutex. If another task is
    // current, the new one is simply dropped.
    auto task = LibCMSTask::make(*this);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_CurrentTask) {
            m_CurrentTask = task;
            return task;
        }
    }
    LibCMSLogE("Anothor Task Running.");
    return nullptr;
}

std::shared_ptr<platform::SerialQueue> LibCMS::RunQueue() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_RunQueue;
}

long LibCMS::LogFailure(const char* operation, long statusCode, const ClientError& error) {
    LibCMSLogI("{} failed", operation);
    LibCMSLogE("{} Error: {}", operation, error.description());
    LibCMSLogE("statusCode: {}", statusCode);
    return statusCode;
}

void LibCMS::EndTask(const std::shared_ptr<LibCMSTask>& task) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The comparison keeps a late end of an earlier task from clearing a newer one and so letting
    // two operations overlap.
    if (m_CurrentTask == task) m_CurrentTask.reset();
}

void LibCMS::initialize(const std::optional<std::string>& url, const std::string& userAgent,
                        const std::string& appVersion, const std::string& func,
                        const std::string& region, const std::string& area, const std::string& lang,
                        const std::optional<LibCMSConnectSettings>& connectSettings,
                        ErrorCompletion completion) {
    // Declared outside the locked block so that the old clients are released after the mutex is
    // free again.
    std::shared_ptr<cms_macos::TransferClient> oldData;
    std::shared_ptr<cms_macos::TransferClient> oldDownload;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Stored before the first log line, so that line already finds the new settings.
        m_ConnectSettings = connectSettings ? *connectSettings : getDefaultConnectSetting();
        m_CmsUrl = url;
        m_UserAgent = userAgent;
        m_Region = region;
        m_Area = area;
        m_Lang = lang;
        m_AppVersion = appVersion;
        m_OsVersion = getOSVersion();
        m_Func = func;
    }
    LibCMSLogI("initialize called");
    // Without a URL the queue and clients are left untouched. After a first call of this kind,
    // later operations still answer LIBCMS_ERROR_NOT_INITIALIZED.
    if (!url) {
        LibCMSLogE("Invalid CMS URL.");
        completion(errorWithCode(LIBCMS_ERROR_INVALID_PARAM, "Invalid Server URL"));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_RunQueue = std::make_shared<platform::SerialQueue>("libcms_run_queue");
        oldData = std::move(m_DataManager);
        oldDownload = std::move(m_DownloadManager);
        if (oldData) oldData->invalidateSessionCancelingTasks();
        if (oldDownload) oldDownload->invalidateSessionCancelingTasks();
        // The division comes before the cast, so 5000 gives 5.0 seconds.
        const double timeout = static_cast<double>(m_ConnectSettings->connectionTimeout / 1000);
        m_DataManager = std::make_shared<cms_macos::TransferClient>(timeout);
        m_DownloadManager = std::make_shared<cms_macos::TransferClient>(timeout);
        m_DataManager->setHTTPHeader(m_UserAgent, "User-Agent");
    }
    // Called without the lock, which getMainList takes itself. The completion is handed on, so
    // success is reported once the main list has arrived and been stored.
    getMainList(*url, std::move(completion));
}

nlohmann::json LibCMS::getRedirectQueryParam() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Each inner pair starts with a text, so nlohmann::json builds an object and not an array of
    // arrays.
    return nlohmann::json{{"OSV", m_OsVersion}, {"FNC", m_Func}, {"SFV", m_AppVersion},
                          {"RES", m_Region},    {"ARA", m_Area}, {"LNG", m_Lang}};
}

void LibCMS::getMainList(const std::string& url, ErrorCompletion completion) {
    const std::shared_ptr<platform::SerialQueue> queue = RunQueue();
    if (!queue) {
        completion(errorWithCode(LIBCMS_ERROR_NOT_INITIALIZED));
        return;
    }
    queue->async([this, url, completion] {
        // Whether another operation is running is decided when this block runs, not when the
        // method is called. getData returns once the request is started, so it is the current
        // task, not the serial queue, that keeps operations from overlapping.
        auto task = BeginTask();
        if (!task) {
            completion(errorWithCode(LIBCMS_ERROR_RUNNING));
            return;
        }
        task->getData(
            url, getRedirectQueryParam(),
            [this](const cloud::Progress& progress) { Progress(progress, false); },
            [this, task, completion](const SessionTaskPtr&, const cloud::SuccessValue& value) {
                LibCMSLogI("getMainList success");
                LibCMSLogResponse("Initialize.log", cloud::DescribeValue(value));
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    // Stored before the completion is called, so the completion can ask for a
                    // contents list at once.
                    m_MainList = value;
                }
                // The task ends before the completion runs; otherwise a next operation started
                // from the completion could be refused as still running.
                EndTask(task);
                completion(std::nullopt);
            },
            [this, task, completion](const SessionTaskPtr& sessionTask, const ClientError& error) {
                const long status =
                    LogFailure("getMainList", cloud::ResponseStatusOf(sessionTask), error);
                EndTask(task);
                completion(errorWithHttpStatus(status, error));
            },
            0);
    });
}

std::optional<nlohmann::json> LibCMS::getContentsMainList() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_MainList) return std::nullopt;
    // The answer can be of another kind than JSON. That, a non-object or a missing list gives no
    // value rather than an empty list. The result is a copy, usable after the lock is released.
    const auto* dictionary = std::get_if<nlohmann::json>(&*m_MainList);
    if (dictionary == nullptr || !dictionary->is_object()) return std::nullopt;
    const auto it = dictionary->find("content_list");
    if (it == dictionary->end() || !it->is_array()) return std::nullopt;
    return *it;
}

std::optional<nlohmann::json> LibCMS::getContentsInfo(const std::string& listType) const {
    const std::optional<nlohmann::json> list = getContentsMainList();
    if (!list) return std::nullopt;
    for (const auto& element : *list) {
        if (!element.is_object()) continue;
        const auto it = element.find("list_type");
        if (it != element.end() && it->is_string() &&
            it->get_ref<const std::string&>() == listType) {
            // The first element with the name wins if several share it.
            return element;
        }
    }
    return std::nullopt;
}

nlohmann::json FilterCMSContentsList(const cloud::SuccessValue& value, const std::string& area,
                                     const std::string& lang, const std::string& region) {
    // Starts as an array, so an answer without a usable list still yields an empty "content_list"
    // and not null.
    nlohmann::json kept = nlohmann::json::array();
    const auto* dictionary = std::get_if<nlohmann::json>(&value);
    if (dictionary != nullptr && dictionary->is_object()) {
        const auto it = dictionary->find("content_list");
        if (it != dictionary->end() && it->is_array()) {
            for (const auto& element : *it) {
                if (!element.is_object()) continue;
                // The three filters must pass together. With language "fr", an element with
                // area_id "ALL", lang_id "en,fr" and no res_id is kept for every area and region.
                if (MemberPasses(element, "area_id", area) &&
                    MemberPasses(element, "lang_id", lang) &&
                    MemberPasses(element, "res_id", region)) {
                    kept.push_back(element);
                }
            }
        }
    }
    return nlohmann::json{{"content_list", std::move(kept)}};
}

nlohmann::json LibCMS::filterContentsList(const cloud::SuccessValue& value) const {
    std::string area, lang, region;
    {
        // Area, language and region are copied under one lock so they stem from the same
        // initialize; the filtering then runs without blocking others.
        std::lock_guard<std::mutex> lock(m_Mutex);
        area = m_Area;
        lang = m_Lang;
        region = m_Region;
    }
    return FilterCMSContentsList(value, area, lang, region);
}

void LibCMS::getContentsList(const std::string& listType,
                             const std::optional<LibCMSDate>& lastModified,
                             ListCompletion completion) {
    LibCMSLogI("getContentsList called");
    getContentsDetailList(listType, lastModified, std::move(completion));
}

void LibCMS::getContentsAdditionalList(const std::string& listType,
                                       const std::optional<LibCMSDate>& lastModified,
                                       ListCompletion completion) {
    LibCMSLogI("getContentsAdditionalList called");
    getContentsDetailList(listType, lastModified, std::move(completion));
}

void LibCMS::getContentsDetailList(const std::string& listType,
                                   const std::optional<LibCMSDate>& lastModified,
                                   ListCompletion completion) {
    std::shared_ptr<platform::SerialQueue> queue;
    bool hasMainList = false;
    {
        // The lock covers just these two reads, because getContentsInfo below takes the mutex
        // again.
        std::lock_guard<std::mutex> lock(m_Mutex);
        hasMainList = m_MainList.has_value();
        queue = m_RunQueue;
    }
    if (!hasMainList || !queue) {
        LibCMSLogE("Not Initalized.");
        completion(std::nullopt, std::nullopt, errorWithCode(LIBCMS_ERROR_NOT_INITIALIZED));
        return;
    }
    const std::optional<nlohmann::json> info = getContentsInfo(listType);
    if (!info) {
        LibCMSLogE("Invalid listType. {}.", listType);
        completion(std::nullopt, std::nullopt, errorWithCode(LIBCMS_ERROR_INVALID_PARAM));
        return;
    }
    std::string listUrl;
    if (const auto it = info->find("list_url"); it != info->end() && it->is_string()) {
        listUrl = it->get<std::string>();
    }
    std::optional<LibCMSDate> updateTime;
    if (const auto it = info->find("update_time"); it != info->end() && it->is_string()) {
        updateTime = ParseCMSUpdateTime(it->get<std::string>());
    }
    // Answered from the main list without a request. An equal time counts as not modified: with
    // lastModified 10:00:00, an update time of 10:00:00 stops here and 10:00:01 goes on. Without
    // lastModified, any readable time goes on.
    if (!updateTime || (lastModified && !(*updateTime > *lastModified))) {
        completion(std::nullopt, std::nullopt, errorWithCode(LIBCMS_ERROR_NOT_MODIFIED));
        return;
    }
    const LibCMSDate parsed = *updateTime;
    queue->async([this, listUrl, parsed, completion] {
        auto task = BeginTask();
        if (!task) {
            completion(std::nullopt, std::nullopt, errorWithCode(LIBCMS_ERROR_RUNNING));
            return;
        }
        task->getData(
            listUrl, nlohmann::json(),
            [this](const cloud::Progress& progress) { Progress(progress, true); },
            [this, task, parsed, completion](const SessionTaskPtr&,
                                             const cloud::SuccessValue& value) {
                LibCMSLogResponse("ContentsList.log", cloud::DescribeValue(value));
                nlohmann::json filtered = filterContentsList(value);
                LibCMSLogResponse("FilterContentsList.log", cloud::DescribeValue(filtered));
                EndTask(task);
                // The update time goes back with the list, so the caller can pass it as
                // lastModified next time.
                completion(filtered, parsed, std::nullopt);
            },
            [this, task, completion](const SessionTaskPtr& sessionTask, const ClientError& error) {
                const long status = LogFailure("getContentsDetailList",
                                               cloud::ResponseStatusOf(sessionTask), error);
                EndTask(task);
                completion(std::nullopt, std::nullopt, errorWithHttpStatus(status, error));
            },
            0);
    });
}

void LibCMS::getThumbnail(const std::string& url, const std::string& outputPath,
                          ErrorCompletion completion) {
    LibCMSLogI("getThumbnail called");
    downloadFile(url, outputPath, std::move(completion));
}

void LibCMS::getContent(const std::string& url, const std::string& outputPath,
                        ErrorCompletion completion) {
    LibCMSLogI("getContent called");
    downloadFile(url, outputPath, std::move(completion));
}

void LibCMS::downloadFile(const std::string& url, const std::string& outputPath,
                          ErrorCompletion completion) {
    const std::shared_ptr<platform::SerialQueue> queue = RunQueue();
    if (!queue) {
        completion(errorWithCode(LIBCMS_ERROR_NOT_INITIALIZED));
        return;
    }
    queue->async([this, url, outputPath, completion] {
        auto task = BeginTask();
        if (!task) {
            completion(errorWithCode(LIBCMS_ERROR_RUNNING));
            return;
        }
        struct stat info {};
        // lstat looks at the path itself, so a symbolic link, even a dangling one, is found and
        // the link is removed, not its target. This runs after BeginTask, so a refused call leaves
        // the existing file in place. If the removal fails, the download is still tried.
        if (::lstat(outputPath.c_str(), &info) == 0 && ::unlink(outputPath.c_str()) != 0) {
            LibCMSLogE("Remove File Failed. {}", outputPath);
        }
        task->download(
            url, [this](const cloud::Progress& progress) { Progress(progress, false); }, outputPath,
            [task, completion, this](const std::optional<cloud::HTTPURLResponse>& response,
                                     const std::optional<std::string>& file,
                                     const std::optional<ClientError>& error) {
                // Ends the task ahead of both outcomes, so either completion may start the next
                // operation.
                EndTask(task);
                if (error) {
                    const long status =
                        LogFailure("downloadFile", response ? response->statusCode : 0, *error);
                    completion(errorWithHttpStatus(status, *error));
                    return;
                }
                LibCMSLogI("downloadFile Success. downloaded to: {}", file.value_or(""));
                completion(std::nullopt);
            },
            0);
    });
}

void LibCMS::cancel() {
    LibCMSLogI("cancel called");
    std::shared_ptr<LibCMSTask> task;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        task = m_CurrentTask;
    }
    // Called without the lock, because a callback set off by the cancel reaches EndTask, which
    // needs the mutex. The current task is not cleared here; until its callback does so, new
    // operations are refused as running.
    if (task) task->cancel();
}

}  // namespace pelor::ubodatamanager

// HTTP sessions over libcurl and their answers.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"

namespace pelor::ubodatamanager::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers;
    // Sent as the request body when present.
    std::optional<std::string> body;
    // Downloads: the body lands in this file, whole after a complete 2xx answer or not at all.
    std::optional<std::string> downloadPath;
    // Uploads: the request body is read from this file (in place of body).
    std::optional<std::string> uploadPath;
};

// The HTTP answer: final status and headers after redirects, and the address that gave it.
struct HttpResponse {
    long statusCode = 0;
    HeaderList headers;
    std::string url;
    // A 3xx answer of a session that does not follow redirects: the absolute target of its
    // Location ("" when it named none).
    std::string redirectUrl;
};

// Errors of the transfer platform: "NSURLErrorDomain" with the platform's codes for transport
// failures, "HTTPClientErrorDomain" with the status for a download rejected by its status.
struct HttpError {
    std::string domain;
    long code = 0;
    std::string description;
    // The address that failed, without query and fragment.
    std::string failingUrl;
};

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kHTTPClientErrorDomain = "HTTPClientErrorDomain";

enum URLErrorCode : long {
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorNotConnectedToInternet = -1009,
    kURLErrorFileDoesNotExist = -1100,
    kURLErrorDataLengthExceedsMaximum = -1103,
    kURLErrorAppTransportSecurityRequiresSecureConnection = -1022,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
    kURLErrorCannotWriteToFile = -3003,
};

// The platform code of a libcurl result (osErrno: the system error of a failed connect).
long URLErrorCodeForCurl(int curlCode, long osErrno);

struct HttpProgress {
    long long completed = 0;
    long long total = 0;
};

struct HttpResult {
    std::optional<HttpResponse> response;
    std::string body;                // data requests
    std::optional<HttpError> error;  // none: an HTTP answer arrived (downloads: 2xx, file in place)
};

// The task of one request: started at once, cancellable, holding the response once it has
// arrived.
class HttpTask {
public:
    void cancel();
    // Requests start as soon as they are made; present for the shape of the platform's task.
    void resume() {}
    std::optional<HttpResponse> response() const;
    const std::string& originalUrl() const { return m_Url; }

private:
    friend class HttpSession;
    friend struct HttpSessionCore;
    explicit HttpTask(std::string url) : m_Url(std::move(url)) {}
    void SetResponse(const HttpResponse& response);

    std::string m_Url;
    mutable std::mutex m_Mutex;
    std::optional<HttpResponse> m_Response;
    std::function<void()> m_Cancel;
};

struct HttpSessionCore;

// A libcurl multi handle driven by a thread of its own, one easy handle per request,
// connections reused (at most 4 per host). Every peer is treated as a possible attacker:
// - redirects are followed hop by hop, at most kMaxRedirects; from an https address only to
//   https; a hop to another origin (scheme, host or port) carries none of the request's headers
//   but User-Agent, Accept and Content-Type;
// - an answer may hold at most InMemoryAnswerBound() bytes after decoding, a download at most
//   DownloadAnswerBound() (a larger declared Content-Length is refused before the body);
// - fewer than 1,024 bytes a second over the time-out end the transfer as timed out, and an
//   answer held in memory may take at most ten times the time-out in all.
// Those failures carry no response, so callers see them as transport failures. Progress and
// completion callbacks never run on the driving thread: they are queued on the delivery queue,
// progress before completion, and every request gets exactly one completion.
class HttpSession {
public:
    struct Options {
        std::string label;
        // Seconds of connect time and of the stall window; <= 0 means the default.
        double timeoutSeconds = 0;
        // Refuses addresses that are not https unless their host is the loopback.
        bool httpsOnly = false;
        // False: a 3xx answer is the final answer, its target in redirectUrl.
        bool followRedirects = true;
    };
    using ProgressCallback = std::function<void(const HttpProgress&)>;
    using CompletionCallback = std::function<void(const std::shared_ptr<HttpTask>&, HttpResult)>;

    HttpSession(Options options, std::shared_ptr<SerialQueue> delivery);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    std::shared_ptr<HttpTask> start(HttpRequest request, ProgressCallback progress,
                                    CompletionCallback completion);
    // Completes every outstanding request as cancelled; later requests fail the same way.
    void invalidateAndCancel();

    // The time-out that "no time-out" and time-outs <= 0 mean (60 s; tests lower it).
    static void SetDefaultTimeoutForTesting(double seconds);
    static double DefaultTimeout();

    static constexpr int kMaxRedirects = 5;
    static constexpr long long kDefaultInMemoryAnswerBound = 64LL << 20;
    static constexpr long long kDefaultDownloadAnswerBound = 4LL << 30;
    // The size bounds of answers after decoding, for every session of the process; a value
    // <= 0 restores its default. Read when a request starts.
    static void SetAnswerSizeBounds(long long inMemoryBytes, long long downloadBytes);
    static long long InMemoryAnswerBound();
    static long long DownloadAnswerBound();

private:
    std::shared_ptr<HttpSessionCore> m_Core;
};

}  // namespace pelor::ubodatamanager::platform

// HTTP sessions over libcurl: requests, redirects, answers and URL error codes.
#include "platform/HttpSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <list>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/CurlSetup.h"
#include "platform/FileSync.h"

namespace pelor::ubodatamanager::platform {

namespace {

// These three settings are shared by every session in the process. Prepare reads them on a
// session's driving thread while another thread may be setting them, so they are atomic. A
// transfer already prepared keeps the values it started with.
std::atomic<double> g_DefaultTimeout{60.0};
std::atomic<long long> g_InMemoryBound{HttpSession::kDefaultInMemoryAnswerBound};
std::atomic<long long> g_DownloadBound{HttpSession::kDefaultDownloadAnswerBound};

// The headers of ours that may go to another origin on a redirect.
bool TravelsAcrossOrigins(const std::string& name) {
    // Header names are compared without regard to case, so "user-agent" passes as well. A name
    // outside these three, such as Authorization or Cookie, gives false, and FollowRedirect then
    // removes that header.
    return strcasecmp(name.c_str(), "User-Agent") == 0 || strcasecmp(name.c_str(), "Accept") == 0 ||
           strcasecmp(name.c_str(), "Content-Type") == 0;
}

// Failures of the peer's own making: the answer that came with them is not handed on, so the
// callers see a transport failure (time-out or network error) and never a status.
bool DropsTheResponse(long code) {
    return code == kURLErrorTimedOut || code == kURLErrorDataLengthExceedsMaximum ||
           code == kURLErrorHTTPTooManyRedirects || code == kURLErrorUnsupportedURL ||
           code == kURLErrorBadURL || code == kURLErrorAppTransportSecurityRequiresSecureConnection;
}

// Turns each CR and LF into a space, because a line break inside a name or value would end the
// header early and begin another one. "a\r\nb" becomes "a", two spaces, "b", so the length stays
// the same.
std::string Clean(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// The returned texts are string literals, so the pointer stays valid without an owner.
// kURLErrorUnknown has no case of its own and takes the default text, as does a code missing from
// the list.
const char* DescriptionFor(long code) {
    switch (code) {
        case kURLErrorCancelled:
            return "cancelled";
        case kURLErrorBadURL:
            return "bad URL";
        case kURLErrorTimedOut:
            return "The request timed out.";
        case kURLErrorUnsupportedURL:
            return "unsupported URL";
        case kURLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case kURLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case kURLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case kURLErrorHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case kURLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case kURLErrorAppTransportSecurityRequiresSecureConnection:
            return "A secure connection is required for this address.";
        case kURLErrorSecureConnectionFailed:
            return "An SSL error has occurred.";
        case kURLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        case kURLErrorCannotWriteToFile:
            return "The file could not be written.";
        case kURLErrorFileDoesNotExist:
            return "The file to send could not be read.";
        case kURLErrorDataLengthExceedsMaximum:
            return "The answer exceeds the size allowed.";
        default:
            return "An unknown error occurred.";
    }
}

HttpError MakeURLError(long code, const std::string& url) {
    return HttpError{kURLErrorDomain, code, DescriptionFor(code), UrlWithoutQuery(url)};
}

}  // namespace

// Takes a plain int so that the header can declare it without including curl.h. Several libcurl
// results fold into one code: an empty reply, a failed send or receive and a body cut short all
// become kURLErrorNetworkConnectionLost.
long URLErrorCodeForCurl(int curlCode, long osErrno) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_OPERATION_TIMEDOUT:
            return kURLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // A refused connection and an unreachable network both arrive as
            // CURLE_COULDNT_CONNECT, and the system error tells them apart. ENETUNREACH means
            // there is no route at all, so it reads as being offline; ECONNREFUSED, for example,
            // gives kURLErrorCannotConnectToHost.
            return osErrno == ENETUNREACH ? kURLErrorNotConnectedToInternet
                                          : kURLErrorCannotConnectToHost;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return kURLErrorNetworkConnectionLost;
        case CURLE_ABORTED_BY_CALLBACK:
            return kURLErrorCancelled;
        case CURLE_URL_MALFORMAT:
            return kURLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kURLErrorUnsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS:
            return kURLErrorHTTPTooManyRedirects;
        case CURLE_SSL_CONNECT_ERROR:
            return kURLErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
            return kURLErrorServerCertificateUntrusted;
        case CURLE_WRITE_ERROR:
            return kURLErrorCannotWriteToFile;
        case CURLE_FILESIZE_EXCEEDED:
            return kURLErrorDataLengthExceedsMaximum;
        default:
            return kURLErrorUnknown;
    }
}

// Copies the callback under the lock and runs it after the lock is released. The callback takes
// the core's mutex, while start and invalidateAndCancel take the core's mutex first and the task's
// second; calling it with m_Mutex held would reverse that order and could deadlock. Once Deliver
// has cleared m_Cancel, this does nothing.
void HttpTask::cancel() {
    std::function<void()> cancel;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        cancel = m_Cancel;
    }
    if (cancel) cancel();
}

// Returns a copy made under the lock, because the driving thread may store the response while
// another thread asks for it. Empty until Deliver has stored one, and it stays empty for failures
// that carry no response.
std::optional<HttpResponse> HttpTask::response() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Response;
}

void HttpTask::SetResponse(const HttpResponse& response) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Response = response;
}

// One request in the multi handle; touched only by the driving thread once added.
struct Transfer {
    std::shared_ptr<HttpTask> task;
    std::shared_ptr<SerialQueue> delivery;
    // Must stay unchanged while the handle is in use: libcurl reads the body straight from this
    // string instead of copying it.
    HttpRequest request;
    HttpSession::ProgressCallback progress;
    HttpSession::CompletionCallback completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    std::string body;
    // Set only once the partial file exists and cleared once it has been renamed, so a non-empty
    // path means there is a file for DropTemporaryFile to remove.
    std::string tempPath;
    int fd = -1;
    int uploadFd = -1;
    // Starts at -1 so that a first report of 0 of 0 differs from it and is passed on.
    HttpProgress lastProgress{-1, -1};
    // Bytes of this hop's body after decoding, and the most it may hold.
    long long received = 0;
    long long bound = 0;
    // Redirects followed so far.
    int redirects = 0;
    // Set when the transfer is stopped for a reason of ours: the error it ends with.
    long failure = 0;

    // The easy handle goes first because it still refers to the header list, the body and this
    // object. Freeing the list before the handle would leave the handle with a dangling pointer.
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        DropTemporaryFile();
        if (uploadFd >= 0) ::close(uploadFd);
    }

    // Feeds libcurl from the upload file, one read per call. A result of 0 tells libcurl that the
    // body has ended.
    static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        for (;;) {
            const ssize_t n = ::read(transfer->uploadFd, buffer, size * count);
            if (n < 0 && errno == EINTR) continue;
            // A failed read must not be cast: -1 as a size_t would look like a huge byte count.
            // The abort value stops the transfer instead.
            return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
        }
    }

    // Can be called repeatedly, since it resets both the descriptor and the path. Deliver calls it
    // before queuing the completion, and the destructor calls it again as a fallback for a
    // transfer that ends any other way.
    void DropTemporaryFile() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!tempPath.empty()) ::unlink(tempPath.c_str());
        tempPath.clear();
    }

    void ReportProgress(HttpProgress now) {
        if (!progress) return;
        // libcurl reports a total of 0 while the length is unknown. Raising it to the completed
        // count keeps completed <= total: 500 of 0 is reported as 500 of 500.
        now.total = std::max(now.total, now.completed);
        // libcurl calls the progress function often, even when nothing has moved, so a repeat of
        // the last report is dropped here and does not fill the delivery queue.
        if (now.completed == lastProgress.completed && now.total == lastProgress.total) return;
        lastProgress = now;
        // The queued task holds its own copy of the callback, because this transfer may already be
        // destroyed when the task runs.
        auto callback = progress;
        delivery->async([callback, now] { callback(now); });
    }

    // Called once per header line, with bytes that are not null-terminated. "Accept-Ranges:
    // bytes\r\n" is stored as "Accept-Ranges" and "bytes". The full length is returned even for
    // lines that are skipped, since any other count makes libcurl fail the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t length = size * count;
        std::string line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // A status line begins a new header block, for instance the real answer after an interim
        // 100. Clearing here keeps just the headers of the latest block.
        if (line.rfind("HTTP/", 0) == 0) {
            transfer->response.headers.clear();
        } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            const size_t first = value.find_first_not_of(" \t");
            // A value made up of blanks alone has no first character to cut at, so it becomes
            // empty; substr with npos would throw.
            value = first == std::string::npos ? "" : value.substr(first);
            transfer->response.headers.emplace_back(line.substr(0, colon), value);
        }
        return length;
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t length = size * count;
        // Counted after decoding, so a small compressed answer cannot grow without limit.
        transfer->received += static_cast<long long>(length);
        // A body of exactly the bound passes and one byte more stops the transfer. Returning 0
        // makes libcurl report a plain write error, so the real reason is kept in failure, which
        // Outcome looks at first.
        if (transfer->received > transfer->bound) {
            transfer->failure = kURLErrorDataLengthExceedsMaximum;
            return 0;
        }
        if (!transfer->request.downloadPath) {
            transfer->body.append(data, length);
            return length;
        }
        long status = 0;
        // The status line comes before the body, so the status is already known here. It decides
        // whether these bytes belong in the partial file: the page sent with a 404 or a redirect
        // must not end up there.
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return length;  // a rejected answer keeps no body
        size_t written = 0;
        // write may accept fewer bytes than it was given, so the loop carries on from where it
        // stopped. An interrupted call is repeated; any other failure returns 0 and ends the
        // transfer with a write error.
        while (written < length) {
            const ssize_t n = ::write(transfer->fd, data + written, length - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            written += static_cast<size_t>(n);
        }
        return length;
    }

    // Adds both directions into one figure, so an upload of 200 bytes answered by 50 ends at 250.
    // Returning 0 lets the transfer go on; another value would abort it.
    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow) {
        auto* transfer = static_cast<Transfer*>(user);
        transfer->ReportProgress(
            {static_cast<long long>(dlnow + ulnow), static_cast<long long>(dltotal + ultotal)});
        return 0;
    }
};

// State shared by the session object and its driving thread. The mutex guards adds, cancels and
// invalidated, through which other threads hand over work. Once the thread runs, the multi handle
// is worked by that thread alone, except for curl_multi_wakeup, which libcurl allows from any
// thread. Where both locks are needed, this mutex is taken before a task's.
struct HttpSessionCore {
    HttpSession::Options options;
    std::shared_ptr<SerialQueue> delivery;
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> adds;
    std::vector<const HttpTask*> cancels;
    // Goes from false to true once and stays there. start and Drive both read it under the mutex.
    bool invalidated = false;
    CURLM* multi = nullptr;
    std::thread driver;
    std::list<std::unique_ptr<Transfer>> active;  // driving thread only

    ~HttpSessionCore() {
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    // Makes the current curl_multi_poll return at once, or the next one if none is waiting, so a
    // wake sent between two polls is not lost. Without it a new request or a cancel could wait out
    // the whole poll.
    void Wake() {
        if (multi != nullptr) curl_multi_wakeup(multi);
    }

    // The single way a request ends. It stores the response, disarms cancel, releases the handle
    // and the partial file, and then queues the completion. It takes the transfer by value, so a
    // request cannot be completed twice. Other threads call it too, from start and
    // invalidateAndCancel, but with transfers that have no easy handle yet.
    void Deliver(std::unique_ptr<Transfer> transfer, HttpResult result) {
        // Stored before the completion is queued, so that response() already has the answer when
        // the callback asks for it.
        if (result.response) transfer->task->SetResponse(*result.response);
        {
            std::lock_guard<std::mutex> lock(transfer->task->m_Mutex);
            transfer->task->m_Cancel = nullptr;
        }
        if (transfer->easy != nullptr && multi != nullptr) {
            // An easy handle has to leave the multi handle before it is cleaned up. Removing one
            // that was not added, after a failed Prepare, or that FollowRedirect already took out,
            // does no harm.
            curl_multi_remove_handle(multi, transfer->easy);
        }
        transfer->DropTemporaryFile();
        auto task = transfer->task;
        auto completion = std::move(transfer->completion);
        // The queued lambda is not mutable, so its captures are const inside it. Holding the
        // result through a shared pointer still lets it be moved into the completion, which avoids
        // copying a large body.
        auto held = std::make_shared<HttpResult>(std::move(result));
        transfer.reset();  // the easy handle goes before the callback may run
        // The completion moves into the delivery task: a copy left on this thread could hold the
        // last reference to the client, whose session would then be destroyed here.
        delivery->async([task, completion = std::move(completion), held] {
            completion(task, std::move(*held));
        });
    }

    // Ends a request without an answer: the result has an error and no response. It uses the
    // request's address, so it also works for a transfer whose handle does not exist.
    void Fail(std::unique_ptr<Transfer> transfer, long code) {
        HttpResult result;
        result.error = MakeURLError(code, transfer->request.url);
        Deliver(std::move(transfer), std::move(result));
    }

    // The request's headers as the handle's header list; false when out of memory.
    static bool SetHeaderList(Transfer& t) {
        curl_slist* list = nullptr;
        for (const auto& [name, value] : t.request.headers) {
            // libcurl reads "Name:" with nothing after it as an order to leave that header out.
            // The form "Name;" sends the header with an empty value, so X-Flag without a value is
            // passed as "X-Flag;".
            const std::string line =
                value.empty() ? Clean(name) + ";" : Clean(name) + ": " + Clean(value);
            // A failed append returns null and leaves the old list untouched, so that list is kept
            // in its own variable and freed here.
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (grown == nullptr) {
                curl_slist_free_all(list);
                return false;
            }
            list = grown;
        }
        // The new list is installed before the old one is freed, so the handle does not point at
        // freed memory at any moment. With no headers the list is null, which clears the option.
        curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, list);
        curl_slist_free_all(t.headerList);
        t.headerList = list;
        return true;
    }

    enum class Hop { Final, Followed, Refused };

    // After a complete answer: a 301, 302, 303, 307 or 308 with a target, in a session that
    // follows redirects, sends the transfer on to the target (Followed) or ends it (Refused,
    // with t.failure set); any other answer is the final one.
    Hop FollowRedirect(Transfer& t) {
        if (!options.followRedirects) return Hop::Final;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
            return Hop::Final;
        }
        char* location = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
        // Without a Location header there is nowhere to go, so a 302 that names no target is
        // handed to the caller as the final answer.
        if (location == nullptr) return Hop::Final;
        // The text belongs to the easy handle and may change when the handle is used again, so it
        // is copied first.
        const std::string target = location;
        char* effective = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
        const UrlParts from = ParseUrl(effective != nullptr ? effective : t.request.url);
        const UrlParts to = ParseUrl(target);
        // Counts before comparing: with kMaxRedirects at 5, the fifth redirect is followed and the
        // sixth makes the count 6 and is refused.
        if (++t.redirects > HttpSession::kMaxRedirects) {
            t.failure = kURLErrorHTTPTooManyRedirects;
        } else if (!to.valid || to.host.empty()) {
            t.failure = kURLErrorBadURL;
        } else if (to.scheme != "http" && to.scheme != "https") {
            t.failure = kURLErrorUnsupportedURL;
        } else if (to.scheme != "https" && (from.scheme == "https" || options.httpsOnly)) {
            // What came over TLS never continues in clear.
            t.failure = kURLErrorAppTransportSecurityRequiresSecureConnection;
        }
        if (t.failure != 0) return Hop::Refused;

        // A finished handle does not start again while it is still in the multi handle. It is
        // taken out here, changed, and put back at the end, which starts the next hop.
        curl_multi_remove_handle(multi, t.easy);
        if (!SameOrigin(from, to)) {
            auto& headers = t.request.headers;
            // The headers are removed from the request itself, so they stay gone on later hops. In
            // a chain from one origin to a second and back, Authorization is not sent again on the
            // return.
            headers.erase(
                std::remove_if(headers.begin(), headers.end(),
                               [](const auto& h) { return !TravelsAcrossOrigins(h.first); }),
                headers.end());
            if (!SetHeaderList(t)) {
                t.failure = kURLErrorUnknown;
                return Hop::Refused;
            }
        }
        // A 303 asks for a GET of the target, and so do 301 and 302 after a POST; 307 and 308
        // repeat the request as it was.
        const std::string& method = t.request.method;
        // Worked cases: a POST answered by 302 becomes a GET, a PUT answered by 302 stays a PUT,
        // and a PUT answered by 303 becomes a GET. This is decided before the method is
        // overwritten, since method refers to that same string.
        const bool toGet = (status == 303 && method != "GET" && method != "HEAD") ||
                           ((status == 301 || status == 302) && method == "POST");
        if (toGet) {
            t.request.method = "GET";
            t.request.body.reset();
            t.request.uploadPath.reset();
            if (t.uploadFd >= 0) ::close(t.uploadFd);
            t.uploadFd = -1;
            curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, nullptr);
            // Must come after the POSTFIELDS call, because setting that option switches the handle
            // to POST even when the pointer is null. Clearing CUSTOMREQUEST matters too: its text
            // would otherwise replace GET on the wire.
            curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
        } else if (t.uploadFd >= 0 && ::lseek(t.uploadFd, 0, SEEK_SET) != 0) {
            t.failure = kURLErrorFileDoesNotExist;
            return Hop::Refused;
        }
        t.request.url = target;
        curl_easy_setopt(t.easy, CURLOPT_URL, t.request.url.c_str());
        // The redirect's own body and headers are not part of the final answer. The byte count
        // restarts too, so each hop is measured against the full bound.
        t.body.clear();
        t.received = 0;
        t.response.headers.clear();
        curl_multi_add_handle(multi, t.easy);
        return Hop::Followed;
    }

    // Prepares the easy handle; a failure code when the request cannot be made.
    long Prepare(Transfer& t) {
        t.easy = curl_easy_init();
        if (t.easy == nullptr) return kURLErrorUnknown;
        CurlCommonOptions common;
        const double timeout =
            options.timeoutSeconds > 0 ? options.timeoutSeconds : HttpSession::DefaultTimeout();
        // Capped before the cast, so that a huge value cannot overflow long, and rounded up to
        // whole seconds: 0.2 becomes 1 and 2.5 becomes 3.
        common.timeoutSeconds = static_cast<long>(
            std::ceil(std::min(timeout, static_cast<double>(kCurlLongestTimeoutSeconds))));
        const bool inMemory = !t.request.downloadPath;
        // A download or an upload may rightly take long as long as data flows; an answer held
        // in memory has a bound on its whole time too.
        if (inMemory && !t.request.uploadPath) {
            // With the default of 60 seconds this allows 600 seconds in all, unless the longest
            // permitted time-out is lower.
            common.totalTimeoutSeconds =
                std::min(common.timeoutSeconds * 10, kCurlLongestTimeoutSeconds);
        }
        t.bound =
            inMemory ? HttpSession::InMemoryAnswerBound() : HttpSession::DownloadAnswerBound();
        common.maxBodyBytes = t.bound;
        // Applied before the settings below, so where both set the same option the later,
        // request-specific value holds.
        if (!ApplyCurlCommonOptions(t.easy, common)) return kURLErrorUnknown;
        curl_easy_setopt(t.easy, CURLOPT_URL, t.request.url.c_str());
        // libcurl keeps this address, here and in the callback options below. It stays valid while
        // the transfer moves between lists, because those moves pass on the unique_ptr and leave
        // the object in place.
        curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
        curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
        if (t.progress) {
            // libcurl does not call a progress function unless NOPROGRESS is switched off, so both
            // settings are needed.
            curl_easy_setopt(t.easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(t.easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
            curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, &t);
        }
        curl_easy_setopt(t.easy, CURLOPT_ACCEPT_ENCODING, "");
        if (t.request.method == "GET") {
            curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(t.easy, CURLOPT_CUSTOMREQUEST, t.request.method.c_str());
        }
        if (t.request.body) {
            // The explicit size lets the body contain zero bytes; without it libcurl would measure
            // the body with strlen.
            curl_easy_setopt(t.easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t.request.body->size()));
            curl_easy_setopt(t.easy, CURLOPT_POSTFIELDS, t.request.body->data());
        }
        if (!SetHeaderList(t)) return kURLErrorUnknown;
        if (t.request.uploadPath) {
            t.uploadFd = ::open(t.request.uploadPath->c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            // The size found here is declared as the body length, which makes sense for a regular
            // file. A folder or a pipe is refused, and the destructor closes the descriptor.
            if (t.uploadFd < 0 || ::fstat(t.uploadFd, &info) != 0 || !S_ISREG(info.st_mode)) {
                return kURLErrorFileDoesNotExist;
            }
            // Upload mode makes libcurl send a PUT by default; the CUSTOMREQUEST text set above
            // still names the method, for example POST.
            curl_easy_setopt(t.easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(t.easy, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(info.st_size));
            curl_easy_setopt(t.easy, CURLOPT_READFUNCTION, &Transfer::OnRead);
            curl_easy_setopt(t.easy, CURLOPT_READDATA, &t);
        }
        if (t.request.downloadPath) {
            // The body goes to a new private file beside the destination and is renamed over
            // it only when complete, so a destination never holds part of an answer.
            const std::filesystem::path destination(*t.request.downloadPath);
            std::error_code ec;
            if (destination.has_parent_path()) {
                // The error code is not examined, since a folder that could not be made shows up
                // as a failed mkstemp just below.
                std::filesystem::create_directories(destination.parent_path(), ec);
            }
            // mkstemp writes the name it chose into this buffer, so it needs a modifiable string,
            // which afterwards holds the real path.
            std::string pattern = PartialDownloadTemplate(*t.request.downloadPath);
            t.fd = ::mkstemp(pattern.data());  // O_CREAT | O_EXCL, mode 0600
            if (t.fd < 0) return kURLErrorCannotWriteToFile;
            t.tempPath = pattern;
            // Larger reads mean fewer writes for big files.
            curl_easy_setopt(t.easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        }
        return 0;
    }

    // Turns a finished transfer into the caller's result, testing in order: a reason of our own, a
    // libcurl error, then the HTTP status. Only a 2xx download goes on to the file steps. Early
    // returns leave the partial file to Deliver, which removes it.
    HttpResult Outcome(Transfer& t, CURLcode code) {
        HttpResult result;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
        const std::string effectiveUrl = effective != nullptr ? effective : t.request.url;
        // Comes before the libcurl code because that code can mislead: an oversized answer ends as
        // a write error, and a refused redirect arrives here with CURLE_OK.
        if (t.failure != 0) {
            result.error = MakeURLError(t.failure, effectiveUrl);
            return result;
        }
        if (code != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osErrno);
            const long urlCode = URLErrorCodeForCurl(code, osErrno);
            result.error = MakeURLError(urlCode, effectiveUrl);
            // A status above 0 means an answer had begun before the failure. A connection lost in
            // the middle of a 200 body gives both the error and that response; a time-out at the
            // same point gives the error alone.
            if (status > 0 && !DropsTheResponse(urlCode)) {
                t.response.statusCode = status;
                t.response.url = effectiveUrl;
                result.response = t.response;
            }
            return result;
        }
        t.response.statusCode = status;
        t.response.url = effectiveUrl;
        if (!options.followRedirects && status >= 300 && status <= 399) {
            char* target = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &target);
            if (target != nullptr) t.response.redirectUrl = target;
        }
        result.response = t.response;
        if (t.progress) {
            // The last report of a complete answer stands at its total.
            curl_off_t received = 0;
            curl_easy_getinfo(t.easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
            // Takes the largest figure known, so the last report does not step back. After 300 of
            // 1000 with 1000 bytes received it sends 1000 of 1000. It is queued here, before
            // Deliver queues the completion, which keeps progress ahead of it.
            const long long done = std::max<long long>(
                {t.lastProgress.completed, t.lastProgress.total, static_cast<long long>(received)});
            t.ReportProgress({done, done});
        }
        if (!t.request.downloadPath) {
            result.body = std::move(t.body);
            return result;
        }
        if (status < 200 || status > 299) {
            // A rejected download carries both the response and this error, so the caller can
            // still read the status and headers.
            result.error =
                HttpError{kHTTPClientErrorDomain, status,
                          "Response status code was unacceptable: " + std::to_string(status) + ".",
                          UrlWithoutQuery(effectiveUrl)};
            return result;
        }
        // On disk before anything is told of it: flushed, renamed, its folder flushed.
        const bool flushed = FileSync().SyncFile(t.fd, t.tempPath) == 0;
        const bool closed = ::close(t.fd) == 0;
        // Marked closed whether or not close succeeded. Otherwise DropTemporaryFile would close
        // the same number again, and by then another thread might have been given it for a
        // different file.
        t.fd = -1;
        // The tests run left to right, so a file that failed to flush or close is not renamed.
        // tempPath is still set in that case, and Deliver removes the partial file.
        if (!flushed || !closed || FileSync().Rename(t.tempPath, *t.request.downloadPath) != 0) {
            result.error = MakeURLError(kURLErrorCannotWriteToFile, effectiveUrl);
            return result;
        }
        // The partial name no longer exists after the rename, so it is forgotten and not unlinked
        // later.
        t.tempPath.clear();
        if (SyncFoldersUpTo(*t.request.downloadPath, "") != 0) {
            result.error = MakeURLError(kURLErrorCannotWriteToFile, effectiveUrl);
            return result;
        }
        return result;
    }

    // The driving thread's loop: take new work, prepare it, apply cancels, let libcurl run, finish
    // what is done, then wait. It returns once the session is invalidated, after every active
    // transfer has been failed as cancelled.
    void Drive() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            std::vector<const HttpTask*> cancelled;
            bool stop = false;
            {
                // Both lists are taken under one lock. A task's cancel is queued after its add, so
                // it arrives in the same round or a later one. The lock is released before any
                // libcurl work, so start and cancel do not wait for the network.
                std::lock_guard<std::mutex> lock(mutex);
                added.swap(adds);
                cancelled.swap(cancels);
                stop = invalidated;
            }
            for (auto& transfer : added) {
                if (const long failure = Prepare(*transfer); failure != 0) {
                    Fail(std::move(transfer), failure);
                    continue;
                }
                curl_multi_add_handle(multi, transfer->easy);
                active.push_back(std::move(transfer));
            }
            // Runs after the new requests have joined the active list, so one that was started and
            // cancelled within the same round is found. A cancel for a request that has already
            // ended matches nothing and is dropped.
            for (auto it = active.begin(); it != active.end();) {
                const bool hit = stop || std::find(cancelled.begin(), cancelled.end(),
                                                   (*it)->task.get()) != cancelled.end();
                if (!hit) {
                    ++it;
                    continue;
                }
                std::unique_ptr<Transfer> transfer = std::move(*it);
                it = active.erase(it);
                Fail(std::move(transfer), kURLErrorCancelled);
            }
            // Nothing can be left behind in adds: start checks invalidated under the same mutex
            // and refuses from then on.
            if (stop) return;
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                // Copied now because the message does not survive curl_multi_remove_handle, which
                // both FollowRedirect and Deliver call.
                const CURLcode code = message->data.result;
                for (auto it = active.begin(); it != active.end(); ++it) {
                    if (it->get() != raw) continue;
                    // A followed redirect keeps its place in the active list and will report
                    // completion again. A refused one falls through, and Outcome reads its
                    // failure.
                    if (code == CURLE_OK && FollowRedirect(**it) == Hop::Followed) break;
                    std::unique_ptr<Transfer> transfer = std::move(*it);
                    active.erase(it);
                    HttpResult result = Outcome(*transfer, code);
                    Deliver(std::move(transfer), std::move(result));
                    // The iterator is invalid after the erase, so the search has to stop here.
                    break;
                }
            }
            // Sleeps until a socket is ready, Wake is called or one second has passed, whichever
            // comes first.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

// Everything the driving thread reads is set before the thread is started, so Drive needs no lock
// for the options, the queue or the multi handle.
HttpSession::HttpSession(Options options, std::shared_ptr<SerialQueue> delivery)
    : m_Core(std::make_shared<HttpSessionCore>()) {
    EnsureCurlGlobalInit();
    m_Core->options = std::move(options);
    m_Core->delivery = std::move(delivery);
    m_Core->multi = curl_multi_init();
    curl_multi_setopt(m_Core->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
    // The driving thread shares the core, so a session released on that very thread (from a
    // callback's last reference) can let the thread finish on its own.
    m_Core->driver = std::thread([core = m_Core] { core->Drive(); });
    // Linux limits a thread name to 15 characters plus the terminator and rejects a longer one
    // outright, so a label of 20 characters is cut to its first 15.
    pthread_setname_np(m_Core->driver.native_handle(), m_Core->options.label.substr(0, 15).c_str());
}

HttpSession::~HttpSession() {
    // Has to come first: it is what makes Drive return, and without it the join below would wait
    // forever.
    invalidateAndCancel();
    // The driving thread runs none of the callers' code, so joining it never waits on them; a
    // thread cannot join itself, so on the driving thread it is left to end by itself.
    if (m_Core->driver.joinable()) {
        if (m_Core->driver.get_id() == std::this_thread::get_id()) {
            // The thread's lambda holds its own reference to the core, so the core outlives this
            // session until Drive has returned.
            m_Core->driver.detach();
        } else {
            m_Core->driver.join();
        }
    }
}

// Checks the address, then either hands the request to the driving thread or fails it through the
// delivery queue. The caller gets a task in both cases and learns of a refusal through the
// completion, not from the return value.
std::shared_ptr<HttpTask> HttpSession::start(HttpRequest request, ProgressCallback progress,
                                             CompletionCallback completion) {
    auto transfer = std::make_unique<Transfer>();
    // The constructor is private and open to friends, which std::make_shared is not, so the task
    // is created with new.
    transfer->task = std::shared_ptr<HttpTask>(new HttpTask(request.url));
    transfer->delivery = m_Core->delivery;
    transfer->progress = std::move(progress);
    transfer->completion = std::move(completion);
    std::shared_ptr<HttpTask> task = transfer->task;

    const UrlParts parts = ParseUrl(request.url);
    long refused = 0;
    if (!parts.valid || parts.host.empty()) {
        refused = parts.valid && parts.scheme != "http" && parts.scheme != "https"
                      ? kURLErrorUnsupportedURL
                      : kURLErrorBadURL;
    } else if (parts.scheme != "http" && parts.scheme != "https") {
        refused = kURLErrorUnsupportedURL;
    } else if (m_Core->options.httpsOnly && parts.scheme != "https" &&
               !IsLoopbackHost(parts.host)) {
        refused = kURLErrorAppTransportSecurityRequiresSecureConnection;
    }
    transfer->request = std::move(request);

    // Held from the check of invalidated until the request is in adds. invalidateAndCancel takes
    // the same lock, so a request is either refused here or found in adds or by the driving
    // thread, and none goes unanswered.
    std::lock_guard<std::mutex> lock(m_Core->mutex);
    if (m_Core->invalidated) refused = kURLErrorCancelled;
    if (refused != 0) {
        // Refused before a handle exists: answered on the delivery queue like any other.
        m_Core->Fail(std::move(transfer), refused);
        return task;
    }
    {
        // A strong reference would form a ring: the core owns the transfer, the transfer the task,
        // and the task this callback. With a weak one, cancelling after the session is gone does
        // nothing.
        std::weak_ptr<HttpSessionCore> weak = m_Core;
        // Serves as an identity to compare with in Drive and is not dereferenced. A shared pointer
        // here would make the task own itself through m_Cancel.
        const HttpTask* key = task.get();
        std::lock_guard<std::mutex> taskLock(task->m_Mutex);
        task->m_Cancel = [weak, key] {
            if (auto core = weak.lock()) {
                std::lock_guard<std::mutex> coreLock(core->mutex);
                core->cancels.push_back(key);
                core->Wake();
            }
        };
    }
    m_Core->adds.push_back(std::move(transfer));
    m_Core->Wake();
    return task;
}

// May be called more than once; later calls find adds empty. Active transfers are left to the
// driving thread, because only it may touch their handles, so their completions may be queued
// after this returns.
void HttpSession::invalidateAndCancel() {
    std::lock_guard<std::mutex> lock(m_Core->mutex);
    m_Core->invalidated = true;
    // Requests not yet handed to the driving thread are answered here.
    for (auto& transfer : m_Core->adds) m_Core->Fail(std::move(transfer), kURLErrorCancelled);
    m_Core->adds.clear();
    m_Core->Wake();
}

void HttpSession::SetDefaultTimeoutForTesting(double seconds) {
    g_DefaultTimeout = seconds > 0 ? seconds : 60.0;
}

double HttpSession::DefaultTimeout() {
    return g_DefaultTimeout.load();
}

// Each bound is handled separately, so passing 0 and 1000 restores the in-memory default and sets
// the download bound to 1000 bytes.
void HttpSession::SetAnswerSizeBounds(long long inMemoryBytes, long long downloadBytes) {
    g_InMemoryBound = inMemoryBytes > 0 ? inMemoryBytes : kDefaultInMemoryAnswerBound;
    g_DownloadBound = downloadBytes > 0 ? downloadBytes : kDefaultDownloadAnswerBound;
}

long long HttpSession::InMemoryAnswerBound() {
    return g_InMemoryBound.load();
}

long long HttpSession::DownloadAnswerBound() {
    return g_DownloadBound.load();
}

}  // namespace pelor::ubodatamanager::platform

// One exchange with the account service: a prepared request sent and waited on.
#include "cloud/ZCSTKPExchange.h"

#include <iconv.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPDigest.h"
#include "cloud/ZCSTKPStore.h"

namespace pelor::ubodatamanager::tkp {

namespace {

constexpr long kURLErrorUserAuthenticationRequired = -1013;

// One session per URL-layer time-out, for the life of the process.
platform::HttpSession& SessionFor(double timeoutSeconds) {
    static std::mutex mutex;
    // Allocated once and never deleted, so no destructor runs at process exit while a delivery
    // might still use a session.
    static auto* sessions = new std::map<double, std::unique_ptr<platform::HttpSession>>();
    static auto delivery = std::make_shared<platform::SerialQueue>("tkp.session");
    std::lock_guard<std::mutex> lock(mutex);
    // The key is the exact double, so each distinct time-out adds a session that stays. All of
    // them share one delivery queue.
    auto& session = (*sessions)[timeoutSeconds];
    if (!session) {
        platform::HttpSession::Options options;
        options.label = "tkp";
        options.timeoutSeconds = timeoutSeconds;
        // The client secret and the digest answer never cross a network in clear.
        options.httpsOnly = true;
        session = std::make_unique<platform::HttpSession>(options, delivery);
    }
    // The reference outlives the lock: entries are not erased, and the map holds pointers, so a
    // session does not move when others are added.
    return *session;
}

std::optional<std::string> HeaderValue(const platform::HeaderList& headers,
                                       const std::string& name) {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

// Replaces an existing value, so a second digest answer takes the place of the first rather than
// adding another Authorization header.
void SetHeader(platform::HeaderList& headers, const std::string& name, const std::string& value) {
    for (auto& [key, old] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            old = value;
            return;
        }
    headers.emplace_back(name, value);
}

// Path and query of an address ("/" when it has no path).
std::string UriOf(const std::string& url) {
    const auto scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    // The search starts after "://" so that its slashes are not taken for the path. A path /a/b
    // with query x=1 and a fragment gives "/a/b?x=1"; a host followed directly by ?x=1 gives
    // "/?x=1".
    const auto slash = url.find_first_of("/?#", start);
    if (slash == std::string::npos) return "/";
    std::string rest = url.substr(slash);
    const auto fragment = rest.find('#');
    if (fragment != std::string::npos) rest.erase(fragment);
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    return rest;
}

}  // namespace

std::string CharsetOf(const std::string& contentType) {
    std::string lower;
    for (const char c : contentType)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("charset=");
    if (at == std::string::npos) return "";
    // The position found in the lowered copy fits the original because lowering works byte by
    // byte. The 8 is the length of "charset=", and the value keeps its own letter case.
    std::string value = contentType.substr(at + 8);
    const auto end = value.find_first_of("; \t");
    if (end != std::string::npos) value.erase(end);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string ConvertToUtf8(const std::string& body, const std::string& charset) {
    if (charset.empty() || strcasecmp(charset.c_str(), "UTF-8") == 0 ||
        strcasecmp(charset.c_str(), "utf8") == 0)
        return body;
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    // An encoding that iconv does not know leaves the body unconverted instead of failing the
    // reply.
    if (cd == reinterpret_cast<iconv_t>(-1)) return body;
    // A UTF-8 character takes at most four bytes, hence four per input byte, plus some room to
    // spare.
    std::string out(body.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(body.data());
    std::size_t inLeft = body.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // All or nothing: on an invalid or cut-off sequence the original bytes are returned, not a
    // half-converted text.
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return body;
    out.resize(out.size() - outLeft);
    return out;
}

// The state of one pass: what the session's end of the task and the time limit publish, under
// one lock, so that the late end of a cancelled task changes nothing.
struct ZCSTKPSSLClientCert::Pass {
    std::mutex mutex;
    std::condition_variable cond;
    std::optional<ZCSTKPURLConnectionResponse> published;
};

void ZCSTKPSSLClientCert::initWithRequest(platform::HttpRequest request) {
    m_Setting = ZCSTKPMobileTKPSystem::getInstance()->getTOLSConnectSetting();
    // -1 means that no digest answer has been sent for this request, so the next 401 may be
    // answered; OnComplete sets 0 once it has prepared one.
    m_HashAlgorithm = -1;
    m_Request = std::move(request);
}

void ZCSTKPSSLClientCert::init() {
    m_Setting = ZCSTKPMobileTKPSystem::getInstance()->getTOLSConnectSetting();
    m_DigestName = m_Setting.getDigestName();
    m_DigestKey = m_Setting.getDigestKey();
    // Name and key must be in clear before OnComplete hashes them, so stored encrypted values are
    // decrypted here.
    if (ZCSTKPTOLSConnectSetting::needsDecryption()) {
        m_DigestName = zcs_decryptCredentials(m_DigestName);
        m_DigestKey = zcs_decryptCredentials(m_DigestKey);
    }
}

// Runs with the pass's mutex held by the caller. Besides publishing the reply it may put an
// Authorization header into m_Request, but it does not send again: the caller has to start another
// pass to use it.
void ZCSTKPSSLClientCert::OnComplete(Pass& pass, const platform::HttpResult& result) {
    ZCSTKPURLConnectionResponse response;
    std::optional<platform::HttpError> errorStatus;
    std::string charset;
    if (result.response) {
        response.code = static_cast<int32_t>(result.response->statusCode);
        charset = CharsetOf(HeaderValue(result.response->headers, "Content-Type").value_or(""));
        if (response.code == 401) {
            const auto challenge = HeaderValue(result.response->headers, "Www-Authenticate");
            ZCSDigestOutcome outcome;
            // A 401 that arrives after an answer was sent is not answered again, which keeps
            // rejected credentials from looping. The state then returns to -1, so a later 401 can
            // be answered afresh.
            if (challenge && m_HashAlgorithm == -1)
                outcome =
                    AnswerDigestChallenge(*challenge, m_DigestName, m_DigestKey, m_Request.method,
                                          UriOf(m_Request.url), NewCNonce());
            else if (challenge)
                outcome.stale = ChallengeIsStale(*challenge);
            if (outcome.authorization) {
                m_HashAlgorithm = 0;
                SetHeader(m_Request.headers, "Authorization", *outcome.authorization);
            } else {
                m_HashAlgorithm = -1;
                if (outcome.stale)
                    errorStatus = platform::HttpError{
                        platform::kURLErrorDomain, kURLErrorUserAuthenticationRequired,
                        "The user must be authenticated again.", m_Request.url};
            }
        }
    }
    // The body is kept as bytes and converted once, whole: a chunk may end inside a character.
    response.message = ConvertToUtf8(result.body, charset);
    // A transport error replaces a stale-nonce error set above and also comes before the gateway
    // check.
    if (result.error) {
        errorStatus = result.error;
    } else if (response.code == ZCS_HTTP_STATUS_CODE_BAD_GATEWAY ||
               response.code == ZCS_HTTP_STATUS_CODE_GATEWAY_TIMEOUT) {
        errorStatus =
            platform::HttpError{"MTKPServerBusy", response.code,
                                "The operation couldn't be completed. (MTKPServerBusy error " +
                                    std::to_string(response.code) + ".)",
                                "(null)"};
    }
    response.nserror = errorStatus;
    pass.published = std::move(response);
    pass.cond.notify_all();
}

std::optional<ZCSTKPURLConnectionResponse> ZCSTKPSSLClientCert::SSLClientRequests() {
    const double step = m_Setting.getRunLoopInterval() > 0 ? m_Setting.getRunLoopInterval() : 0.2;
    // The setting is in milliseconds and the limit in seconds, so 15000 becomes 15.0; zero or less
    // selects the session's default.
    const double limit = m_Setting.getConTimeout() > 0 ? m_Setting.getConTimeout() / 1000.0
                                                       : platform::HttpSession::DefaultTimeout();
    const double urlTimeout = m_Setting.getConTimeout() > 0
                                  ? limit + ZCS_HTTP_REQUEST_CON_TIMEOUT_ADJUST
                                  : platform::HttpSession::DefaultTimeout();
    // Shared with the callback, which can run after this method has returned and still needs the
    // mutex and the published flag.
    auto pass = std::make_shared<Pass>();
    // Taken before the start, so the callback blocks until wait_for releases the lock and cannot
    // change m_Request while it is being used here.
    std::unique_lock<std::mutex> lock(pass->mutex);
    auto task = SessionFor(urlTimeout)
                    .start(m_Request, nullptr,
                           [this, pass](const std::shared_ptr<platform::HttpTask>&,
                                        platform::HttpResult result) {
                               std::lock_guard<std::mutex> passLock(pass->mutex);
                               // Ended by the time limit already: this exchange may be gone,
                               // nothing to report.
                               if (pass->published) return;
                               OnComplete(*pass, result);
                           });
    // None means that no task could be started; a time-out, in contrast, is returned as a
    // response.
    if (!task) return std::nullopt;
    task->resume();
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limit));
    const auto stepDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(step));
    while (!pass->published) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ZCSTKPURLConnectionResponse timeout;
            // If the headers had already arrived, their status is kept with the time-out.
            if (const auto received = task->response())
                timeout.code = static_cast<int32_t>(received->statusCode);
            timeout.message = "Timer timeout. request:" + m_Request.url;
            timeout.timerError = true;
            // Published before the lock is released, so a completion arriving from now on returns
            // without touching this object.
            pass->published = timeout;
            // Released around cancel so that a completion it triggers can take the mutex instead
            // of deadlocking.
            lock.unlock();
            task->cancel();
            lock.lock();
            break;
        }
        // The last wait is cut to the time left: with a limit of 1 s and a step of 0.3 s the waits
        // are 0.3, 0.3, 0.3 and about 0.1. Early wake-ups only repeat the loop test.
        pass->cond.wait_for(lock, std::min(stepDuration, deadline - now));
    }
    return pass->published;
}

}  // namespace pelor::ubodatamanager::tkp

// The one libcurl set-up that every HTTP user of the library shares.
#include "platform/CurlSetup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace pelor::ubodatamanager::platform {

namespace {
std::once_flag g_GlobalInit;
// Guards g_CaFile, which may be set on one thread while another prepares a handle.
std::mutex g_CaMutex;
std::string g_CaFile;

// Taking each character as unsigned char matters: tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

void EnsureCurlGlobalInit() {
    // A thread arriving during the first call waits until it has finished.
    std::call_once(g_GlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCurlTrustedCaFileForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_CaMutex);
    g_CaFile = path;
}

bool ApplyCurlCommonOptions(CURL* easy, const CurlCommonOptions& options) {
    // At least 1 here, since libcurl reads 0 as its default connect time-out and as no stall
    // check; the total below may stay 0, meaning unbounded.
    const long seconds = std::clamp(options.timeoutSeconds, 1L, kCurlLongestTimeoutSeconds);
    const long total = std::clamp(options.totalTimeoutSeconds, 0L, kCurlLongestTimeoutSeconds);
    bool ok = true;
    // The option is set before this runs, so the later ones are still applied after a failure, and
    // one failure keeps ok false.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds));
    set(curl_easy_setopt(easy, CURLOPT_TIMEOUT, total));
    set(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::max(0LL, options.maxBodyBytes))));
    {
        // Held until libcurl has copied the string, so the path can change right afterwards.
        std::lock_guard<std::mutex> lock(g_CaMutex);
        if (!g_CaFile.empty()) set(curl_easy_setopt(easy, CURLOPT_CAINFO, g_CaFile.c_str()));
    }
    return ok;
}

UrlParts ParseUrl(const std::string& url) {
    UrlParts parts;
    CURLU* handle = curl_url();
    if (handle == nullptr) return parts;
    // Unknown schemes are parsed too, so that they can be told from malformed addresses.
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        // Gives nullopt for a part the address lacks; libcurl allocates the text, so it is copied
        // and then freed here.
        auto part = [handle](CURLUPart which, unsigned int flags) -> std::optional<std::string> {
            char* text = nullptr;
            if (curl_url_get(handle, which, &text, flags) != CURLUE_OK) return std::nullopt;
            std::string value = text != nullptr ? text : "";
            curl_free(text);
            return value;
        };
        if (const auto scheme = part(CURLUPART_SCHEME, 0)) {
            parts.valid = true;
            parts.scheme = Lower(*scheme);
        }
        if (const auto host = part(CURLUPART_HOST, 0)) {
            const std::string& text = *host;
            // An IPv6 host comes in brackets: "[::1]" becomes "::1", the form IsLoopbackHost
            // compares with.
            const bool bracketed = text.size() >= 2 && text.front() == '[' && text.back() == ']';
            parts.host = Lower(bracketed ? text.substr(1, text.size() - 2) : text);
        }
        if (const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
            char* end = nullptr;
            const long value = std::strtol(port->c_str(), &end, 10);
            if (end != port->c_str() && *end == '\0') parts.port = value;
        }
        parts.hasUserInfo = part(CURLUPART_USER, 0).has_value() ||
                            part(CURLUPART_PASSWORD, 0).has_value() ||
                            part(CURLUPART_OPTIONS, 0).has_value();
    }
    curl_url_cleanup(handle);
    return parts;
}

// Compares exact text, so the host must already be lower case and without brackets.
bool IsLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
    return a.valid && b.valid && a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string UrlWithoutQuery(const std::string& url) {
    const std::size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

}  // namespace pelor::ubodatamanager::platform

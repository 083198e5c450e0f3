#include "platform/CurlSetup.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace pelor::ubodatamanager::platform {

namespace {
std::once_flag g_GlobalInit;
std::mutex g_CaMutex;
std::string g_CaFile;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

void EnsureCurlGlobalInit() {
    std::call_once(g_GlobalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCurlTrustedCaFileForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_CaMutex);
    g_CaFile = path;
}

bool ApplyCurlCommonOptions(CURL* easy, const CurlCommonOptions& options) {
    const long seconds = std::max(1L, options.timeoutSeconds);
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         options.httpsRedirectsOnly ? "https" : "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L));
    set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects));
    set(curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds));
    {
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
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            parts.valid = true;
            parts.scheme = Lower(scheme);
        }
        if (curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            std::string text = host;
            if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
                text = text.substr(1, text.size() - 2);
            }
            parts.host = Lower(text);
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(handle);
    return parts;
}

std::string UrlWithoutQuery(const std::string& url) {
    const std::size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

}  // namespace pelor::ubodatamanager::platform

#include "platform/HttpFetch.h"

#include <curl/curl.h>

#include <memory>

#include "platform/CurlSetup.h"

namespace pelor::ubodatamanager::platform {

namespace {

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

std::optional<std::string> FetchUrlContents(const std::string& url, long timeoutSeconds) {
    const UrlParts parts = ParseUrl(url);
    if (!parts.valid || (parts.scheme != "http" && parts.scheme != "https")) return std::nullopt;
    EnsureCurlGlobalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return std::nullopt;
    CurlCommonOptions options;
    options.timeoutSeconds = timeoutSeconds;
    std::string body;
    if (!ApplyCurlCommonOptions(easy.get(), options) ||
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()) != CURLE_OK ||
        curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L) != CURLE_OK ||
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, AppendBody) != CURLE_OK ||
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body) != CURLE_OK) {
        return std::nullopt;
    }
    if (curl_easy_perform(easy.get()) != CURLE_OK) return std::nullopt;
    return body;
}

}  // namespace pelor::ubodatamanager::platform

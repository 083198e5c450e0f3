#pragma once

#include <curl/curl.h>

#include <string>

namespace pelor::ubodatamanager::platform {

// The one libcurl set-up that every HTTP user of the library shares: http and https only
// (redirects too), peer and host-name verification, TLS 1.2 or later, no signals, and a
// time-out that counts time without data rather than the whole transfer.

// curl_global_init, once per process, before the first handle.
void EnsureCurlGlobalInit();

struct CurlCommonOptions {
    // Seconds to connect and seconds without a byte before the transfer fails.
    long timeoutSeconds = 60;
    // Redirects followed at most (0: none).
    long maxRedirects = 10;
    // Redirects may lead only to https.
    bool httpsRedirectsOnly = false;
};

// Applies the shared options to an easy handle; false when libcurl refused one of them.
bool ApplyCurlCommonOptions(CURL* easy, const CurlCommonOptions& options);

// Certificate authorities to trust in place of the system store (tests; "" restores it).
// Not exported from the shared library.
void SetCurlTrustedCaFileForTesting(const std::string& path);

// Scheme of an address in lower case, "" when it has none; the host without brackets.
struct UrlParts {
    bool valid = false;
    std::string scheme;
    std::string host;
};
UrlParts ParseUrl(const std::string& url);

// The address without its query and fragment, for log lines.
std::string UrlWithoutQuery(const std::string& url);

}  // namespace pelor::ubodatamanager::platform

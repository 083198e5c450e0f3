// The one libcurl set-up that every HTTP user of the library shares.
#pragma once

#include <curl/curl.h>

#include <string>

namespace pelor::ubodatamanager::platform {

// The one libcurl set-up that every HTTP user of the library shares: http and https only, no
// redirect followed by libcurl itself (the HTTP session follows them hop by hop, so that it can
// judge each target and each header), peer and host-name verification, TLS 1.2 or later, no
// signals, a declared body size bound, and a stall bound: a transfer that receives fewer than
// kStallBytesPerSecond bytes a second over the time-out fails.

// curl_global_init, once per process, before the first handle.
void EnsureCurlGlobalInit();

inline constexpr long kStallBytesPerSecond = 1024;

struct CurlCommonOptions {
    // Seconds to connect, and the window over which the stall bound is measured.
    long timeoutSeconds = 60;
    // Seconds the whole transfer may take (0: no such bound).
    long totalTimeoutSeconds = 0;
    // A declared Content-Length above this is refused before the body is read (0: no bound).
    long long maxBodyBytes = 0;
};

// The largest number of seconds libcurl takes as a time-out.
inline constexpr long kCurlLongestTimeoutSeconds = 2147483L;

// Applies the shared options to an easy handle; false when libcurl refused one of them.
bool ApplyCurlCommonOptions(CURL* easy, const CurlCommonOptions& options);

// Certificate authorities to trust in place of the system store (tests; "" restores it).
// Not exported from the shared library.
void SetCurlTrustedCaFileForTesting(const std::string& path);

// An address as libcurl reads it: scheme in lower case ("" when it has none), the host that
// libcurl connects to (lower case, without brackets), the port (the scheme's default when none
// is written, 0 when unknown) and whether it carries user information (a user or a password).
struct UrlParts {
    bool valid = false;
    std::string scheme;
    std::string host;
    long port = 0;
    bool hasUserInfo = false;
};
UrlParts ParseUrl(const std::string& url);

// This machine's own names: 127.0.0.1, ::1 and localhost (a host as ParseUrl gives it).
bool IsLoopbackHost(const std::string& host);

// Whether two addresses share scheme, host and port.
bool SameOrigin(const UrlParts& a, const UrlParts& b);

// The address without its query and fragment, for log lines.
std::string UrlWithoutQuery(const std::string& url);

}  // namespace pelor::ubodatamanager::platform

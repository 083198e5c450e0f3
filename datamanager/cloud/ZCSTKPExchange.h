// One exchange with the account service.
#pragma once

// One exchange with the account service: sends a prepared request, waits for it on the calling
// thread in steps up to a time limit, and answers the service's digest challenge for the next
// pass.
#include <cstdint>
#include <optional>
#include <string>

#include "cloud/ZCSTKPRecords.h"
#include "platform/HttpSession.h"

namespace pelor::ubodatamanager::tkp {

// The outcome of one pass.
struct ZCSTKPURLConnectionResponse {
    int32_t code = 0;
    // The reply body in UTF-8, or the time-out text.
    std::string message;
    bool successFlg = false;
    bool hasResponseObj = false;
    // Transport error, stale digest (-1013) or server busy ("MTKPServerBusy", the status).
    std::optional<platform::HttpError> nserror;
    bool timerError = false;
};

class ZCSTKPSSLClientCert {
public:
    // Keeps the request; nothing answered yet.
    void initWithRequest(platform::HttpRequest request);
    // Before each pass: the settings and digest credentials of the token provider.
    void init();
    // Runs one pass; none when no task could be made.
    std::optional<ZCSTKPURLConnectionResponse> SSLClientRequests();
    int32_t hashAlgorithm() const { return m_HashAlgorithm; }
    const platform::HttpRequest& request() const { return m_Request; }

private:
    struct Pass;
    void OnComplete(Pass& pass, const platform::HttpResult& result);

    int32_t m_HashAlgorithm = -1;
    platform::HttpRequest m_Request;
    ZCSTKPTOLSConnectSetting m_Setting;
    std::string m_DigestName;
    std::string m_DigestKey;
};

// The UTF-8 form of a reply body in the named character set (UTF-8 when the name is missing or
// unknown); bytes that do not convert are kept as they came.
std::string ConvertToUtf8(const std::string& body, const std::string& charset);

// The charset parameter of a Content-Type value ("" when none).
std::string CharsetOf(const std::string& contentType);

}  // namespace pelor::ubodatamanager::tkp

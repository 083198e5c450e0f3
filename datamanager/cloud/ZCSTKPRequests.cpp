// The two requests to the account service: device registration and client-credentials token.
#include "cloud/ZCSTKPRequests.h"

#include <unistd.h>

#include <stdexcept>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPErrorInfo.h"
#include "cloud/ZCSTKPStore.h"

namespace pelor::ubodatamanager::tkp {

namespace {

// Whether a parsed reply has members to read an error from. A lone text, number, flag or null
// has none to ask for: that raises, as reading a key of it would.
bool HasMembers(const nlohmann::json& json) {
    // An empty object or array gives false, so analyse treats "{}" like a body that was not JSON.
    // The raise for a lone value such as "null" happens outside the try block in analyse, so it
    // passes through connectExecute and request and ends in the catch of processStart.
    if (json.is_object() || json.is_array()) return !json.empty();
    throw std::runtime_error(std::string("a JSON ") + json.type_name() + " has no members");
}

}  // namespace

// The settings are taken as a copy when the request object is built. A later setTOLSConnectSetting
// does not reach it, so settings must be in place before construction.
ZCSTKPAbstractTOLSProcess::ZCSTKPAbstractTOLSProcess()
    : m_Setting(ZCSTKPMobileTKPSystem::getInstance()->getTOLSConnectSetting()) {}

std::optional<platform::HeaderList> ZCSTKPAbstractTOLSProcess::getRequestHeader() const {
    const std::string contentType = getRequestHeaderContentType();
    if (contentType.empty()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_CREATE_REQUEST_MESSAGE,
                                             "Content-Type is empty.");
        return std::nullopt;
    }
    platform::HeaderList headers;
    if (!m_Setting.getUserAgent().empty())
        headers.emplace_back("User-Agent", m_Setting.getUserAgent());
    headers.emplace_back("Content-Type", contentType);
    return headers;
}

// True needs both successFlg and a result object. Exceptions from building, from the exchange's
// setup or from analyse become ZCS_RESULT_CODE_NG_TOLS_ACCESS, while those raised during an
// attempt are already absorbed in connectExecute.
bool ZCSTKPAbstractTOLSProcess::processStart() {
    try {
        auto response = request();
        if (!response) {
            // No response can mean a failure that was already recorded, such as a body that could
            // not be encoded, or a silent one, such as a retry count below 1. The general code is
            // added only in the silent case, so it does not hide a more exact error.
            if (!ZCSTKPErrorInfo::isError())
                ZCSTKPErrorInfo::setErrorWithCode(ZCS_RESULT_CODE_NG_INTERNAL_FATAL);
            return false;
        }
        return response->successFlg && response->hasResponseObj;
    } catch (const std::exception& failure) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_TOLS_ACCESS, failure.what());
        return false;
    }
}

std::optional<ZCSTKPURLConnectionResponse> ZCSTKPAbstractTOLSProcess::request() {
    platform::HttpRequest http;
    http.url = createHttpPost();
    if (const auto headers = getRequestHeader(); headers && !headers->empty())
        http.headers = *headers;
    http.method = getHTTPMethod();
    const auto body = getRequestBody();
    // Without a body nothing is sent. A getter that returned none has recorded its own reason; an
    // empty body has not, and processStart then supplies the general error.
    if (!body || body->empty()) return std::nullopt;
    http.body = *body;
    ZCSTKPSSLClientCert exchange;
    exchange.initWithRequest(std::move(http));
    return connectExecute(exchange);
}

// Only a transport error leads to another attempt; an HTTP status alone does not. connectExecute
// passes its count less one and numbers attempts from 0: with a retry count of 3 the limit is 2,
// so attempts 0 and 1 may be repeated, attempt 2 may not, and at most three attempts are made.
bool ZCSTKPAbstractTOLSProcess::isRequestRetry(const std::optional<platform::HttpError>& error,
                                               int32_t retryCount, int32_t executionCount) {
    if (!error || executionCount >= retryCount) return false;
    switch (error->code) {
        // The codes listed here end the attempts at once, however many are left. Other codes count
        // as worth another try.
        case -1012:
        case platform::kURLErrorNotConnectedToInternet:
        case platform::kURLErrorCannotConnectToHost:
        case platform::kURLErrorTimedOut:
            return false;
        default:
            return true;
    }
}

std::optional<ZCSTKPURLConnectionResponse> ZCSTKPAbstractTOLSProcess::connectExecute(
    ZCSTKPSSLClientCert& exchange) {
    const int32_t retryCount = m_Setting.getRetryCount();
    // Whole-number division drops the rest: 1500 waits 1 second, and 999 gives 0, which skips the
    // pause altogether.
    const int64_t waitSeconds = m_Setting.getRetryInterval() / 1000;
    if (retryCount < 1) return std::nullopt;
    std::optional<ZCSTKPURLConnectionResponse> last;
    // The loop has no bound of its own. It ends through the breaks and returns below, with
    // isRequestRetry limiting the number of attempts.
    for (int32_t attempt = 0;; ++attempt) {
        try {
            // The same exchange object serves all sends of a request, so init comes before each of
            // them, here and in the 401 loop.
            exchange.init();
            auto response = exchange.SSLClientRequests();
            if (!response) return std::nullopt;
            // Repeats after a 401 belong to the current attempt: they neither use up the retry
            // count nor wait. They stop when another status arrives, when hashAlgorithm gives -1,
            // or when no response comes back.
            while (response->code == 401 && exchange.hashAlgorithm() != -1) {
                exchange.init();
                response = exchange.SSLClientRequests();
                if (!response) return std::nullopt;
            }
            last = std::move(response);
        } catch (const std::exception&) {
            // A raise on a later attempt keeps the response of the one before, which is then
            // analysed. On the first attempt last is still empty and the caller gets none.
            break;
        }
        if (last->timerError) break;
        if (!isRequestRetry(last->nserror, retryCount - 1, attempt)) break;
        if (waitSeconds > 0) sleep(static_cast<unsigned>(waitSeconds));
    }
    if (!last) return std::nullopt;
    // Analysis runs once, after the loop, so attempts that were followed by another one add
    // nothing to the error list through analyse.
    analyse(*last);
    return last;
}

// Sets the success flags and records the error for a failed reply. Sources are tried in a fixed
// order: the timer, the members of a JSON body, the transport error, then the bare HTTP status.
void ZCSTKPAbstractTOLSProcess::analyse(ZCSTKPURLConnectionResponse& response) {
    // This comes first because the message then holds the text of the failure and not a reply body
    // to parse.
    if (response.timerError) {
        response.successFlg = false;
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT,
                                             response.message);
        return;
    }
    bool success = response.code == ZCS_RESPONSE_CODE_SUCCESS;
    std::optional<nlohmann::json> json;
    if (!response.message.empty()) {
        // With exceptions turned off, malformed text gives a discarded value. json then stays
        // empty, just as for an empty body, and createResponse receives no value in both cases.
        auto parsed = nlohmann::json::parse(response.message, nullptr, false);
        if (!parsed.is_discarded()) json = std::move(parsed);
    }
    if (success) {
        response.hasResponseObj = createResponse(json);
        if (!response.hasResponseObj) {
            // Both createResponse overrides return true even when parsing went badly, so the error
            // list is the only sign of a bad reply. isError is not tied to this reply: an entry
            // still present from earlier also turns a good answer into a failure.
            success = false;
        } else if (ZCSTKPErrorInfo::isError()) {
            success = false;
            ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE,
                                                 "Analyse failed.");
        }
    }
    response.successFlg = success;
    // A reply with the success status whose parsing failed goes on from here too, so its body is
    // still searched for error members and a further error is recorded.
    if (success) return;
    const std::string status = std::to_string(response.code);
    if (json && HasMembers(*json)) {
        try {
            auto error = ZCSJsonText(*json, "error");
            auto description = ZCSJsonText(*json, "error_description");
            // Two reply shapes are understood. When "error" is missing or empty, both texts are
            // replaced, so {"reason":"r","message":"m"} reports r with description m, and an
            // "error_description" without "error" is dropped.
            if (!error || error->empty()) {
                error = ZCSJsonText(*json, "reason");
                description = ZCSJsonText(*json, "message");
            }
            if (error && !error->empty()) {
                ZCSUserInfo info{{ZCS_USERINFO_HTTP_STATUS, status},
                                 {ZCS_USERINFO_MESSAGE, *error}};
                if (description) info[ZCS_USERINFO_DESCRIPTION] = *description;
                ZCSTKPErrorInfo::setErrorWithCode(ZCS_RESULT_CODE_NG_HTTP, info);
            } else {
                ZCSTKPErrorInfo::setErrorWithCode(
                    ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE,
                    {{ZCS_USERINFO_HTTP_STATUS, status},
                     {ZCS_USERINFO_MESSAGE, "can't get json error."}});
            }
        } catch (const std::exception&) {
            ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_ANALYSE_RESPONSE_MESSAGE,
                                                 "Analyse failed.");
        }
    } else if (response.nserror) {
        const auto& error = *response.nserror;
        const std::string message = "Code:" + std::to_string(error.code) +
                                    ", description:" + error.description +
                                    ", url:" + error.failingUrl;
        // A transport timeout gets the same code as the timer branch above, so callers see one
        // code for both kinds.
        ZCSTKPErrorInfo::setErrorWithCode(
            error.code == platform::kURLErrorTimedOut ? ZCS_RESULT_CODE_NG_REQUEST_CONNECT_TIMEOUT
                                                      : ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE,
            {{ZCS_USERINFO_HTTP_STATUS, status}, {ZCS_USERINFO_MESSAGE, message}});
    } else {
        // A 404 with an HTML page, an empty body or "{}" ends here when there is no transport
        // error, leaving the status as the only useful detail.
        ZCSTKPErrorInfo::setErrorWithCode(ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE,
                                          {{ZCS_USERINFO_HTTP_STATUS, status},
                                           {ZCS_USERINFO_MESSAGE, "not kind of json error."}});
    }
}

ZCSTKPTOLSDeviceRegistration::ZCSTKPTOLSDeviceRegistration(
    std::string serialNumber, std::shared_ptr<const ZCSTKPDeviceRegistrationRequest> request)
    : m_SerialNumber(std::move(serialNumber)), m_Request(std::move(request)) {
    // The request must not be null, as it is read right here. The realm is encoded once and stored
    // that way, so getRealm returns the encoded form and createHttpPost must not encode it again.
    m_Realm = ZCSUrlEncoding(m_Request->getRealm().value_or(""));
}

std::string ZCSTKPTOLSDeviceRegistration::createHttpPost() const {
    return m_Setting.getRegistrationServerName() + getRequestPath() + "?realm=" + m_Realm;
}

bool ZCSTKPTOLSDeviceRegistration::createResponse(const std::optional<nlohmann::json>& json) {
    // A failed parse shows up through the error list, not through the return value. Use
    // credential() only after processStart gave true.
    m_Credential.parse(json);
    return true;
}

std::optional<std::string> ZCSTKPTOLSDeviceRegistration::getRequestBody() {
    try {
        nlohmann::json body = nlohmann::json::object();
        body["device_id"] = m_SerialNumber;
        // An absent application id leaves the key out of the body instead of sending an empty or
        // null value.
        if (const auto applicationId = m_Request->getApplicationId())
            body["application_id"] = *applicationId;
        body["client_name"] = m_Request->getClient_name();
        body["client_description"] = m_Request->getClient_discription();
        body["scopes"] = m_Request->getScopes();
        body["default_scopes"] = m_Request->getDefault_scopes();
        // dump raises on text that is not valid UTF-8, so a bad name or description ends in the
        // catch below and nothing is sent.
        return body.dump();
    } catch (const std::exception&) {
        ZCSTKPErrorInfo::setErrorWithCode(ZCS_RESULT_CODE_NG_ENCODE_JSON);
        return std::nullopt;
    }
}

std::string ZCSTKPTOLSDeviceRegistration::getRequestHeaderContentType() const {
    return ZCS_HTTP_HEADER_CONTENT_TYPE_JSON;
}

std::string ZCSTKPTOLSDeviceRegistration::getRequestPath() const {
    return ZCS_REQUEST_URI_DEVICE_REGISTRATION_ENDPOINT;
}

std::unique_ptr<ZCSTKPTOLSTokenClientCredentials>
ZCSTKPTOLSTokenClientCredentials::initWithAuthorization(const std::string& authorization,
                                                        std::vector<std::string> scope,
                                                        const std::string& realm) {
    if (authorization.empty()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_AUTHORIZATION,
                                             "authorization is empty.");
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new. This
    // factory is therefore the only way to get an object, and its authorization is not empty.
    std::unique_ptr<ZCSTKPTOLSTokenClientCredentials> request(
        new ZCSTKPTOLSTokenClientCredentials());
    request->m_Authorization = authorization;
    request->m_Scope = std::move(scope);
    request->m_Realm = ZCSUrlEncoding(realm);
    return request;
}

std::string ZCSTKPTOLSTokenClientCredentials::createHttpPost() const {
    return m_Setting.getTokenServerName() + getRequestPath() + "?realm=" + m_Realm;
}

bool ZCSTKPTOLSTokenClientCredentials::createResponse(const std::optional<nlohmann::json>& json) {
    m_Token.parse(json);
    return true;
}

std::optional<std::string> ZCSTKPTOLSTokenClientCredentials::getRequestBody() {
    try {
        std::string joined;
        // The scopes become one value before encoding: {"a", "b"} gives "a b", and the blank is
        // then encoded with the rest. An empty list skips the encoder and leaves "scope=" without
        // a value.
        for (std::size_t i = 0; i < m_Scope.size(); ++i) joined += (i ? " " : "") + m_Scope[i];
        const std::string encoded = m_Scope.empty() ? std::string() : ZCSUrlEncoding(joined);
        return "grant_type=client_credentials&scope=" + encoded;
    } catch (const std::exception& failure) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_CREATE_REQUEST_URLENCODE,
                                             failure.what());
        return std::nullopt;
    }
}

std::optional<platform::HeaderList> ZCSTKPTOLSTokenClientCredentials::getRequestHeader() const {
    auto headers = ZCSTKPAbstractTOLSProcess::getRequestHeader();
    // The authorization goes out as it was given, with no encoding here, so the caller must supply
    // it in the Base64 form that the Basic scheme expects.
    if (headers) headers->emplace_back("Authorization", "Basic " + m_Authorization);
    return headers;
}

std::string ZCSTKPTOLSTokenClientCredentials::getRequestHeaderContentType() const {
    return ZCS_HTTP_HEADER_CONTENT_TYPE_URL_ENCODE;
}

std::string ZCSTKPTOLSTokenClientCredentials::getRequestPath() const {
    return ZCS_REQUEST_URI_TOKEN_ENDPOINT_CLIENT_CREDENTIALS;
}

}  // namespace pelor::ubodatamanager::tkp

// The token provider's settings, requests and results, and the account service's replies read.
#include "cloud/ZCSTKPRecords.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPErrorInfo.h"
#include "core/util/Base64.h"
#include "core/util/PercentEncode.h"
#include "core/util/Util.h"

namespace pelor::ubodatamanager::tkp {

namespace {

// One mutex guards all four texts, but each access locks on its own: two reads in a row, such as
// name and key, can straddle a change made between them.
struct ConfigValues {
    std::mutex mutex;
    std::string address;
    std::string digestName;
    std::string digestKey;
    std::string realm;
};

ConfigValues& Config() {
    static ConfigValues values;
    return values;
}

// The member pointer selects the field, so one function serves all four getters. The returned copy
// is made before the lock is released; a reference would escape it.
std::string ReadConfig(std::string ConfigValues::*field) {
    std::lock_guard<std::mutex> lock(Config().mutex);
    return Config().*field;
}

void WriteConfig(std::string ConfigValues::*field, const std::string& value) {
    std::lock_guard<std::mutex> lock(Config().mutex);
    Config().*field = value;
}

// Atomic because constructing a setting writes it and needsDecryption reads it without a shared
// lock.
std::atomic<bool> g_NeedsDecryption{false};

}  // namespace

// This and the other setters affect settings constructed later; an existing
// ZCSTKPTOLSConnectSetting keeps the values it copied.
void ZCSTKPConfig::setAccountServiceAddress(const std::string& v) {
    WriteConfig(&ConfigValues::address, v);
}
void ZCSTKPConfig::setDigestName(const std::string& v) {
    WriteConfig(&ConfigValues::digestName, v);
}
void ZCSTKPConfig::setDigestKey(const std::string& v) {
    WriteConfig(&ConfigValues::digestKey, v);
}
void ZCSTKPConfig::setRealm(const std::string& v) {
    WriteConfig(&ConfigValues::realm, v);
}
std::string ZCSTKPConfig::getAccountServiceAddress() {
    return ReadConfig(&ConfigValues::address);
}
std::string ZCSTKPConfig::getDigestName() {
    return ReadConfig(&ConfigValues::digestName);
}
std::string ZCSTKPConfig::getDigestKey() {
    return ReadConfig(&ConfigValues::digestKey);
}
std::string ZCSTKPConfig::getRealm() {
    return ReadConfig(&ConfigValues::realm);
}

// Takes a snapshot of the configuration. Both servers start at the same address and the user agent
// starts empty.
ZCSTKPTOLSConnectSetting::ZCSTKPTOLSConnectSetting()
    : m_RetryCount(ZCS_HTTP_REQUEST_RETRY_COUNT),
      m_RetryInterval(ZCS_HTTP_REQUEST_RETRY_INTERVAL),
      m_ConTimeout(ZCS_HTTP_REQUEST_CON_TIMEOUT),
      m_RegistrationServerName(ZCSTKPConfig::getAccountServiceAddress()),
      m_TokenServerName(ZCSTKPConfig::getAccountServiceAddress()),
      m_DigestName(ZCSTKPConfig::getDigestName()),
      m_DigestKey(ZCSTKPConfig::getDigestKey()),
      m_ExecRunLoopInterval(ZCS_EXECUTE_NSRUNLOOP_INTERVAL),
      m_ExecMainLoopExitTimeout(ZCS_EXECUTE_NSRUNLOOP_EXIT_TIMEOUT_INTERVAL_LOOP) {}

// The two empty texts stand for "no own digest credentials" and make the longer constructor keep
// the configured pair.
ZCSTKPTOLSConnectSetting::ZCSTKPTOLSConnectSetting(int32_t retryCount, int64_t retryInterval,
                                                   int32_t conTimeout, std::string userAgent,
                                                   std::string registrationServerName,
                                                   std::string tokenServerName)
    : ZCSTKPTOLSConnectSetting(retryCount, retryInterval, conTimeout, std::move(userAgent),
                               std::move(registrationServerName), std::move(tokenServerName),
                               std::string(), std::string()) {}

// Delegating to the default constructor first fills what the parameters do not cover: the two run
// loop values and the digest pair to fall back on.
ZCSTKPTOLSConnectSetting::ZCSTKPTOLSConnectSetting(int32_t retryCount, int64_t retryInterval,
                                                   int32_t conTimeout, std::string userAgent,
                                                   std::string registrationServerName,
                                                   std::string tokenServerName,
                                                   const std::string& digestName,
                                                   const std::string& digestKey)
    : ZCSTKPTOLSConnectSetting() {
    m_RetryCount = retryCount;
    m_RetryInterval = retryInterval;
    m_ConTimeout = conTimeout;
    m_UserAgent = std::move(userAgent);
    m_RegistrationServerName = std::move(registrationServerName);
    m_TokenServerName = std::move(tokenServerName);
    // The pair is replaced as a whole or not at all: a name with an empty key leaves both
    // configured values, so a name is never combined with the other pair's key.
    if (!digestName.empty() && !digestKey.empty()) {
        m_DigestName = digestName;
        m_DigestKey = digestKey;
    }
    // Compares values, not where they came from, so passing credentials equal to the configured
    // ones also sets the flag. The flag is process-wide: the last setting built this way decides
    // it, while the default constructor, copies and the digest setters leave it alone.
    setDecryption(m_DigestName == ZCSTKPConfig::getDigestName() &&
                  m_DigestKey == ZCSTKPConfig::getDigestKey());
}

// "host" becomes "host/", "host/" stays as it is, and an empty text becomes "/".
std::string ZCSTKPTOLSConnectSetting::addTrailingSlash(const std::string& text) {
    if (!text.empty() && text.back() == '/') return text;
    return text + "/";
}

// The slash is added on reading, so the stored name may be given with or without one.
std::string ZCSTKPTOLSConnectSetting::getRegistrationServerName() const {
    return addTrailingSlash(m_RegistrationServerName);
}

std::string ZCSTKPTOLSConnectSetting::getTokenServerName() const {
    return addTrailingSlash(m_TokenServerName);
}

bool ZCSTKPTOLSConnectSetting::needsDecryption() {
    return g_NeedsDecryption.load();
}
void ZCSTKPTOLSConnectSetting::setDecryption(bool value) {
    g_NeedsDecryption.store(value);
}

// Getters return copies and setters replace the value, both under the request's mutex. Each call
// locks alone, so reading several properties is not one consistent view. A Type containing a comma
// would be split into two macro arguments.
#define UBO_TKP_PROPERTY(Type, Get, Set, member)            \
    Type ZCSTKPDeviceRegistrationRequest::Get() const {     \
        std::lock_guard<std::mutex> lock(m_Mutex);          \
        return member;                                      \
    }                                                       \
    void ZCSTKPDeviceRegistrationRequest::Set(Type value) { \
        std::lock_guard<std::mutex> lock(m_Mutex);          \
        member = std::move(value);                          \
    }
UBO_TKP_PROPERTY(std::optional<std::string>, getApplicationId, setApplicationId, m_ApplicationId)
UBO_TKP_PROPERTY(std::string, getClient_name, setClient_name, m_ClientName)
UBO_TKP_PROPERTY(std::string, getClient_discription, setClient_discription, m_ClientDiscription)
UBO_TKP_PROPERTY(std::vector<std::string>, getScopes, setScopes, m_Scopes)
UBO_TKP_PROPERTY(std::vector<std::string>, getDefault_scopes, setDefault_scopes, m_DefaultScopes)
UBO_TKP_PROPERTY(std::optional<std::string>, getRealm, setRealm, m_Realm)
#undef UBO_TKP_PROPERTY

ZCSTKPResult::ZCSTKPResult() {
    const auto first = ZCSTKPErrorInfo::firstError();
    // With nothing recorded, the member defaults stay: code 0, status 0 and empty texts.
    if (!first) return;
    m_ResultCode = static_cast<int32_t>(first->code);
    // The recorded message is what errorCode() answers; the description is kept separately.
    const auto message = first->userInfo.find(ZCS_USERINFO_MESSAGE);
    if (message != first->userInfo.end()) m_ErrorCode = message->second;
    // Just these two codes take over a status and description; for others the status stays 0 even
    // if the entry holds one.
    if (first->code == ZCS_RESULT_CODE_NG_HTTP ||
        first->code == ZCS_RESULT_CODE_NG_HTTP_NONE_ERROR_CODE) {
        const auto status = first->userInfo.find(ZCS_USERINFO_HTTP_STATUS);
        // The status is stored as text: "404" gives 404, and a text without leading digits gives
        // 0.
        if (status != first->userInfo.end())
            m_HttpStatusCode =
                static_cast<int32_t>(std::strtol(status->second.c_str(), nullptr, 10));
        const auto description = first->userInfo.find(ZCS_USERINFO_DESCRIPTION);
        if (description != first->userInfo.end()) m_ErrorDescription = description->second;
    }
}

// The default constructor runs first and may pick up a recorded error. The three values given here
// override it, but a description taken from that error would remain.
ZCSTKPResult::ZCSTKPResult(int32_t resultCode, int32_t httpStatus, const std::string& errorCode)
    : ZCSTKPResult() {
    m_ResultCode = resultCode;
    m_HttpStatusCode = httpStatus;
    m_ErrorCode = errorCode;
}

// The base is built by its default constructor, which reads the error list, so the result fields
// are assigned afterwards in the body.
ZCSTKPResultAccessToken::ZCSTKPResultAccessToken(int32_t resultCode, int32_t statusCode,
                                                 const std::string& errorCode,
                                                 std::string accessToken, std::string tokenType,
                                                 int32_t expiresIn, std::string scope)
    : m_AccessToken(std::move(accessToken)),
      m_ExpiresIn(expiresIn),
      m_Scope(std::move(scope)),
      m_TokenType(std::move(tokenType)) {
    m_ResultCode = resultCode;
    m_HttpStatusCode = statusCode;
    m_ErrorCode = errorCode;
}

void ZCSTKPAccessToken::clear() {
    accessToken.clear();
    expiresIn = 0;
    scope.clear();
    tokenType.clear();
}

void ZCSTKPAccessToken::parse(const std::optional<nlohmann::json>& json) {
    // Cleared first, so a failed parse cannot leave the previous token in place.
    clear();
    if (!json || json->is_null()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_JSON, "JSONObject is null.");
        return;
    }
    // All three texts are read into locals before a member is assigned: if one has the wrong kind
    // and raises, the object stays cleared. The first call also raises for anything but an object,
    // so the find below works on an object.
    const auto token = ZCSJsonText(*json, "access_token");
    const auto type = ZCSJsonText(*json, "token_type");
    const auto scopeText = ZCSJsonText(*json, "scope");
    const auto expires = json->find("expires_in");
    // A missing lifetime, or one sent as text such as "3600", leaves 0 and is not an error. The
    // number is read as a double and not simply cast, because casting a double outside the
    // integer's range is undefined.
    if (expires != json->end() && expires->is_number())
        expiresIn = util::SaturatingInt(expires->get<double>());
    accessToken = token.value_or("");
    tokenType = type.value_or("");
    scope = scopeText.value_or("");
    // Names the first gap in this order and records one error: with token_type and scope both
    // absent, the message names token_type. An empty text counts as missing. Members already
    // filled keep their values, so callers have to look at the error list.
    const char* missing = accessToken.empty() ? "access_token"
                          : tokenType.empty() ? "token_type"
                          : scope.empty()     ? "scope"
                                              : nullptr;
    if (missing)
        ZCSTKPErrorInfo::setErrorWithMessage(
            ZCS_RESULT_CODE_NG_PARSE_JSON,
            std::string("AccessToken parameter ") + missing + " is null.");
}

void ZCSTKPClientSecret::parse(const std::optional<nlohmann::json>& json) {
    clear();
    if (!json || json->is_null()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_JSON, "JSONObject is null.");
        return;
    }
    // A missing, null or empty secret ends in the same recorded error; a value of another kind
    // raises to the caller.
    clientSecret = ZCSJsonText(*json, "client_secret").value_or("");
    if (clientSecret.empty())
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_JSON,
                                             "ClientSecret data is null.");
}

void ZCSTKPDeviceCredential::clear() {
    clientId.clear();
    clientSecret = ZCSTKPClientSecret();
}

void ZCSTKPDeviceCredential::parse(const std::optional<nlohmann::json>& json) {
    clear();
    if (!json || json->is_null()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_JSON, "JSONObject is null.");
        return;
    }
    // Unlike the token's parse, this one catches the exception itself and records it as a parse
    // error. If client_id raises, the secret is not read; if the secret raises, the id is already
    // set, but getAuthorization still answers none because the secret is empty.
    try {
        clientId = ZCSJsonText(*json, "client_id").value_or("");
        // The secret sits in the same reply object as the id, so the whole object is handed on.
        clientSecret.parse(json);
    } catch (const std::exception& failure) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_JSON, failure.what());
    }
}

void ZCSTKPDeviceCredential::setCredentail(const std::string& id, const std::string& secret) {
    clientId = id;
    clientSecret.setClientSecret(secret);
}

// Id "id" and secret "pw" are joined to "id:pw" and give "aWQ6cHc=".
std::optional<std::string> ZCSTKPDeviceCredential::getAuthorization() const {
    if (clientId.empty() || clientSecret.getClientSecret().empty()) return std::nullopt;
    return ZCSBase64Encode(clientId + ":" + clientSecret.getClientSecret());
}

std::string ZCSBase64Encode(const std::string& bytes) {
    return util::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// "&" and "=" stay, so "a&b=c" comes back unchanged, while "%" is encoded: "%20" becomes "%2520".
// The text must therefore not be encoded already.
std::string ZCSUrlEncoding(const std::string& text) {
    // Unreserved characters, sub-delimiters and ":" "@" "/" "?" of a query (RFC 3986).
    return util::PercentEncode(text, "-._~!$&'()*+,;=:@/?");
}

// The text under key of a reply object: none when missing or null. Reading a key of anything but
// an object, or a value that is not a text, raises.
std::optional<std::string> ZCSJsonText(const nlohmann::json& json, const char* key) {
    // Without this check an array or number would look like an object that lacks the key, because
    // find answers end() for both.
    if (!json.is_object())
        throw std::runtime_error(std::string("cannot read \"") + key + "\" of a JSON " +
                                 json.type_name());
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    // Values are not converted: {"scope": 5} raises "scope" is a JSON number. An empty text is
    // returned as such, distinct from none, though the parse methods treat the two alike.
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is a JSON " + it->type_name() +
                                 ", not a text");
    return it->get<std::string>();
}

std::string zcs_decryptCredentials(const std::string& text) {
    return text;
}

}  // namespace pelor::ubodatamanager::tkp

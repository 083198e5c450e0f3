// Settings, requests and results of the token provider, and the replies of the account service.
#pragma once

// Settings, requests and results of the token provider, and the replies of the account service.
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pelor::ubodatamanager::tkp {

// Settings of the deployment: the account service's base address, the digest user name and
// password and the default realm. None has a built-in value; the configuration (or a test) sets
// them once for the process.
class ZCSTKPConfig {
public:
    static void setAccountServiceAddress(const std::string& address);
    static void setDigestName(const std::string& name);
    static void setDigestKey(const std::string& key);
    static void setRealm(const std::string& realm);
    static std::string getAccountServiceAddress();
    static std::string getDigestName();
    static std::string getDigestKey();
    static std::string getRealm();
};

// The connection settings of the token provider's requests.
class ZCSTKPTOLSConnectSetting {
public:
    ZCSTKPTOLSConnectSetting();
    ZCSTKPTOLSConnectSetting(int32_t retryCount, int64_t retryInterval, int32_t conTimeout,
                             std::string userAgent, std::string registrationServerName,
                             std::string tokenServerName);
    ZCSTKPTOLSConnectSetting(int32_t retryCount, int64_t retryInterval, int32_t conTimeout,
                             std::string userAgent, std::string registrationServerName,
                             std::string tokenServerName, const std::string& digestName,
                             const std::string& digestKey);
    ZCSTKPTOLSConnectSetting(const ZCSTKPTOLSConnectSetting&) = default;
    ZCSTKPTOLSConnectSetting& operator=(const ZCSTKPTOLSConnectSetting&) = default;

    int32_t getRetryCount() const { return m_RetryCount; }
    void setRetryCount(int32_t value) { m_RetryCount = value; }
    int64_t getRetryInterval() const { return m_RetryInterval; }
    void setRetryInterval(int64_t value) { m_RetryInterval = value; }
    int32_t getConTimeout() const { return m_ConTimeout; }
    void setConTimeout(int32_t value) { m_ConTimeout = value; }
    const std::string& getUserAgent() const { return m_UserAgent; }
    void setUserAgent(const std::string& value) { m_UserAgent = value; }
    // Both server addresses are answered with one trailing "/".
    std::string getRegistrationServerName() const;
    void setRegistrationServerName(const std::string& value) { m_RegistrationServerName = value; }
    std::string getTokenServerName() const;
    void setTokenServerName(const std::string& value) { m_TokenServerName = value; }
    const std::string& getDigestName() const { return m_DigestName; }
    void setDigestName(const std::string& value) { m_DigestName = value; }
    const std::string& getDigestKey() const { return m_DigestKey; }
    void setDigestKey(const std::string& value) { m_DigestKey = value; }
    double getRunLoopInterval() const { return m_ExecRunLoopInterval; }
    void setRunLoopInterval(double value) { m_ExecRunLoopInterval = value; }
    double getMainLoopExitTimeout() const { return m_ExecMainLoopExitTimeout; }
    void setMainLoopExitTimeout(double value) { m_ExecMainLoopExitTimeout = value; }
    // Process-wide: the settings carry the configured digest credentials.
    static bool needsDecryption();
    static void setDecryption(bool value);

    static std::string addTrailingSlash(const std::string& text);

private:
    int32_t m_RetryCount;
    int64_t m_RetryInterval;
    int32_t m_ConTimeout;
    std::string m_UserAgent;
    std::string m_RegistrationServerName;
    std::string m_TokenServerName;
    std::string m_DigestName;
    std::string m_DigestKey;
    double m_ExecRunLoopInterval;
    double m_ExecMainLoopExitTimeout;
};

// What a device registration asks the account service for.
class ZCSTKPDeviceRegistrationRequest {
public:
    std::optional<std::string> getApplicationId() const;
    void setApplicationId(std::optional<std::string> value);
    std::string getClient_name() const;
    void setClient_name(std::string value);
    std::string getClient_discription() const;
    void setClient_discription(std::string value);
    std::vector<std::string> getScopes() const;
    void setScopes(std::vector<std::string> value);
    std::vector<std::string> getDefault_scopes() const;
    void setDefault_scopes(std::vector<std::string> value);
    std::optional<std::string> getRealm() const;
    void setRealm(std::optional<std::string> value);

private:
    mutable std::mutex m_Mutex;
    std::optional<std::string> m_ApplicationId;
    std::string m_ClientName;
    std::string m_ClientDiscription;
    std::vector<std::string> m_Scopes;
    std::vector<std::string> m_DefaultScopes;
    std::optional<std::string> m_Realm;
};

// The outcome of an operation: code 0, or the first failure the operation recorded.
class ZCSTKPResult {
public:
    // Filled from the error list.
    ZCSTKPResult();
    ZCSTKPResult(int32_t resultCode, int32_t httpStatus, const std::string& errorCode);
    int32_t resultCode() const { return m_ResultCode; }
    int32_t httpStatusCode() const { return m_HttpStatusCode; }
    const std::string& errorCode() const { return m_ErrorCode; }
    const std::string& errorDescription() const { return m_ErrorDescription; }

protected:
    std::string m_ErrorCode;
    int32_t m_HttpStatusCode = 0;
    int32_t m_ResultCode = 0;
    std::string m_ErrorDescription;
};

class ZCSTKPResultAccessToken : public ZCSTKPResult {
public:
    ZCSTKPResultAccessToken() = default;
    ZCSTKPResultAccessToken(int32_t resultCode, int32_t statusCode, const std::string& errorCode,
                            std::string accessToken, std::string tokenType, int32_t expiresIn,
                            std::string scope);
    const std::string& accessToken() const { return m_AccessToken; }
    int32_t expiresIn() const { return m_ExpiresIn; }
    const std::string& scope() const { return m_Scope; }
    const std::string& tokenType() const { return m_TokenType; }

private:
    std::string m_AccessToken;
    int32_t m_ExpiresIn = 0;
    std::string m_Scope;
    std::string m_TokenType;
};

// The token reply. parse() records 702 for a missing object or key; reading a value of the
// wrong kind raises (the request's guard turns that into 699).
class ZCSTKPAccessToken {
public:
    void parse(const std::optional<nlohmann::json>& json);
    void clear();
    std::string accessToken;
    int32_t expiresIn = 0;
    std::string scope;
    std::string tokenType;
};

class ZCSTKPClientSecret {
public:
    void parse(const std::optional<nlohmann::json>& json);
    void clear() { clientSecret.clear(); }
    const std::string& getClientSecret() const { return clientSecret; }
    void setClientSecret(const std::string& value) { clientSecret = value; }
    std::string clientSecret;
};

// The client id and secret the account service issued.
class ZCSTKPDeviceCredential {
public:
    void parse(const std::optional<nlohmann::json>& json);
    void clear();
    const std::string& getClientId() const { return clientId; }
    const ZCSTKPClientSecret& getClientSecret() const { return clientSecret; }
    void setClientId(const std::string& value) { clientId = value; }
    void setCredentail(const std::string& id, const std::string& secret);
    // Base64 of id ":" secret; none when either is empty.
    std::optional<std::string> getAuthorization() const;
    std::string clientId;
    ZCSTKPClientSecret clientSecret;
};

// Standard Base64 (RFC 4648 alphabet, "=" padding).
std::string ZCSBase64Encode(const std::string& bytes);
// Percent-encodes a text for a URL query: letters, digits and the punctuation a query allows
// stay, every other byte of its UTF-8 form is encoded (a blank becomes %20).
std::string ZCSUrlEncoding(const std::string& text);
// The text under key of a reply object: none when missing or null. Reading a key of anything but
// an object, or a value that is not a text, raises std::runtime_error.
std::optional<std::string> ZCSJsonText(const nlohmann::json& json, const char* key);
// The identity: the digest credentials are kept as they are.
std::string zcs_decryptCredentials(const std::string& text);

}  // namespace pelor::ubodatamanager::tkp

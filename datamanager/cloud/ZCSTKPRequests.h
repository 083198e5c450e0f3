// The two requests to the account service and the reading of their replies.
#pragma once

// The two requests to the account service (device registration, client-credentials token):
// building, attempts, and the analysis of the last reply into the error list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/ZCSTKPExchange.h"
#include "cloud/ZCSTKPRecords.h"

namespace pelor::ubodatamanager::tkp {

class ZCSTKPAbstractTOLSProcess {
public:
    ZCSTKPAbstractTOLSProcess();
    virtual ~ZCSTKPAbstractTOLSProcess() = default;

    // Builds, sends and analyses the request; true when it gave its result object. Failures are
    // in the error list; nothing raised leaves it.
    bool processStart();
    // The analysed last response, or none.
    std::optional<ZCSTKPURLConnectionResponse> request();
    std::optional<ZCSTKPURLConnectionResponse> connectExecute(ZCSTKPSSLClientCert& exchange);
    static bool isRequestRetry(const std::optional<platform::HttpError>& error, int32_t retryCount,
                               int32_t executionCount);
    // Analyses the last response of the attempts.
    void analyse(ZCSTKPURLConnectionResponse& response);

    virtual std::string createHttpPost() const = 0;
    // Turns the parsed reply into the result object; false when there is none.
    virtual bool createResponse(const std::optional<nlohmann::json>& json) = 0;
    virtual std::optional<std::string> getRequestBody() = 0;
    virtual std::optional<platform::HeaderList> getRequestHeader() const;
    virtual std::string getRequestHeaderContentType() const = 0;
    virtual std::string getRequestPath() const = 0;
    const std::string& getRealm() const { return m_Realm; }
    std::string getHTTPMethod() const { return "POST"; }
    double getTimeoutSeconds() const { return m_Setting.getConTimeout() / 1000.0; }

protected:
    ZCSTKPTOLSConnectSetting m_Setting;
    std::string m_Realm;
};

class ZCSTKPTOLSDeviceRegistration : public ZCSTKPAbstractTOLSProcess {
public:
    ZCSTKPTOLSDeviceRegistration(std::string serialNumber,
                                 std::shared_ptr<const ZCSTKPDeviceRegistrationRequest> request);
    std::string createHttpPost() const override;
    bool createResponse(const std::optional<nlohmann::json>& json) override;
    std::optional<std::string> getRequestBody() override;
    std::string getRequestHeaderContentType() const override;
    std::string getRequestPath() const override;
    const ZCSTKPDeviceCredential& credential() const { return m_Credential; }

private:
    std::string m_SerialNumber;
    std::shared_ptr<const ZCSTKPDeviceRegistrationRequest> m_Request;
    ZCSTKPDeviceCredential m_Credential;
};

class ZCSTKPTOLSTokenClientCredentials : public ZCSTKPAbstractTOLSProcess {
public:
    // None (103 recorded) for an empty authorization.
    static std::unique_ptr<ZCSTKPTOLSTokenClientCredentials> initWithAuthorization(
        const std::string& authorization, std::vector<std::string> scope, const std::string& realm);
    std::string createHttpPost() const override;
    bool createResponse(const std::optional<nlohmann::json>& json) override;
    std::optional<std::string> getRequestBody() override;
    std::optional<platform::HeaderList> getRequestHeader() const override;
    std::string getRequestHeaderContentType() const override;
    std::string getRequestPath() const override;
    const ZCSTKPAccessToken& token() const { return m_Token; }

private:
    ZCSTKPTOLSTokenClientCredentials() = default;
    std::string m_Authorization;
    std::vector<std::string> m_Scope;
    ZCSTKPAccessToken m_Token;
};

}  // namespace pelor::ubodatamanager::tkp

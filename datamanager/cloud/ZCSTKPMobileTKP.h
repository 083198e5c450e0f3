// The token provider: bearer tokens of the cloud-connect service from the account service.
#pragma once

// The token provider: bearer tokens of the cloud-connect service from the account service,
// and the device registration that issues the client credential they need. Every operation
// blocks its caller until the service has answered or the attempts are used up.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/ZCSTKPRecords.h"

namespace pelor::ubodatamanager::tkp {

class ZCSTKPMobileTKP {
public:
    ZCSTKPMobileTKP();
    explicit ZCSTKPMobileTKP(const ZCSTKPTOLSConnectSetting& setting);
    // The token provider keeps its own copy.
    void setTOLSConnectSetting(const std::optional<ZCSTKPTOLSConnectSetting>& setting);
    // A client-credentials token for the scopes; no realm means the configured default.
    ZCSTKPResultAccessToken getAccessToken(const std::vector<std::string>& scopes,
                                           const std::optional<std::string>& realm);
    // Registers the installation and stores the credential the service issues.
    ZCSTKPResult registerDevice(const std::shared_ptr<ZCSTKPDeviceRegistrationRequest>& request);
    // The installation's device id, none when it has none.
    std::optional<std::string> getSerialNumber();
};

class ZCSTKPClientCredentialsAccessToken {
public:
    ZCSTKPResultAccessToken getAccessToken(const std::vector<std::string>& scopes,
                                           const std::string& realm);
};

class ZCSTKPDeviceRegistration {
public:
    ZCSTKPResult registerDevice(const std::shared_ptr<ZCSTKPDeviceRegistrationRequest>& request);
    static bool inputCheck(const std::shared_ptr<ZCSTKPDeviceRegistrationRequest>& request);
};

}  // namespace pelor::ubodatamanager::tkp

// The token provider: device registration and bearer tokens, one operation at a time.
#include "cloud/ZCSTKPMobileTKP.h"

#include <mutex>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPErrorInfo.h"
#include "cloud/ZCSTKPRequests.h"
#include "cloud/ZCSTKPStore.h"

namespace pelor::ubodatamanager::tkp {

namespace {
// One token-provider operation at a time in the process: the store caches and the error list
// are process-wide.
std::mutex& OperationMutex() {
    // Built on the first call, which C++ makes thread-safe. The mutex is not recursive, so a
    // method that holds it must not call another locking method of ZCSTKPMobileTKP; the worker
    // classes below therefore take no lock themselves.
    static std::mutex mutex;
    return mutex;
}
}  // namespace

ZCSTKPMobileTKP::ZCSTKPMobileTKP() {
    ZCSTKPErrorInfo::sharedInstance();
}

// Setting the values goes through the operation lock, so this constructor waits while another
// operation is running.
ZCSTKPMobileTKP::ZCSTKPMobileTKP(const ZCSTKPTOLSConnectSetting& setting) : ZCSTKPMobileTKP() {
    setTOLSConnectSetting(setting);
}

// Held back until a running operation ends, so its settings cannot change halfway. The settings go
// to the process-wide system object and thus apply to every ZCSTKPMobileTKP, not just this one.
void ZCSTKPMobileTKP::setTOLSConnectSetting(
    const std::optional<ZCSTKPTOLSConnectSetting>& setting) {
    std::lock_guard<std::mutex> lock(OperationMutex());
    ZCSTKPMobileTKPSystem::getInstance()->setTOLSConnectSetting(setting);
}

ZCSTKPResultAccessToken ZCSTKPMobileTKP::getAccessToken(const std::vector<std::string>& scopes,
                                                        const std::optional<std::string>& realm) {
    // Only a missing realm is replaced; an empty text is passed on as given.
    const std::string realmText = realm ? *realm : ZCSTKPConfig::getRealm();
    std::lock_guard<std::mutex> lock(OperationMutex());
    // Results take the first recorded error, so leftovers of an earlier operation have to go
    // before the work starts. The second reset must wait until the result has copied its error.
    ZCSTKPErrorInfo::resetErrors();
    ZCSTKPResultAccessToken result =
        ZCSTKPClientCredentialsAccessToken().getAccessToken(scopes, realmText);
    ZCSTKPErrorInfo::resetErrors();
    return result;
}

ZCSTKPResult ZCSTKPMobileTKP::registerDevice(
    const std::shared_ptr<ZCSTKPDeviceRegistrationRequest>& request) {
    // The default is written into the caller's own object, which keeps it after the call. A null
    // request passes through here and is refused by inputCheck.
    if (request && !request->getRealm()) request->setRealm(ZCSTKPConfig::getRealm());
    std::lock_guard<std::mutex> lock(OperationMutex());
    ZCSTKPErrorInfo::resetErrors();
    ZCSTKPResult result = ZCSTKPDeviceRegistration().registerDevice(request);
    ZCSTKPErrorInfo::resetErrors();
    return result;
}

std::optional<std::string> ZCSTKPMobileTKP::getSerialNumber() {
    std::lock_guard<std::mutex> lock(OperationMutex());
    ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    const std::string serial = ZCSTKPMobileTKPSystem::getInstance()->getSerialNumber();
    if (serial.empty()) return std::nullopt;
    return serial;
}

// Each early return builds its result from the error list, so a failing step must record its error
// first; with an empty list the result would read code 0 with no token.
ZCSTKPResultAccessToken ZCSTKPClientCredentialsAccessToken::getAccessToken(
    const std::vector<std::string>& scopes, const std::string& realm) {
    auto* system = ZCSTKPMobileTKPSystem::getInstance();
    ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    if (ZCSTKPErrorInfo::isError()) return ZCSTKPResultAccessToken();
    if (!system->serialNumberCheck() || ZCSTKPErrorInfo::isError())
        return ZCSTKPResultAccessToken();
    const ZCSTKPDeviceCredential credential = system->getDeviceCredential();
    if (ZCSTKPErrorInfo::isError()) return ZCSTKPResultAccessToken();
    // A credential lacking its id or secret goes on as an empty text.
    const std::string authorization = credential.getAuthorization().value_or("");
    auto request =
        ZCSTKPTOLSTokenClientCredentials::initWithAuthorization(authorization, scopes, realm);
    if (!request) return ZCSTKPResultAccessToken();
    if (!request->processStart()) return ZCSTKPResultAccessToken();
    // The reference points into the request, which must live until the result has copied the
    // texts.
    const ZCSTKPAccessToken& token = request->token();
    return ZCSTKPResultAccessToken(ZCS_RESULT_CODE_OK, 0, "", token.accessToken, token.tokenType,
                                   token.expiresIn, token.scope);
}

bool ZCSTKPDeviceRegistration::inputCheck(
    const std::shared_ptr<ZCSTKPDeviceRegistrationRequest>& request) {
    if (!request) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_INPUT_PARAM,
                                             "deviceRegistrationRequest is invalid.");
        return false;
    }
    // The application id is optional and not checked. An empty configured realm fails here too,
    // since registerDevice has already filled in the default.
    if (request->getRealm().value_or("").empty() || request->getClient_name().empty() ||
        request->getClient_discription().empty() || request->getScopes().empty() ||
        request->getDefault_scopes().empty()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_INPUT_PARAM,
                                             "deviceRegistrationRequest information is invalid.");
        return false;
    }
    return true;
}

ZCSTKPResult ZCSTKPDeviceRegistration::registerDevice(
    const std::shared_ptr<ZCSTKPDeviceRegistrationRequest>& request) {
    if (!inputCheck(request)) return ZCSTKPResult();
    auto* system = ZCSTKPMobileTKPSystem::getInstance();
    ZCSTKPMobileTKPFileManager::getInstance()->initialize();
    if (ZCSTKPErrorInfo::isError()) return ZCSTKPResult();
    const auto info = system->getMobileTKPInfo();
    if (ZCSTKPErrorInfo::isError()) return ZCSTKPResult();
    std::string serial = info ? info->getSerialNumber() : std::string();
    // A serial number is created only when none is stored, so registering again keeps the existing
    // one.
    if (serial.empty()) {
        system->createMobileTKPInfo();
        serial = system->getSerialNumber();
        if (serial.empty()) {
            ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_CREATE_SERIALNUMBER,
                                                 "serialNumber is empty.");
            return ZCSTKPResult();
        }
    }
    if (ZCSTKPErrorInfo::isError()) return ZCSTKPResult();
    ZCSTKPTOLSDeviceRegistration registration(serial, request);
    if (!registration.processStart()) return ZCSTKPResult();
    // Reached only after the service has answered successfully, so a failed request does not
    // replace the stored credential here. Storing reports failure through the error list, hence
    // the check that follows.
    system->setDeviceCredential(registration.credential());
    if (ZCSTKPErrorInfo::isError()) return ZCSTKPResult();
    return ZCSTKPResult(ZCS_RESULT_CODE_OK, 0, "");
}

}  // namespace pelor::ubodatamanager::tkp

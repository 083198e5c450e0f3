// What the token provider keeps between runs: the device id file and the keychain entries.
#include "cloud/ZCSTKPStore.h"

#include <unistd.h>

#include <cctype>
#include <mutex>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPErrorInfo.h"
#include "core/util/RandomBytes.h"
#include "platform/Folders.h"
#include "platform/Keychain.h"

namespace pelor::ubodatamanager::tkp {

namespace {

// Keeps the device's serial number and client credential between runs and caches both in a
// process-wide object. initialize has to run first: until a folder is made its path is empty, and
// then loading gives nothing, storing records an error and deleting does nothing.
// ZCSTKPMobileTKPSystem answers from its cache and otherwise reads the serial number from the file
// and the credential from the keychain. Its writes drop the cached value, so the next read shows
// what was really stored. The mutex guards the two path strings, not those cached values.
std::mutex g_PathMutex;
std::string g_InfoPath;
std::string g_CredentialPath;

std::string BaseFolder() {
    return platform::ApplicationSupportFolder() + "/Pelor/" + ZCS_DIRECTORY_BASIC;
}

void DeletePath(const std::string& path) {
    // The result of unlink is ignored, so deleting a file that does not exist is no error. The
    // empty path of an unmade folder is skipped.
    if (!path.empty()) unlink(path.c_str());
}

// A version 4 UUID in upper-case hexadecimal, "-" between its groups.
std::string NewUuid() {
    unsigned char bytes[16];
    util::RandomBytes(bytes, sizeof bytes);
    // The upper half of byte 6 becomes 4, the version: 0xAB turns into 0x4B. Byte 8 keeps its low
    // six bits and gets the variant bits 10 on top, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

}  // namespace

ZCSTKPMobileTKPFileManager* ZCSTKPMobileTKPFileManager::getInstance() {
    static ZCSTKPMobileTKPFileManager instance;
    return &instance;
}

void ZCSTKPMobileTKPFileManager::initialize() {
    const std::string base = BaseFolder();
    const std::string credentials =
        platform::ApplicationSupportFolder() + "/Pelor/" + ZCS_DIRECTORY_CREDENTIALS;
    // Both folders are tried before the lock is taken, which keeps file access out of the locked
    // section. They are independent: if one fails, the other still gets its path, and the failed
    // one keeps whatever path it had.
    const bool baseMade = platform::MakeFolder(base, 0700, true) == 0;
    const bool credentialsMade = platform::MakeFolder(credentials, 0700, true) == 0;
    std::lock_guard<std::mutex> lock(g_PathMutex);
    if (baseMade) {
        g_InfoPath = base + "/" + ZCS_FILE_NAME_MOBILE_TKP_INFO;
    } else {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_INVALID_DIRECTORY,
                                             "Can not make a directory with " + base);
    }
    if (credentialsMade) {
        g_CredentialPath = credentials + "/" + ZCS_FILE_NAME_DEVICE_CREDENTIAL;
    } else {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_INVALID_DIRECTORY,
                                             "Can not make directory with " + credentials);
    }
}

std::string ZCSTKPMobileTKPFileManager::mobileTKPInfoPath() {
    std::lock_guard<std::mutex> lock(g_PathMutex);
    // Returns a copy made under the lock, so callers can use the path after the lock is released.
    return g_InfoPath;
}

std::string ZCSTKPMobileTKPFileManager::deviceCredentialPath() {
    std::lock_guard<std::mutex> lock(g_PathMutex);
    return g_CredentialPath;
}

void ZCSTKPMobileTKPFileManager::resetForTesting() {
    std::lock_guard<std::mutex> lock(g_PathMutex);
    g_InfoPath.clear();
    g_CredentialPath.clear();
}

std::optional<platform::StringDictionary> ZCSTKPMobileTKPFileManager::loadMobileTKPInfo() const {
    const std::string path = mobileTKPInfoPath();
    if (path.empty()) return std::nullopt;
    return platform::ReadPropertyList(path);
}

void ZCSTKPMobileTKPFileManager::storedMobileTKPInfo(const platform::StringDictionary& properties) {
    // An empty dictionary is refused before the file is touched, so stored data is not replaced by
    // nothing.
    if (properties.empty()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_NO_WRITE_DATA,
                                             "mobileTKPinfo is empty.");
        return;
    }
    const std::string path = mobileTKPInfoPath();
    if (path.empty() || !platform::WritePropertyList(path, properties))
        ZCSTKPErrorInfo::setErrorWithCode(ZCS_RESULT_CODE_NG_FILE_WRITE);
}

void ZCSTKPMobileTKPFileManager::deleteMobileTKPInfo() {
    DeletePath(mobileTKPInfoPath());
}

void ZCSTKPMobileTKPFileManager::deleteDeviceCredential() {
    DeletePath(deviceCredentialPath());
}

void ZCSTKPMobileTKPInfo::createSerialNumber() {
    // The loop below appends, so an earlier number has to go first. The result has 32 digits.
    clear();
    for (const char c : NewUuid())
        if (c != '-') m_SerialNumber += c;
}

platform::StringDictionary ZCSTKPMobileTKPInfo::getProperties() const {
    return {{ZCS_KEY_SERIAL_NUMBER, m_SerialNumber}};
}

// Clears first, so a failed parse leaves an empty serial number and not the old one. A key with an
// empty value is accepted without an error here; serialNumberCheck is what catches it.
void ZCSTKPMobileTKPInfo::parse(const std::optional<platform::StringDictionary>& properties) {
    clear();
    if (!properties || properties->empty()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_PROPERTY,
                                             "mobileTKP property is empty.");
        return;
    }
    const auto it = properties->find(ZCS_KEY_SERIAL_NUMBER);
    if (it == properties->end()) {
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_PARSE_PROPERTY,
                                             "serialNumber is empty.");
        return;
    }
    m_SerialNumber = it->second;
}

ZCSTKPMobileTKPSystem* ZCSTKPMobileTKPSystem::getInstance() {
    static ZCSTKPMobileTKPSystem instance;
    return &instance;
}

// A missing keychain entry becomes empty text, and that result is cached as well. The keychain is
// not asked again until deleteDeviceCredential drops the cache.
ZCSTKPDeviceCredential ZCSTKPMobileTKPSystem::getDeviceCredential() {
    if (!m_Credential) {
        ZCSTKPDeviceCredential credential;
        credential.setCredentail(platform::KeychainLookup(ZCS_KEYCHAIN_CLIENT_ID).value_or(""),
                                 platform::KeychainLookup(ZCS_KEYCHAIN_CLIENT_SECRET).value_or(""));
        m_Credential = credential;
    }
    return *m_Credential;
}

void ZCSTKPMobileTKPSystem::setDeviceCredential(const ZCSTKPDeviceCredential& credential) {
    const auto idStored = platform::KeychainStore(ZCS_KEYCHAIN_CLIENT_ID, credential.getClientId());
    if (!idStored.ok)
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_KEYSTORE_ERR, idStored.message);
    // The secret is stored even if the id failed, so one call can record two errors.
    const auto secretStored = platform::KeychainStore(
        ZCS_KEYCHAIN_CLIENT_SECRET, credential.getClientSecret().getClientSecret());
    if (!secretStored.ok)
        ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_KEYSTORE_ERR, secretStored.message);
    // Runs even after a failed store, so the next getDeviceCredential reads the keychain and not
    // an outdated cache. It leaves the keychain entries alone, which matters here because they
    // were just written.
    deleteDeviceCredential();
}

void ZCSTKPMobileTKPSystem::deleteDeviceCredential() {
    m_Credential.reset();
    ZCSTKPMobileTKPFileManager::getInstance()->deleteDeviceCredential();
}

// The new number is not put in the cache. The next getMobileTKPInfo reads it from the file, so a
// failed write shows up as a missing number.
void ZCSTKPMobileTKPSystem::createMobileTKPInfo() {
    deleteMobileTKPInfo();
    ZCSTKPMobileTKPInfo info;
    info.createSerialNumber();
    ZCSTKPMobileTKPFileManager::getInstance()->storedMobileTKPInfo(info.getProperties());
}

std::optional<ZCSTKPMobileTKPInfo> ZCSTKPMobileTKPSystem::getMobileTKPInfo() {
    if (m_MobileTkpInfo) return m_MobileTkpInfo;
    const auto properties = ZCSTKPMobileTKPFileManager::getInstance()->loadMobileTKPInfo();
    // Having no file is not cached, so a later call looks again. A file that fails to parse is
    // cached as an empty number until deleteMobileTKPInfo.
    if (!properties) return std::nullopt;
    ZCSTKPMobileTKPInfo info;
    info.parse(properties);
    m_MobileTkpInfo = info;
    return m_MobileTkpInfo;
}

void ZCSTKPMobileTKPSystem::deleteMobileTKPInfo() {
    m_MobileTkpInfo.reset();
    ZCSTKPMobileTKPFileManager::getInstance()->deleteMobileTKPInfo();
}

std::string ZCSTKPMobileTKPSystem::getSerialNumber() {
    const auto info = getMobileTKPInfo();
    return info ? info->getSerialNumber() : std::string();
}

// An empty number covers a missing file, a failed parse and an empty value alike. The info file,
// credential file and both caches are then dropped, so damaged data is not read again.
bool ZCSTKPMobileTKPSystem::serialNumberCheck() {
    if (!getSerialNumber().empty()) return true;
    deleteMobileTKPInfo();
    deleteDeviceCredential();
    ZCSTKPErrorInfo::setErrorWithMessage(ZCS_RESULT_CODE_NG_DEVICE_CREDENTIAL,
                                         "serialNumber check error.");
    return false;
}

void ZCSTKPMobileTKPSystem::setTOLSConnectSetting(
    const std::optional<ZCSTKPTOLSConnectSetting>& setting) {
    // Passing no setting returns to the defaults. Request objects that already exist keep the copy
    // they took.
    m_TolsConnectSetting = setting ? *setting : ZCSTKPTOLSConnectSetting();
}

ZCSTKPTOLSConnectSetting ZCSTKPMobileTKPSystem::getTOLSConnectSetting() {
    if (!m_TolsConnectSetting) m_TolsConnectSetting = ZCSTKPTOLSConnectSetting();
    return *m_TolsConnectSetting;
}

void ZCSTKPMobileTKPSystem::resetForTesting() {
    m_Credential.reset();
    m_MobileTkpInfo.reset();
    m_TolsConnectSetting.reset();
}

}  // namespace pelor::ubodatamanager::tkp

// What the token provider keeps between runs.
#pragma once

// What the token provider keeps between runs: the device id in a property-list file under the
// Application Support folder, the issued client id and secret in the desktop's credential store,
// and the process-wide caches and settings of the token provider.
#include <memory>
#include <optional>
#include <string>

#include "cloud/ZCSTKPRecords.h"
#include "platform/PropertyList.h"

namespace pelor::ubodatamanager::tkp {

class ZCSTKPMobileTKPFileManager {
public:
    static ZCSTKPMobileTKPFileManager* getInstance();
    // Makes the base and credentials folders (mode 0700, with parents) and sets the file paths;
    // records 1000 for a folder that cannot be made.
    void initialize();
    std::optional<platform::StringDictionary> loadMobileTKPInfo() const;
    void storedMobileTKPInfo(const platform::StringDictionary& properties);
    void deleteMobileTKPInfo();
    void deleteDeviceCredential();
    // The paths once initialize has set them ("" before).
    static std::string mobileTKPInfoPath();
    static std::string deviceCredentialPath();
    // Forgets the paths (tests that change the home folder).
    static void resetForTesting();
};

class ZCSTKPMobileTKPInfo {
public:
    void clear() { m_SerialNumber.clear(); }
    // A new device id: a random UUID in upper-case hexadecimal without its "-".
    void createSerialNumber();
    const std::string& getSerialNumber() const { return m_SerialNumber; }
    void setSerialNumber(const std::string& value) { m_SerialNumber = value; }
    platform::StringDictionary getProperties() const;
    void parse(const std::optional<platform::StringDictionary>& properties);

private:
    std::string m_SerialNumber;
};

class ZCSTKPMobileTKPSystem {
public:
    static ZCSTKPMobileTKPSystem* getInstance();
    // From the cache or the credential store; an empty credential when it holds none.
    ZCSTKPDeviceCredential getDeviceCredential();
    // Stores id and secret in the credential store (200 with the store's message when either
    // fails), then drops the cache and the credential file.
    void setDeviceCredential(const ZCSTKPDeviceCredential& credential);
    void deleteDeviceCredential();
    void createMobileTKPInfo();
    std::optional<ZCSTKPMobileTKPInfo> getMobileTKPInfo();
    void deleteMobileTKPInfo();
    std::string getSerialNumber();
    bool serialNumberCheck();
    void setTOLSConnectSetting(const std::optional<ZCSTKPTOLSConnectSetting>& setting);
    ZCSTKPTOLSConnectSetting getTOLSConnectSetting();
    // Drops caches and settings (tests).
    void resetForTesting();

private:
    std::optional<ZCSTKPDeviceCredential> m_Credential;
    std::optional<ZCSTKPMobileTKPInfo> m_MobileTkpInfo;
    std::optional<ZCSTKPTOLSConnectSetting> m_TolsConnectSetting;
};

}  // namespace pelor::ubodatamanager::tkp

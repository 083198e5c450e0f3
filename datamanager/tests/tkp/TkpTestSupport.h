// Shared set-up of the token provider's tests: a private home folder and deployment settings.
#pragma once

// Shared set-up of the token provider's tests: a private home folder, the deployment settings
// set directly, and a loopback account service behind its digest gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/ZCSTKPErrorInfo.h"
#include "cloud/ZCSTKPRecords.h"
#include "cloud/ZCSTKPStore.h"
#include "support/AccountServiceGate.h"
#include "support/CloudTestSupport.h"
#include "support/DmTestEnvironment.h"

namespace dm_test {

inline constexpr const char* kDigestUser = "tkp-user";
// This is the UTF-8 form, which the client is configured with. The gate gets the Latin-1 form
// below, so a digest matches just when the client converts before hashing. In both literals the
// "s" ends the hex escape, as it is no hex digit.
inline constexpr const char* kDigestPassword = "p\xc3\xa4ssword";  // "ä" outside ASCII
inline constexpr const char* kDigestPasswordLatin1 = "p\xe4ssword";

// The provider keeps its settings, errors and managers in static or singleton state, so this
// fixture resets them on both sides of a test and gives each test its own folder and gate.
class TkpTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace tkp = pelor::ubodatamanager::tkp;
        // The gate listens on this machine, and a proxy taken from the environment could divert
        // the requests meant for it.
        ClearProxyEnvironment();
        m_Home = std::make_unique<TempFolder>();
        // Both variables are redirected before the managers are reset below, so a path looked up
        // from then on lies in the temporary folder.
        m_HomeEnv = std::make_unique<ScopedEnv>("HOME", m_Home->Path());
        m_DataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_Home->Path("data"));
        m_Gate = std::make_unique<AccountServiceGate>(kDigestUser, kDigestPasswordLatin1);
        // The gate has to exist by now, because its address is known only from the running object.
        tkp::ZCSTKPConfig::setAccountServiceAddress(m_Gate->BaseUrl());
        tkp::ZCSTKPConfig::setDigestName(kDigestUser);
        tkp::ZCSTKPConfig::setDigestKey(kDigestPassword);
        tkp::ZCSTKPConfig::setRealm("default realm");
        tkp::ZCSTKPMobileTKPFileManager::resetForTesting();
        tkp::ZCSTKPMobileTKPSystem::getInstance()->resetForTesting();
        tkp::ZCSTKPErrorInfo::resetErrors();
        tkp::ZCSTKPTOLSConnectSetting setting;
        setting.setConTimeout(2000);
        setting.setRunLoopInterval(0.02);
        // Applied after the reset above, since both act on the same singleton.
        Apply(setting);
    }
    void TearDown() override {
        namespace tkp = pelor::ubodatamanager::tkp;
        tkp::ZCSTKPErrorInfo::resetErrors();
        tkp::ZCSTKPMobileTKPFileManager::resetForTesting();
        tkp::ZCSTKPMobileTKPSystem::getInstance()->resetForTesting();
        // Tears down in the reverse order of SetUp: the variables naming the folder go before the
        // folder itself.
        m_Gate.reset();
        m_DataEnv.reset();
        m_HomeEnv.reset();
        m_Home.reset();
    }
    static void Apply(const pelor::ubodatamanager::tkp::ZCSTKPTOLSConnectSetting& setting) {
        pelor::ubodatamanager::tkp::ZCSTKPMobileTKPSystem::getInstance()->setTOLSConnectSetting(
            setting);
    }
    std::string Home(const std::string& sub = "") const { return m_Home->Path(sub); }
    std::string BaseFolder() const { return Home("data/Pelor/mobileTKP"); }
    // Valid from SetUp until TearDown, which empties the pointer.
    AccountServiceGate& Gate() { return *m_Gate; }

private:
    std::unique_ptr<TempFolder> m_Home;
    std::unique_ptr<ScopedEnv> m_HomeEnv;
    std::unique_ptr<ScopedEnv> m_DataEnv;
    std::unique_ptr<AccountServiceGate> m_Gate;
};

// Lists code and message in index order. A missing message becomes an empty string, so a test
// can't tell the two apart: an entry {102, ""} fits either.
inline std::vector<std::pair<long, std::string>> RecordedErrors() {
    namespace tkp = pelor::ubodatamanager::tkp;
    std::vector<std::pair<long, std::string>> out;
    for (std::size_t i = 0; i < tkp::ZCSTKPErrorInfo::errorCount(); ++i)
        out.emplace_back(tkp::ZCSTKPErrorInfo::errorCodeAtIndex(i),
                         tkp::ZCSTKPErrorInfo::userInfoDataWithKey("MESSAGE", i).value_or(""));
    return out;
}

}  // namespace dm_test

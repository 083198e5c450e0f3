// Process-state resets and a private store environment for the tests.
#pragma once

// Process-state resets and a store environment of its own for the tests of the commands, the store
// and the ground services.
#include "base/config/UBOConfig.h"
#include "base/log/CLogger.h"
#include "support/DmTestEnvironment.h"

namespace dm_test {

// Logging off and no configuration, as at process start.
inline void ResetProcessState() {
    pelor::ubodatamanager::CLogger::GetInstance().Create(
        "UboDataManager", pelor::ubodatamanager::CLogger::LOG_LEVEL_TRACE, 0, nullptr);
    pelor::ubodatamanager::UBOConfig::sharedInstance().initialize(nlohmann::json());
}

// A data folder, temporary folder and configuration folder of the test's own, and the given
// configuration.
class StoreEnvironment {
public:
    explicit StoreEnvironment(const std::string& config = "{}")
        : m_Data("XDG_DATA_HOME", m_Root.Path("data")),
          m_Tmp("TMPDIR", m_Root.Path("tmp")),
          m_Config("XDG_CONFIG_HOME", m_Root.Path("config")) {
        std::filesystem::create_directories(m_Root.Path("data"));
        std::filesystem::create_directories(m_Root.Path("tmp"));
        pelor::ubodatamanager::UBOConfig::sharedInstance().initialize(config);
    }
    ~StoreEnvironment() { ResetProcessState(); }
    const TempFolder& Root() const { return m_Root; }

private:
    TempFolder m_Root;
    ScopedEnv m_Data;
    ScopedEnv m_Tmp;
    ScopedEnv m_Config;
};

}  // namespace dm_test

// The user-interface language, cached and kept as "lang" in settings/settings.json.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace pelor::sdk::rendering {

// The user-interface language: cached once known, kept as "lang" in settings/settings.json.
// The printing calls read it without the controller's language lock, so the manager
// serialises its own operations.
class CSettingsManager {
public:
    CSettingsManager();
    ~CSettingsManager();

    std::string SetLanguage(const std::string& request);
    // Raises CTavoException when the settings file cannot be read or written.
    std::string GetLanguage();
    // Raises CTavoException (2002) when the code cannot be stored.
    void SetLangCode(const std::string& code);
    // The identifier of the user's locale ("ll_RR"), without codeset or modifier.
    std::string GetUserLanguage();

    static const std::vector<std::string>& LangList();
    static bool IsSupported(const std::string& code);

private:
    void SetLangCodeLocked(const std::string& code);
    std::string SettingsFilePath() const;

    std::recursive_mutex m_Mutex;
    std::string m_LangCode;
    const std::string m_SettingsDir = "settings";
    const std::string m_SettingFileName = "settings.json";
};

}  // namespace pelor::sdk::rendering

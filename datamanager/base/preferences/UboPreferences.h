// Small text settings of the library and the host in the per-user defaults store.
#pragma once

#include <string>

#include "platform/UserDefaults.h"

namespace pelor::ubodatamanager {

// Small text settings of the library and the host in the per-user defaults store, where they
// survive restarts.
class UboPreferences {
public:
    static UboPreferences& sharedManager();

    // Stores value under key and writes the store out at once.
    void setPreferences(const std::string& key, const std::string& value);
    // The stored text; "" when nothing, an empty text or no text is stored.
    std::string getPreferences(const std::string& key);

    // The folder of the preferences file.
    static std::string preferencesFolder();

    // Replaces the store (tests); null restores the preferences file of the platform.
    static void SetStore(platform::IUserDefaults* store);

private:
    UboPreferences() = default;
    platform::IUserDefaults& Store();
};

namespace commands {

// The host's preference commands, from the argument text to the reply text.
// {"key", "value"} stores the value; answers "".
std::string setPreferences(const std::string& arguments);
// {"key"}: answers the stored text itself, "" when absent.
std::string getPreferences(const std::string& arguments);
// {"keys": [...]}: answers an object of every key's stored text, or null for no keys.
std::string getMultPreferences(const std::string& arguments);

}  // namespace commands

}  // namespace pelor::ubodatamanager

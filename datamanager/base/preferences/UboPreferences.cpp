// The library's and host's small text settings in the per-user defaults store.
#include "base/preferences/UboPreferences.h"

#include <atomic>

#include "base/log/CLogger.h"
#include "base/paths/ResourceFolder.h"
#include "core/json/CJsonObject.h"
#include "platform/Folders.h"

namespace pelor::ubodatamanager {

namespace {

// Routes text settings to one key-value store, which is either the platform's JSON file or a
// replacement held in this pointer. The command functions parse a JSON request, go through the
// shared manager and return text, and the manager asks Store for the current target on each
// access. A replacement therefore takes effect from the next access on, without a restart.
std::atomic<platform::IUserDefaults*> g_replacedStore{nullptr};

std::string PreferencesFilePath() {
    return UboPreferences::preferencesFolder() + "/preferences.json";
}

}  // namespace

std::string UboPreferences::preferencesFolder() {
    return platform::ConfigFolder() + "/Pelor/" + ApplicationFolderName();
}

UboPreferences& UboPreferences::sharedManager() {
    static UboPreferences instance;
    return instance;
}

void UboPreferences::SetStore(platform::IUserDefaults* store) {
    // Only the pointer is kept, so the caller still owns the store and must keep it alive until it
    // is replaced and no call is using it.
    g_replacedStore.store(store);
}

platform::IUserDefaults& UboPreferences::Store() {
    platform::IUserDefaults* replaced = g_replacedStore.load();
    if (replaced != nullptr) {
        return *replaced;
    }
    // The file store is built on the first access that finds no replacement, and the same instance
    // serves again after a replacement is withdrawn.
    static platform::JsonFileUserDefaults file(PreferencesFilePath);
    return file;
}

void UboPreferences::setPreferences(const std::string& key, const std::string& value) {
    Store().Set(key, value);
}

std::string UboPreferences::getPreferences(const std::string& key) {
    // An absent key and a stored empty text look the same to the caller.
    return Store().Get(key).value_or("");
}

namespace commands {

std::string setPreferences(const std::string& arguments) {
    json::CJsonObject request(arguments);
    std::string key;
    std::string value;
    request.GetStringValue(key, "key");
    request.GetStringValue(value, "value");
    UboPreferences::sharedManager().setPreferences(key, value);
    return "";
}

std::string getPreferences(const std::string& arguments) {
    json::CJsonObject request(arguments);
    std::string key;
    request.GetStringValue(key, "key");
    return UboPreferences::sharedManager().getPreferences(key);
}

std::string getMultPreferences(const std::string& arguments) {
    UBO_LOG(LOG_LEVEL_TRACE, "UBODesktop::getMultPreferences");
    json::CJsonObject request(arguments);
    std::vector<std::string> keys;
    request.GetStringArrayValue(keys, "keys");
    json::CJsonObject reply;
    for (const std::string& key : keys) {
        // Each key is a separate access to the store, so a write from another thread between two
        // keys can show in one value and not in the other.
        reply.SetStringValue(key, UboPreferences::sharedManager().getPreferences(key));
    }
    std::string text;
    reply.ToJsonString(text);
    return text;
}

}  // namespace commands

}  // namespace pelor::ubodatamanager

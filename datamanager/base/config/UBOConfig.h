// The process-wide configuration the host passes to initialize.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pelor::ubodatamanager {

// The process-wide configuration: the object the host passes to initialize, a few keys copied
// into typed properties, any other top-level key answered by name.
class UBOConfig {
public:
    static UBOConfig& sharedInstance();

    // Replaces every property from the configuration; a value that is not an object counts as
    // no configuration.
    void initialize(const nlohmann::json& config);
    // The same from a JSON text; a text that does not parse counts as no configuration.
    void initialize(const std::string& configText);

    // The top-level value under key as a text: strings as they are, numbers and booleans as
    // their JSON text; "" for an absent key, null, an object or an array.
    std::string stringForKey(const std::string& key) const;
    // The top-level value as a 32-bit integer: numbers cut toward zero, a text's leading
    // decimal integer, both saturated at the 32-bit limits; 0 for anything else.
    int numberForKey(const std::string& key) const;

    nlohmann::json config() const;
    // Text properties: none when the key was absent.
    std::optional<std::string> docPath() const;
    std::optional<std::string> appBasePath() const;
    std::optional<std::string> appVersion() const;
    std::optional<std::string> appName() const;
    int logLevel() const;
    int logChannels() const;
    std::optional<std::string> logFileName() const;

private:
    UBOConfig() = default;

    mutable std::mutex m_Mutex;
    nlohmann::json m_Config;
    std::optional<std::string> m_DocPath;
    std::optional<std::string> m_AppBasePath;
    std::optional<std::string> m_AppVersion;
    std::optional<std::string> m_AppName;
    int m_LogLevel = 0;
    int m_LogChannels = 0;
    std::optional<std::string> m_LogFileName;
};

}  // namespace pelor::ubodatamanager

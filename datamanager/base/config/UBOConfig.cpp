// The process-wide configuration: the host's object kept whole and its few typed keys.
#include "base/config/UBOConfig.h"

#include <algorithm>
#include <cctype>

#include "core/json/JsonText.h"
#include "core/util/Util.h"

namespace pelor::ubodatamanager {

namespace {

using Json = nlohmann::json;

std::string ValueText(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number() || value.is_boolean()) {
        return value.dump();
    }
    return "";
}

// The leading decimal integer of a text, saturated; 0 when it starts with no digit.
int LeadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        // Takes the sign and steps past it; only one is accepted, so "-42px" gives -42 and "+-5"
        // gives 0.
        negative = text[i++] == '-';
    }
    long long magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The cap of 2^40 keeps the next multiplication by ten far from overflow yet stays above
        // the int range, so a text of thirty nines still ends at the int limit.
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - '0'), 1LL << 40);
    }
    return util::SaturatingInt(static_cast<long double>(negative ? -magnitude : magnitude));
}

// The unsigned test comes first because is_number_integer is also true for unsigned values, and
// one above the signed 64-bit range would turn negative there. Booleans give 0 here although
// ValueText writes them out.
int ValueNumber(const Json& value) {
    if (value.is_number_unsigned()) {
        return util::SaturatingInt(static_cast<long double>(value.get<std::uint64_t>()));
    }
    if (value.is_number_integer()) {
        return util::SaturatingInt(static_cast<long double>(value.get<std::int64_t>()));
    }
    if (value.is_number_float()) {
        return util::SaturatingInt(value.get<double>());
    }
    if (value.is_string()) {
        return LeadingNumber(value.get<std::string>());
    }
    return 0;
}

// Keeps absent and unusable apart: a missing key gives no value, while a key holding null or an
// array gives "". On a null object find answers end, so the result is no value.
std::optional<std::string> TextProperty(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    return ValueText(*it);
}

}  // namespace

UBOConfig& UBOConfig::sharedInstance() {
    static UBOConfig instance;
    return instance;
}

void UBOConfig::initialize(const std::string& configText) {
    Json parsed;
    if (!json::ParseJsonText(configText, parsed)) {
        // Null is no object, so the overload below clears the properties of an earlier
        // configuration instead of keeping them.
        parsed = nullptr;
    }
    initialize(parsed);
}

void UBOConfig::initialize(const nlohmann::json& config) {
    const Json object = config.is_object() ? config : Json();
    // Held until the last assignment, so a getter sees the old or the new configuration; two
    // getter calls in a row may still fall on either side of a change.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DocPath = TextProperty(object, "docPath");
    m_AppBasePath = TextProperty(object, "appBasePath");
    m_AppVersion = TextProperty(object, "appVersion");
    m_AppName = TextProperty(object, "applicationName");
    // Reset first because "nativelog" may be missing or no object; otherwise the log settings of
    // the previous configuration would survive.
    m_LogLevel = 0;
    m_LogChannels = 0;
    m_LogFileName.reset();
    const auto nativelog = object.find("nativelog");
    if (nativelog != object.end() && nativelog->is_object()) {
        const auto level = nativelog->find("level");
        m_LogLevel = level != nativelog->end() ? ValueNumber(*level) : 0;
        const auto channels = nativelog->find("channels");
        m_LogChannels = channels != nativelog->end() ? ValueNumber(*channels) : 0;
        m_LogFileName = TextProperty(*nativelog, "fileName");
    }
    m_Config = object;
}

std::string UBOConfig::stringForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_Config.find(key);
    return it != m_Config.end() ? ValueText(*it) : "";
}

int UBOConfig::numberForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_Config.find(key);
    return it != m_Config.end() ? ValueNumber(*it) : 0;
}

// Answers a copy, since a reference would be read outside the lock while initialize replaces the
// object.
nlohmann::json UBOConfig::config() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Config;
}

// This getter and those below copy their member under the lock, so the result stays valid after a
// later initialize.
std::optional<std::string> UBOConfig::docPath() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DocPath;
}

std::optional<std::string> UBOConfig::appBasePath() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_AppBasePath;
}

std::optional<std::string> UBOConfig::appVersion() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_AppVersion;
}

std::optional<std::string> UBOConfig::appName() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_AppName;
}

int UBOConfig::logLevel() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LogLevel;
}

int UBOConfig::logChannels() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LogChannels;
}

std::optional<std::string> UBOConfig::logFileName() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LogFileName;
}

}  // namespace pelor::ubodatamanager

// The process-wide locale: the system's or host's locale mapped to the codes the library speaks.
#include "base/locale/UBOLocale.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "UBODataManager.h"
#include "base/paths/ResourceFolder.h"
#include "core/json/JsonText.h"
#include "platform/SystemLocale.h"

namespace pelor::ubodatamanager {

namespace {

using TextMap = std::map<std::string, std::string>;

// Has the shape readGengoJson demands of the file, an object with a "gengo" array, so callers can
// read either text alike.
constexpr const char* kBuiltInGengo =
    "{ \"gengo\": [{ \"wareki\": \"\xE6\x98\xAD\xE5\x92\x8C\", \"begin_year\": 1926, "
    "\"begin_month\": 12}, { \"wareki\": \"\xE5\xB9\xB3\xE6\x88\x90\",   \"begin_year\": 1989,  "
    "\"begin_month\": 1}]}";

// Codes that map to themselves, with the exceptions given.
TextMap Identity(std::initializer_list<const char*> keys,
                 std::initializer_list<std::pair<const char*, const char*>> exceptions = {}) {
    TextMap map;
    for (const char* key : keys) {
        map[key] = key;
    }
    // Applied second so that an exception overwrites the identity entry: "nb" is first "nb", then
    // "no". An exception may also add a key that the list lacks.
    for (const auto& [key, value] : exceptions) {
        map[key] = value;
    }
    return map;
}

// Maps codes to their upper case, then lets the exceptions overwrite: "de" gives "DE", while
// "zh-CN" is first "ZH-CN" and ends as "SC".
TextMap Capitals(std::initializer_list<const char*> keys,
                 std::initializer_list<std::pair<const char*, const char*>> exceptions) {
    TextMap map;
    for (const char* key : keys) {
        std::string value = key;
        for (char& c : value) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        map[key] = value;
    }
    for (const auto& [key, value] : exceptions) {
        map[key] = value;
    }
    return map;
}

// Keys are results of getLocaleKey, hence "zh-CN" and not "zh". Built on first use and constant
// afterwards, so this map and those below are read without a lock. Codes not listed, such as "ko",
// take the fallback of the caller.
const TextMap& UboLocaleMap() {
    static const TextMap map = {{"de", "de_DE"}, {"en", "en_US"},   {"es", "es_ES"},
                                {"fr", "fr_FR"}, {"it", "it_IT"},   {"ja", "ja_JP"},
                                {"nl", "nl_NL"}, {"pl", "pl_PL"},   {"pt", "pt_BR"},
                                {"ru", "ru_RU"}, {"zh-CN", "zh_CN"}};
    return map;
}

const TextMap& VkLanguageMap() {
    static const TextMap map =
        Capitals({"ar", "bg", "cs", "da", "de", "el", "en", "es", "et", "fa",    "fi",   "fr",
                  "hr", "hu", "id", "it", "ja", "ko", "lt", "lv", "nb", "nl",    "no",   "pl",
                  "pt", "ro", "ru", "sk", "sl", "sv", "th", "tr", "uk", "zh-CN", "zh-TW"},
                 {{"ja", "JP"}, {"nb", "NO"}, {"zh-CN", "SC"}, {"zh-TW", "TC"}});
    return map;
}

// Covers fewer languages than VkLanguageMap: "ar", "fa" and "hr" have a code there but fall back
// to "en" here.
const TextMap& TemplateLanguageMap() {
    static const TextMap map =
        Identity({"bg", "cs", "da", "de", "el", "en", "es", "et", "fi",    "fr",   "hu",
                  "id", "it", "ja", "ko", "lt", "lv", "nb", "nl", "no",    "pl",   "pt",
                  "ro", "ru", "sk", "sl", "sv", "th", "tr", "uk", "zh-CN", "zh-TW"},
                 {{"nb", "no"}, {"zh-CN", "sc"}, {"zh-TW", "tc"}});
    return map;
}

// "zh-CN" enters only through the exceptions, in lower case.
const TextMap& ZcsLanguageMap() {
    static const TextMap map = Identity(
        {"de", "en", "es", "fr", "it", "ja", "nl", "pl", "pt", "ru"}, {{"zh-CN", "zh-cn"}});
    return map;
}

// A country added here needs an entry in VkRegionMap too, or its region becomes the "america"
// fallback.
const TextMap& VkAreaMap() {
    static const TextMap map = Identity(
        {"AR", "AT", "AU", "BE", "BG", "BR", "CA", "CH", "CL", "CN", "CZ", "DE", "DK", "EE",
         "ES", "FI", "FR", "GB", "GR", "HK", "HR", "HU", "ID", "IE", "IN", "IR", "IT", "JP",
         "KP", "KR", "LT", "LU", "LV", "MO", "MX", "MY", "NL", "NO", "NZ", "PA", "PH", "PL",
         "PT", "RO", "RU", "SE", "SG", "SI", "SK", "SY", "TH", "TR", "TW", "US", "VN", "ZA"});
    return map;
}

const TextMap& VkRegionMap() {
    static const TextMap map = [] {
        // Region and its country codes, blank-separated.
        const std::pair<const char*, const char*> regions[] = {
            {"america", "AR BR CA CL MX PA US"},
            {"oceania", "AU NZ"},
            {"asia", "CN HK ID IN JP KR MO MY PH SG TH TW VN"},
            {"europe",
             "AT BE BG CH CZ DE DK EE ES FI FR GB GR HR HU IE IT LT LU LV NL NO PL PT RO RU SE SI "
             "SK TR ZA"},
        };
        TextMap map;
        // Turns the table round, from region with countries to country with region: "AU NZ" yields
        // AU and NZ, both "oceania". A country listed twice would keep the later region.
        for (const auto& [region, countries] : regions) {
            std::istringstream codes(countries);
            for (std::string country; codes >> country;) {
                map[country] = region;
            }
        }
        return map;
    }();
    return map;
}

// The match is exact and case-sensitive: "jp" does not find "JP" and gets the fallback.
std::string Lookup(const TextMap& map, const std::string& key, const char* fallback) {
    const auto it = map.find(key);
    return it != map.end() ? it->second : fallback;
}

}  // namespace

UBOLocale& UBOLocale::sharedInstance() {
    static UBOLocale instance;
    return instance;
}

std::string UBOLocale::getLocaleKey(const std::string& language) const {
    if (language != "zh") {
        return language;
    }
    // The bare "zh" does not tell the script, so the system is asked again, whatever locale the
    // caller had in mind. The tests match prefixes: "zh-Hant-HK" gives "zh-TW", and an identifier
    // without a script ends as "zh-CN".
    const std::string identifier = platform::CurrentSystemLocale().identifier;
    if (identifier.rfind("zh-Hans", 0) == 0) {
        return "zh-CN";
    }
    if (identifier.rfind("zh-Hant", 0) == 0) {
        return "zh-TW";
    }
    return "zh-CN";
}

// Like the three language lookups below, goes through getLocaleKey first. On a system with
// "zh-Hans", "zh" therefore gives "zh_CN" here, then "SC", "sc" and "zh-cn" from the others.
std::string UBOLocale::geUboLocale(const std::string& language) const {
    return Lookup(UboLocaleMap(), getLocaleKey(language), "en_US");
}

std::string UBOLocale::getVKLang(const std::string& language) const {
    return Lookup(VkLanguageMap(), getLocaleKey(language), "EN");
}

std::string UBOLocale::getTemplateLang(const std::string& language) const {
    return Lookup(TemplateLanguageMap(), getLocaleKey(language), "en");
}

std::string UBOLocale::geZCSLang(const std::string& language) const {
    return Lookup(ZcsLanguageMap(), getLocaleKey(language), "en");
}

std::string UBOLocale::getVKRegion(const std::string& country) const {
    return Lookup(VkRegionMap(), country, "america");
}

std::string UBOLocale::getVKArea(const std::string& country) const {
    return Lookup(VkAreaMap(), country, "Others");
}

// Reads the file anew at each call, whereas gengo() answers the text kept by the last initialize.
std::string UBOLocale::getGengoJson() const {
    return readGengoJson();
}

std::string UBOLocale::readGengoJson() const {
    const std::string folder = ResourceFolder();
    LogD("resourcePath path=%s", folder.c_str());
    // Without this test the path would become "/gengo_data.json" in the root folder. The folder is
    // empty while no base path is configured, so UBOConfig has to be initialized before this class
    // for the file to be used.
    if (folder.empty()) {
        return kBuiltInGengo;
    }
    std::ifstream file(folder + "/gengo_data.json", std::ios::binary);
    if (!file) {
        return kBuiltInGengo;
    }
    std::ostringstream content;
    content << file.rdbuf();
    // A broken file would make every reply that carries the era text invalid JSON.
    nlohmann::json parsed;
    // The order matters: operator[] throws on a value that is neither object nor null and inserts
    // a missing key, so both tests come before it. An empty file fails to parse and ends here too.
    if (!json::ParseJsonText(content.str(), parsed) || !parsed.is_object() ||
        !parsed.contains("gengo") || !parsed["gengo"].is_array()) {
        return kBuiltInGengo;
    }
    // Answers the text as read, not the parsed value written back, so its layout and key order
    // stay.
    return content.str();
}

// Derives the codes from one reading of the system locale; it must run before the getters, which
// answer empty texts until then. "ja" with "JP" gives locale "ja_JP", region "asia", area "JP",
// LANG "JP" and language "ja".
void UBOLocale::initialize() {
    const platform::SystemLocaleInfo system = platform::CurrentSystemLocale();
    LogD("UBOLocale Initialized language=%s, country=%s", system.language.c_str(),
         system.country.c_str());
    const std::string locale = geUboLocale(system.language);
    const std::string region = getVKRegion(system.country);
    const std::string area = getVKArea(system.country);
    const std::string lang = getVKLang(system.language);
    const std::string gengo = getGengoJson();
    const std::string language = getTemplateLang(system.language);
    const std::string zcsLang = geZCSLang(system.language);
    {
        // Taken only now, so the file read and the lookups hold up no getter, and the seven values
        // are replaced together.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Locale = locale;
        m_Region = region;
        m_Area = area;
        m_Lang = lang;
        m_Gengo = gengo;
        m_Language = language;
        m_ZcsLang = zcsLang;
    }
    LogD("UBOLocale Initialized %s, %s, %s, %s, %s, %s", locale.c_str(), area.c_str(),
         region.c_str(), lang.c_str(), language.c_str(), zcsLang.c_str());
}

std::string UBOLocale::locale() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Locale;
}
// The template code, not the system's own: for "nb" this is "no", while LANG() gives "NO".
std::string UBOLocale::language() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Language;
}
std::string UBOLocale::REGION() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Region;
}
std::string UBOLocale::AREA() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Area;
}
std::string UBOLocale::LANG() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lang;
}
std::string UBOLocale::gengo() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Gengo;
}
std::string UBOLocale::ZCS_LANG() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ZcsLang;
}

}  // namespace pelor::ubodatamanager

// The system's current locale from the environment, replaceable by tests.
#include "platform/SystemLocale.h"

#include <atomic>
#include <cstdlib>

namespace pelor::ubodatamanager::platform {

namespace {

// Works out the current locale from an installed source or, without one, from environment
// variables. Nothing is cached here, so a call sees the source or environment of that moment. The
// pointer is not owned: a source must live until it is replaced and calls already using it have
// finished.
std::atomic<const ISystemLocale*> g_source{nullptr};

}  // namespace

SystemLocaleInfo ParseLocaleName(const std::string& name) {
    // The modifier is cut first, then the codeset: zh_TW.UTF-8 leaves zh and TW and ends with the
    // identifier zh-Hant_TW, while language stays zh.
    std::string rest = name.substr(0, name.find('@'));
    rest = rest.substr(0, rest.find('.'));
    const std::size_t underscore = rest.find('_');
    SystemLocaleInfo info;
    info.language = rest.substr(0, underscore);
    if (underscore != std::string::npos) {
        info.country = rest.substr(underscore + 1);
    }
    // C.UTF-8 lands here too, its codeset being gone by now.
    if (info.language.empty() || info.language == "C" || info.language == "POSIX") {
        info.language = "en";
        info.country.clear();
    }
    // Linux names carry no script; the platform's identifier of a Chinese locale does.
    std::string language = info.language;
    if (language == "zh") {
        const bool traditional =
            info.country == "TW" || info.country == "HK" || info.country == "MO";
        language = traditional ? "zh-Hant" : "zh-Hans";
    }
    info.identifier = info.country.empty() ? language : language + "_" + info.country;
    return info;
}

SystemLocaleInfo EnvironmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to empty text counts as unset, so the next one is tried.
        if (value != nullptr && value[0] != '\0') {
            return ParseLocaleName(value);
        }
    }
    return ParseLocaleName("");
}

SystemLocaleInfo CurrentSystemLocale() {
    const ISystemLocale* source = g_source.load();
    return source != nullptr ? source->Current() : EnvironmentLocale();
}

void SetSystemLocaleSource(const ISystemLocale* source) {
    g_source.store(source);
}

}  // namespace pelor::ubodatamanager::platform

// The system's current locale: language and country codes.
#pragma once

#include <string>

namespace pelor::ubodatamanager::platform {

// The system's current locale as the locale code reads it: language and country codes, and
// the identifier in the platform's form, where Chinese carries its script ("zh-Hant_TW").
struct SystemLocaleInfo {
    std::string language;
    std::string country;
    std::string identifier;
};

class ISystemLocale {
public:
    virtual ~ISystemLocale() = default;
    virtual SystemLocaleInfo Current() const = 0;
};

// Parses a POSIX locale name ll[_CC][.codeset][@modifier]; "C", "POSIX" and the empty name
// give "en" without a country.
SystemLocaleInfo ParseLocaleName(const std::string& name);

// The locale named by the first non-empty of LC_ALL, LC_MESSAGES and LANG.
SystemLocaleInfo EnvironmentLocale();

// The current locale from the installed source; the environment when none is installed.
SystemLocaleInfo CurrentSystemLocale();

// Installs a source in place of the environment (tests); null restores the environment.
void SetSystemLocaleSource(const ISystemLocale* source);

}  // namespace pelor::ubodatamanager::platform

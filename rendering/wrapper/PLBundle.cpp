/*
 * Reports the user's locale as a bare language and region, taken from a source set by a test or
 * else from the environment, and answers every launch request with a logged error and false. A
 * mutex guards the shared source.
 */
#include "wrapper/PLBundle.h"

#include <cstdlib>
#include <mutex>

#include "util/CLogger.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

std::mutex g_localeSourceMutex;
std::function<std::string()> g_localeSource;

std::string LocaleFromEnvironment() {
    // The first variable that is set and not empty wins, so LC_ALL overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

}  // namespace

PLBundle::PLBundle() = default;
PLBundle::~PLBundle() = default;

bool PLBundle::LaunchSync(const std::string&, const std::string&, const std::string&) {
    TAVO_LOG(LOG_LEVEL_ERROR, "LaunchSync : %s", "page-rendering application not available");
    return false;
}

void PLBundle::SetLocaleSourceForTest(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(g_localeSourceMutex);
    g_localeSource = std::move(source);
}

std::string PLBundle::GetLocaleID() {
    std::string locale;
    {
        std::lock_guard<std::mutex> lock(g_localeSourceMutex);
        // The source runs with the lock held, so it must not call back into either locale method.
        locale = g_localeSource ? g_localeSource() : LocaleFromEnvironment();
    }
    // Cuts encoding and modifier: "de_DE.UTF-8" gives "de_DE", and "C.UTF-8" gives "C", which then
    // becomes "en_US".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
    return locale;
}

}  // namespace pelor::sdk::rendering::OCWrapper

// Launching the page-rendering application and reading the user's locale.
#include "wrapper/host/PLBundle.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "wrapper/host/PLApplication.h"

namespace pelor::sdk::rendering::OCWrapper {

namespace {

std::mutex g_localeSourceMutex;
std::function<std::string()> g_localeSource;

// Launches run one at a time: a second caller waits until the first launch has ended.
std::mutex g_launchMutex;

// The end of one launch; each launch has its own, so a late end report of an earlier launch
// cannot release a later one.
struct LaunchCompletion {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    void Finish() {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this] { return done; });
    }
};

std::string LocaleFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

}  // namespace

PLBundle::PLBundle() = default;
PLBundle::~PLBundle() = default;

bool PLBundle::LaunchSync(const std::string& name, const std::string& request,
                          const std::string& resultFilePath) {
    std::lock_guard<std::mutex> oneAtATime(g_launchMutex);
    auto completion = std::make_shared<LaunchCompletion>();
    PLApplication application;
    application.SetWaitUntilExit(true);
    application.SetObservedFile(resultFilePath);
    // No time limit: the application ends by its result, its pid file, its exit or a cancel.
    const bool started =
        application.LaunchApplication(name, request, [completion] { completion->Finish(); });
    if (started) completion->Wait();
    return started;
}

void PLBundle::SetLocaleSourceForTest(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(g_localeSourceMutex);
    g_localeSource = std::move(source);
}

std::string PLBundle::GetLocaleID() {
    std::string locale;
    {
        std::lock_guard<std::mutex> lock(g_localeSourceMutex);
        locale = g_localeSource ? g_localeSource() : LocaleFromEnvironment();
    }
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
    return locale;
}

}  // namespace pelor::sdk::rendering::OCWrapper

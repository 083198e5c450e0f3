// Launching the page-rendering application and reading the user's locale.
#pragma once

#include <functional>
#include <string>

namespace pelor::sdk::rendering::OCWrapper {

// Launching the page-rendering application and reading the user's locale.
class PLBundle {
public:
    PLBundle();
    ~PLBundle();

    // Starts the page-rendering application with the request (first is not used) and blocks
    // until its result file appears, its pid file goes, it exits or the print is cancelled;
    // answers whether it was started (true too when a cancel flag skipped the start). Launches
    // of several threads run one after the other.
    bool LaunchSync(const std::string& first, const std::string& request,
                    const std::string& resultFilePath);

    // The user's locale as "ll_RR" from LC_ALL, LC_MESSAGES or LANG (the first that is set),
    // without codeset or modifier; "C", "POSIX" and an unset locale read as "en_US".
    std::string GetLocaleID();

    // Tests replace the environment lookup; an empty function restores it.
    static void SetLocaleSourceForTest(std::function<std::string()> source);
};

}  // namespace pelor::sdk::rendering::OCWrapper

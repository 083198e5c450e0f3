// The private keyring session the keyring tests run in.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/DmTestEnvironment.h"

extern char** environ;

namespace dm_test {

// The home folder of the private session the program runs in.
std::string& SessionHome();

inline std::string SelfPath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

inline const char* KeyringMode() {
    const char* mode = getenv("UBO_TEST_KEYRING_MODE");
    return mode ? mode : "";
}

// Runs one disabled test of this program in another private session (mode "nobus" or
// "locked") and answers its exit status.
inline int RunInSession(const std::string& mode, const std::string& test) {
    const std::string self = SelfPath();
    const std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> args = {"sh",   UBO_DM_KEYRING_WRAPPER,           mode, self,
                                     filter, "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether any file below folder holds text.
inline bool AnyFileHolds(const std::string& folder, const std::string& text) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) &&
            ReadFile(it->path().string()).find(text) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace dm_test

// Runs code against the built library in a fresh child process with private folders.
#pragma once

// Runs code against the built library in a fresh child process with private folders, as a host
// starts it: every start sees a new process with its own data, config, temporary and home folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "support/DmTestEnvironment.h"

namespace capi_test {

struct Api {
    char* (*initialize)(const char*) = nullptr;
    char* (*term)(const char*) = nullptr;
    char* (*execute)(const char*, const char*) = nullptr;
    void (*freeReturnValue)(char*) = nullptr;
    const char* (*getDaysOfWeekText)(int) = nullptr;
    const char* (*getDaysOfWeekLongText)(int) = nullptr;
    const char* (*getMonthText)(int) = nullptr;

    // The reply as JSON: its text, or null for a null pointer.
    nlohmann::json Take(char* reply) const {
        if (reply == nullptr) return nullptr;
        nlohmann::json text = std::string(reply);
        freeReturnValue(reply);
        return text;
    }
    nlohmann::json Initialize(const std::string& config) const {
        return Take(initialize(config.c_str()));
    }
    nlohmann::json Execute(const std::string& name, const std::string& arguments = "") const {
        return Take(execute(name.c_str(), arguments.c_str()));
    }
};

// The folders of one test: root/data, root/config, root/tmp and root/home.
inline void SetChildEnvironment(const std::string& root) {
    for (const char* sub : {"data", "config", "tmp", "home"}) {
        std::filesystem::create_directories(root + "/" + sub);
    }
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
}

// Runs body in a child with the library loaded; answers the array the body filled (texts the
// child sends back). A child that fails to load the library or dies fails the test.
inline nlohmann::json RunInChild(const std::string& root,
                                 const std::function<void(const Api&, nlohmann::json&)>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return nlohmann::json::array();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SetChildEnvironment(root);
        nlohmann::json out = nlohmann::json::array();
        void* handle = dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) _exit(3);
        Api api;
        api.initialize = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "initialize"));
        api.term = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "term"));
        api.execute =
            reinterpret_cast<char* (*)(const char*, const char*)>(dlsym(handle, "execute"));
        api.freeReturnValue = reinterpret_cast<void (*)(char*)>(dlsym(handle, "freeReturnValue"));
        api.getDaysOfWeekText =
            reinterpret_cast<const char* (*)(int)>(dlsym(handle, "getDaysOfWeekText"));
        api.getDaysOfWeekLongText =
            reinterpret_cast<const char* (*)(int)>(dlsym(handle, "getDaysOfWeekLongText"));
        api.getMonthText = reinterpret_cast<const char* (*)(int)>(dlsym(handle, "getMonthText"));
        if (!api.initialize || !api.term || !api.execute || !api.freeReturnValue ||
            !api.getDaysOfWeekText || !api.getDaysOfWeekLongText || !api.getMonthText) {
            _exit(4);
        }
        body(api, out);
        const std::string text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0) _exit(5);
            written += static_cast<std::size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    const std::string text = dm_test::ReadAllAndClose(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    nlohmann::json out = nlohmann::json::parse(text, nullptr, false);
    if (out.is_discarded()) return nlohmann::json::array();
    return out;
}

}  // namespace capi_test

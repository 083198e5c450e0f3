// What the launch tests share: the stub renderer, its requests and what it leaves behind.
#pragma once

// What the launch tests share: the stub renderer put where the launcher looks, its requests and
// what it leaves behind, and a guard that turns a launch that never returns into a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

namespace plsdk_test {

inline const char* const kPidFile = "PrintImageRendering.pid";

// Where the stub lies relative to the folder the launcher searches.
enum class StubPlace { Private, Beside, Both, None };

// Copies the stub to "plsdkrendering.app" in <folder>/plsdkrendering/, in <folder>, in both or
// nowhere; answers the path the launcher should pick ("" for none).
inline std::string PlaceStub(const std::string& folder, StubPlace place) {
    namespace fs = std::filesystem;
    const fs::path privateApp = fs::path(folder) / "plsdkrendering" / "plsdkrendering.app";
    const fs::path besideApp = fs::path(folder) / "plsdkrendering.app";
    if (place == StubPlace::Private || place == StubPlace::Both) {
        fs::create_directories(privateApp.parent_path());
        fs::copy_file(PLSDK_STUB_RENDERER, privateApp);
    }
    if (place == StubPlace::Beside || place == StubPlace::Both)
        fs::copy_file(PLSDK_STUB_RENDERER, besideApp);
    if (place == StubPlace::None) return "";
    return (place == StubPlace::Beside ? besideApp : privateApp).string();
}

// The pids of the stub's starts, read from the log beside the stub at appPath.
inline std::vector<int> Starts(const std::string& appPath) {
    std::vector<int> pids;
    if (appPath.empty()) return pids;
    std::istringstream in(ReadBytes(std::filesystem::path(appPath).parent_path() / "starts.log"));
    for (int pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
}

// A request that has the stub work in folder and run the steps.
inline std::string StubRequest(const std::string& folder, const std::vector<std::string>& steps,
                               const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json request = extra;
    request["currentPath"] = folder;
    request["stub"] = steps;
    return request.dump();
}

// What the stub recorded with its "record" step (null when it did not).
inline nlohmann::json Recorded(const std::string& folder) {
    return nlohmann::json::parse(ReadBytes(folder + "/argv.json"), nullptr, false);
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Still a process (running or a zombie nobody reaped).
inline bool ProcessExists(int pid) {
    return kill(pid, 0) == 0;
}

// Waits until the file exists; false after a generous time.
inline bool AwaitFile(const std::string& path) {
    for (int i = 0; i < 2000 && !Exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Exists(path);
}

// Runs a blocking launch; one that has not returned after a minute fails the program at once
// instead of hanging it.
inline int LaunchGuarded(std::function<int()> launch) {
    auto task = std::make_shared<std::packaged_task<int()>>(std::move(launch));
    auto answer = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the launch did not return";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return answer.get();
}

}  // namespace plsdk_test

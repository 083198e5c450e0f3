// Lets the threads an input started settle before the target returns.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace fuzz {

// The process's threads but the caller, each with whether it is asleep.
inline bool OtherThreadsAsleep(std::set<long>& threads) {
    threads.clear();
    const long self = static_cast<long>(syscall(SYS_gettid));
    DIR* folder = opendir("/proc/self/task");
    if (folder == nullptr) return true;
    bool asleep = true;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const long id = std::strtol(entry->d_name, nullptr, 10);
        if (id == self) continue;
        threads.insert(id);
        const std::string path = "/proc/self/task/" + std::string(entry->d_name) + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) {
            asleep = false;  // ending right now
            continue;
        }
        char line[512] = {};
        const size_t got = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        // "id (name) S ...": the state follows the last ')', as a name may hold one.
        const std::string text(line, got);
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S') {
            asleep = false;
        }
    }
    closedir(folder);
    return asleep;
}

// Waits (for up to two seconds) until every other thread sleeps and the set of threads stayed
// the same over two looks. The leak checker that libFuzzer runs after an input stops all
// threads and scans their stacks; a thread it catches just created or just ending is not yet
// or no longer known to it, its stack goes unscanned, and what only that thread holds (the
// state a new thread starts from) is reported as leaked. The data manager starts and ends
// worker threads within a command (a fetch's session and its delivery queue), so without this
// wait a run stops, now and then, on such a false report.
inline void SettleThreads() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::set<long> before, now;
    bool asleep = OtherThreadsAsleep(before);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const bool stillAsleep = OtherThreadsAsleep(now);
        if (asleep && stillAsleep && now == before) return;
        asleep = stillAsleep;
        before.swap(now);
    }
}

}  // namespace fuzz

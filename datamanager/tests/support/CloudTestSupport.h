// Waiting for asynchronous answers in the cloud clients' tests, always with a deadline.
#pragma once

// Waiting for asynchronous answers in the cloud clients' tests, always with a deadline, and a
// process set-up without proxies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace dm_test {

// Collects the values a callback delivers; Wait returns once count values arrived or the
// deadline passed.
template <typename T>
class Collector {
public:
    void Add(T value) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Values.push_back(std::move(value));
        m_Cond.notify_all();
    }
    bool Wait(std::size_t count = 1,
              std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Cond.wait_for(lock, deadline, [&] { return m_Values.size() >= count; });
    }
    std::vector<T> Values() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Values;
    }
    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Values.size();
    }
    T First() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Values.at(0);
    }

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::vector<T> m_Values;
};

// Proxy variables would send loopback requests elsewhere.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy"}) {
        unsetenv(name);
    }
}

}  // namespace dm_test

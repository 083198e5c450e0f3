// The process's notification centre: named notifications and their observers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::OCWrapper {

// Posted inside the process when the user cancels a print from the progress sheet.
inline constexpr const char* kCancelPrintNotification = "cancelPrintNotification";

// The process's default notification centre: named notifications posted inside the process,
// delivered synchronously on the posting thread to every observer of that name.
class PLNotificationCenter {
public:
    using Token = std::uint64_t;

    static PLNotificationCenter& DefaultCenter();

    // Registers the handler for the name; the token removes it again.
    Token AddObserver(const std::string& name, std::function<void()> handler);
    // After this returns the handler is not running on another thread and is never called again.
    // A handler may remove itself (or another observer) while it runs.
    void RemoveObserver(Token token);
    // Calls every handler registered for the name before it returns.
    void PostNotification(const std::string& name);

private:
    struct Observer {
        Token token = 0;
        std::string name;
        std::function<void()> handler;
        // Held while the handler runs; recursive so that a handler can remove itself.
        std::recursive_mutex running;
        bool removed = false;
    };

    std::mutex m_Mutex;
    Token m_NextToken = 1;
    std::vector<std::shared_ptr<Observer>> m_Observers;
};

}  // namespace pelor::sdk::rendering::OCWrapper

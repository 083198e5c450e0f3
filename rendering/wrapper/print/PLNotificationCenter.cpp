// The process's notification centre: named notifications and their observers.
#include "wrapper/print/PLNotificationCenter.h"

#include <algorithm>

namespace pelor::sdk::rendering::OCWrapper {

PLNotificationCenter& PLNotificationCenter::DefaultCenter() {
    static PLNotificationCenter center;
    return center;
}

PLNotificationCenter::Token PLNotificationCenter::AddObserver(const std::string& name,
                                                              std::function<void()> handler) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(m_Mutex);
    observer->token = m_NextToken++;
    m_Observers.push_back(observer);
    return observer->token;
}

void PLNotificationCenter::RemoveObserver(Token token) {
    std::shared_ptr<Observer> observer;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = std::find_if(m_Observers.begin(), m_Observers.end(),
                               [token](const auto& o) { return o->token == token; });
        if (it == m_Observers.end()) return;
        observer = *it;
        m_Observers.erase(it);
    }
    // Waits for a call that another thread has begun; the handler's own thread passes.
    std::lock_guard<std::recursive_mutex> running(observer->running);
    observer->removed = true;
}

void PLNotificationCenter::PostNotification(const std::string& name) {
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& o : m_Observers)
            if (o->name == name) observers.push_back(o);
    }
    // Handlers run without the centre's lock, so they may add or remove observers.
    for (const auto& o : observers) {
        std::lock_guard<std::recursive_mutex> running(o->running);
        if (!o->removed) o->handler();
    }
}

}  // namespace pelor::sdk::rendering::OCWrapper

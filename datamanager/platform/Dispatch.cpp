// Serial queues on named worker threads, semaphores and one-time initialisation.
#include "platform/Dispatch.h"

#include <pthread.h>

#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <thread>
#include <utility>

namespace pelor::ubodatamanager::platform {

namespace {
using Clock = std::chrono::steady_clock;
}

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::function<void()>> ready;
    // Delayed tasks by due time; equal times keep their queue order.
    std::multimap<Clock::time_point, std::function<void()>> delayed;
    bool released = false;
    bool finished = false;
    std::thread::id worker;

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const auto now = Clock::now();
            while (!delayed.empty() && delayed.begin()->first <= now) {
                ready.push_back(std::move(delayed.begin()->second));
                delayed.erase(delayed.begin());
            }
            if (!ready.empty()) {
                std::function<void()> task = std::move(ready.front());
                ready.pop_front();
                lock.unlock();
                task();
                task = nullptr;
                lock.lock();
                continue;
            }
            if (released && delayed.empty()) {
                finished = true;
                cond.notify_all();
                return;
            }
            if (delayed.empty()) {
                cond.wait(lock);
            } else {
                cond.wait_until(lock, delayed.begin()->first);
            }
        }
    }
};

namespace {

// Workers are joined, never detached: a worker outlives its queue until its last task ran, and a
// thread still ending while the process exits would be caught half gone by whatever inspects the
// threads then (a leak checker stopping them all crashed on one). Finished workers are joined
// when the next queue starts, and at exit for up to two seconds.
class Workers {
public:
    static Workers& Get() {
        // Never destroyed: workers may still be held when static objects go.
        static Workers* workers = [] {
            auto* made = new Workers;
            std::atexit([] { Get().JoinAtExit(); });
            return made;
        }();
        return *workers;
    }

    void Add(std::thread thread, std::shared_ptr<SerialQueue::State> state) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Workers.begin(); it != m_Workers.end();) {
            if (IsFinished(*it->second)) {
                it->first.join();
                it = m_Workers.erase(it);
            } else {
                ++it;
            }
        }
        m_Workers.emplace_back(std::move(thread), std::move(state));
    }

private:
    static bool IsFinished(SerialQueue::State& state) {
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.finished;
    }

    void JoinAtExit() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        for (auto& worker : m_Workers) {
            std::thread& thread = worker.first;
            SerialQueue::State& state = *worker.second;
            if (thread.get_id() == std::this_thread::get_id()) continue;
            std::unique_lock<std::mutex> stateLock(state.mutex);
            // A queue still in use keeps its worker waiting; it is not ending.
            if (!state.released) continue;
            if (!state.cond.wait_until(stateLock, deadline, [&state] { return state.finished; })) {
                continue;
            }
            stateLock.unlock();
            thread.join();
        }
    }

    std::mutex m_Mutex;
    std::list<std::pair<std::thread, std::shared_ptr<SerialQueue::State>>> m_Workers;
};

}  // namespace

SerialQueue::SerialQueue(const std::string& label)
    : m_Label(label), m_State(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_State;
    // The kernel keeps 15 characters of a thread name. The worker names itself before its first
    // task: naming it from here goes through a /proc file, which can fail on a busy system.
    std::thread worker([state, name = label.substr(0, 15)] {
        pthread_setname_np(pthread_self(), name.c_str());
        state->Run();
    });
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->worker = worker.get_id();
    }
    Workers::Get().Add(std::move(worker), m_State);
}

SerialQueue::~SerialQueue() {
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->released = true;
    m_State->cond.notify_all();
}

void SerialQueue::async(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->ready.push_back(std::move(task));
    m_State->cond.notify_all();
}

void SerialQueue::asyncAfter(std::int64_t milliseconds, std::function<void()> task) {
    if (milliseconds <= 0) {
        async(std::move(task));
        return;
    }
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->delayed.emplace(Clock::now() + std::chrono::milliseconds(milliseconds),
                             std::move(task));
    m_State->cond.notify_all();
}

bool SerialQueue::isCurrent() const {
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->worker == std::this_thread::get_id();
}

void Semaphore::signal() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_Value;
    m_Cond.notify_one();
}

void Semaphore::wait() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Cond.wait(lock, [this] { return m_Value > 0; });
    --m_Value;
}

bool Semaphore::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Cond.wait_for(lock, timeout, [this] { return m_Value > 0; })) return false;
    --m_Value;
    return true;
}

}  // namespace pelor::ubodatamanager::platform

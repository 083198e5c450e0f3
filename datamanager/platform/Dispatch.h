// Serial queues on named worker threads, semaphores and one-time initialisation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pelor::ubodatamanager::platform {

// A serial queue: one named worker thread runs the tasks one after the other, immediate ones
// in the order they were queued, delayed ones when their time has come. A delayed task never
// holds up the tasks queued behind it. Dropping the queue lets the worker finish every task
// already queued (delayed ones included) and end by itself, so a queue may be dropped from one
// of its own tasks.
class SerialQueue {
public:
    explicit SerialQueue(const std::string& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    void asyncAfter(std::int64_t milliseconds, std::function<void()> task);
    // True on the queue's own worker thread.
    bool isCurrent() const;
    const std::string& label() const { return m_Label; }

    // The state the queue shares with its worker thread; only the implementation sees inside.
    struct State;

private:
    std::string m_Label;
    std::shared_ptr<State> m_State;
};

// A counting semaphore in the shape of the dispatch one.
class Semaphore {
public:
    explicit Semaphore(long value = 0) : m_Value(value) {}
    void signal();
    void wait();
    // False when the time ran out first.
    bool waitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    long m_Value;
};

// One-time initialisation.
class OnceFlag {
public:
    void run(const std::function<void()>& body) { std::call_once(m_Flag, body); }

private:
    std::once_flag m_Flag;
};

}  // namespace pelor::ubodatamanager::platform

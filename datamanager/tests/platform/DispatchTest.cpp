// The serial queue, semaphore and system version of the Linux layer.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/OsVersion.h"

namespace {

using namespace pelor::ubodatamanager::platform;
using std::chrono::milliseconds;

// The queue's tasks fill both vectors under the mutex. The test thread reads them without it, but
// only after task 49, the last one posted, has signalled.
TEST(SerialQueue, RunsTasksInOrderOnOneNamedThread) {
    SerialQueue queue("test_queue_name");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::string> names;
    Semaphore done;
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            char name[32] = {};
            // Linux keeps at most 15 characters of a thread name, and test_queue_name has exactly
            // 15, so it can come back whole.
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            names.push_back(name);
            if (i == 49) done.signal();
        });
    }
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    for (const auto& name : names) EXPECT_EQ(name, "test_queue_name");
    // Asked from the test's own thread, which is not the queue's.
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DelayedTaskDoesNotHoldUpLaterTasks) {
    SerialQueue queue("delays");
    std::mutex mutex;
    std::vector<std::string> order;
    Semaphore done;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration delayedAt{};
    // Posted in the reverse of the order they fall due (300, 100, then no delay), so running them
    // in posting order would fail.
    queue.asyncAfter(300, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back("late");
        // Set before the signal, so the test thread can read it after its wait.
        delayedAt = std::chrono::steady_clock::now() - started;
        done.signal();
    });
    queue.asyncAfter(100, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back("sooner");
    });
    queue.async([&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back("now");
    });
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "sooner", "late"}));
    EXPECT_GE(delayedAt, milliseconds(300));
}

TEST(SerialQueue, DroppedQueueFinishesItsTasksEvenFromItsOwnTask) {
    Semaphore done;
    std::atomic<int> ran{0};
    Semaphore started;
    {
        auto queue = std::make_shared<SerialQueue>("dropped");
        // The task's copy of holder keeps the queue alive once the block below ends.
        auto holder = std::make_shared<std::shared_ptr<SerialQueue>>(queue);
        queue->async([&ran, &started, holder] {
            // Holds the task until the block has ended and released its own two pointers. Without
            // this wait, the reset might not drop the last owner.
            started.wait();
            ++ran;
            holder->reset();  // the last owner goes from the queue's own task
        });
        // Still pending when this is posted, this task must run even though the queue's last owner
        // goes before it: hence a count of 2.
        queue->asyncAfter(100, [&] {
            ++ran;
            done.signal();
        });
    }
    started.signal();
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(ran.load(), 2);
}

TEST(Semaphore, CountsAndTimesOut) {
    Semaphore semaphore(2);
    EXPECT_TRUE(semaphore.waitFor(milliseconds(1)));
    EXPECT_TRUE(semaphore.waitFor(milliseconds(1)));
    // The initial two were taken by the waits above, so this one finds zero and times out.
    EXPECT_FALSE(semaphore.waitFor(milliseconds(20)));
    std::thread signaller([&] { semaphore.signal(); });
    // Has no time limit: it returns only through the other thread's signal.
    semaphore.wait();
    signaller.join();
    OnceFlag once;
    int count = 0;
    for (int i = 0; i < 3; ++i) once.run([&] { ++count; });
    EXPECT_EQ(count, 1);
}

TEST(OsVersion, OverrideAndSystemRelease) {
    // Read before the override is set, to compare with once std::nullopt has cleared it.
    const OperatingSystemVersion system = CurrentOsVersion();
    SetOsVersionOverride(OperatingSystemVersion{11, 2, 3});
    EXPECT_EQ(CurrentOsVersion().majorVersion, 11);
    EXPECT_EQ(CurrentOsVersion().patchVersion, 3);
    SetOsVersionOverride(std::nullopt);
    EXPECT_EQ(CurrentOsVersion().majorVersion, system.majorVersion);
}

}  // namespace

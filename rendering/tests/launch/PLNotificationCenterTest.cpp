// Tests of PLNotificationCenter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "wrapper/print/PLNotificationCenter.h"

namespace {

using pelor::sdk::rendering::OCWrapper::PLNotificationCenter;

TEST(NotificationCenter, DeliversByNameOnThePostingThread) {
    PLNotificationCenter center;
    int cancels = 0, others = 0;
    std::thread::id caller;
    // The handler records the thread it runs on. The checks right after the post rely on it having
    // already run there, which is why plain ints need no lock.
    const auto a = center.AddObserver("cancel", [&] {
        ++cancels;
        caller = std::this_thread::get_id();
    });
    const auto b = center.AddObserver("other", [&] { ++others; });
    center.PostNotification("cancel");
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(caller, std::this_thread::get_id());
    center.RemoveObserver(a);
    center.PostNotification("cancel");
    EXPECT_EQ(cancels, 1);
    center.RemoveObserver(b);
    center.RemoveObserver(b);  // a second removal is harmless
}

TEST(NotificationCenter, AHandlerMayRemoveItself) {
    PLNotificationCenter center;
    int calls = 0;
    // Declared ahead of the handler and captured by reference, since AddObserver returns the token
    // only after the lambda exists. It is assigned before the first post, so the handler reads the
    // real value.
    PLNotificationCenter::Token token = 0;
    token = center.AddObserver("cancel", [&] {
        ++calls;
        center.RemoveObserver(token);
    });
    center.PostNotification("cancel");
    center.PostNotification("cancel");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalWaitsForAHandlerRunningOnAnotherThread) {
    PLNotificationCenter center;
    std::atomic<bool> started{false}, finished{false};
    const auto token = center.AddObserver("cancel", [&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread poster([&] { center.PostNotification("cancel"); });
    while (!started) std::this_thread::yield();
    // The handler has set started but still sleeps 200 ms before setting finished, so a removal
    // that did not wait would return while finished is still false. In the test above, the same
    // call comes from inside the handler and must not wait for itself.
    center.RemoveObserver(token);
    EXPECT_TRUE(finished);  // the observer's owner may go once removal returns
    poster.join();
}

}  // namespace

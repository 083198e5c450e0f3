// The main queue: one main thread that runs queued work in order, inline calls there.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "wrapper/print/PLMainQueue.h"

using pelor::sdk::rendering::OCWrapper::PLMainQueue;

TEST(PLMainQueueTest, WorkRunsOnTheMainThreadWhichIsNotTheCaller) {
    EXPECT_FALSE(PLMainQueue::IsMainThread());
    std::thread::id mainThread;
    bool onMain = false;
    PLMainQueue::RunSync([&] {
        mainThread = std::this_thread::get_id();
        onMain = PLMainQueue::IsMainThread();
    });
    EXPECT_TRUE(onMain);
    EXPECT_NE(mainThread, std::this_thread::get_id());
    // Every call reaches the same thread.
    std::thread::id again;
    PLMainQueue::RunSync([&] { again = std::this_thread::get_id(); });
    EXPECT_EQ(again, mainThread);
}

TEST(PLMainQueueTest, SyncOnTheMainThreadRunsInlineAndAsyncQueuesInOrder) {
    std::vector<int> order;
    PLMainQueue::RunSync([&] {
        order.push_back(1);
        PLMainQueue::RunAsync([&] { order.push_back(4); });
        // Inline: a wait for itself would never end.
        PLMainQueue::RunSync([&] { order.push_back(2); });
        order.push_back(3);
    });
    for (int i = 5; i < 10; ++i) PLMainQueue::RunAsync([&order, i] { order.push_back(i); });
    PLMainQueue::RunSync([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(PLMainQueueTest, BackgroundWorkRunsOffTheMainThread) {
    std::promise<bool> onMain;
    auto answer = onMain.get_future();
    PLMainQueue::RunBackground([&] { onMain.set_value(PLMainQueue::IsMainThread()); });
    EXPECT_FALSE(answer.get());
}

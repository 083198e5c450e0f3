// Tests of what the two service clients share: failure codes, own-domain errors and the cancel
// of a task before its attempt starts.
#include <gtest/gtest.h>

#include "cloud/ServiceClientCore.h"
#include "platform/HttpSession.h"

namespace {

using namespace pelor::ubodatamanager;

TEST(ServiceClientCore, FailuresWithoutStatusMapToTimeOutOrNetwork) {
    struct Row {
        const char* domain;
        long code;
        long expected;
    };
    // The URL layer's time-out is -1001; every other failure, of any domain, is a network one.
    const Row rows[] = {{"NSURLErrorDomain", -1001, 7},
                        {"NSURLErrorDomain", -1004, 8},
                        {"NSURLErrorDomain", -1009, 8},
                        {"OtherDomain", -1001, 8},
                        {"", 0, 8}};
    for (const Row& row : rows) {
        const cloud::ClientError error{row.domain, row.code, {}};
        // 7 and 8 are handed in as the caller's time-out and network codes, so the result shows
        // which was picked. {"OtherDomain", -1001} gives 8: the number alone is not enough.
        EXPECT_EQ(cloud::TransportFailureCode(error, 7, 8), row.expected)
            << row.domain << " " << row.code;
    }
    EXPECT_STREQ(platform::kURLErrorDomain, "NSURLErrorDomain");
}

TEST(ServiceClientCore, OwnDomainErrorsCarryTheDescriptionOnlyWhenGiven) {
    const cloud::ClientError plain = cloud::ServiceError("libx", 12);
    EXPECT_EQ(plain.domain, "libx");
    EXPECT_EQ(plain.code, 12);
    EXPECT_TRUE(plain.userInfo.empty());
    const cloud::ClientError described = cloud::ServiceError("libx", 3, "Invalid Server URL");
    EXPECT_EQ(described.userInfo.size(), 1u);
    EXPECT_EQ(described.userInfo.at("errorDescription"), "Invalid Server URL");
    // Without a task there is no status to report, and 0 stands for that.
    EXPECT_EQ(cloud::ResponseStatusOf(nullptr), 0);
}

// The base class does not offer this method to outside callers; the using declaration makes it
// public for the test.
class Task : public cloud::CancellableTask {
public:
    using CancellableTask::StartUnlessCanceled;
};

TEST(ServiceClientCore, ACancelledTaskStartsNoAttempt) {
    Task task;
    int starts = 0;
    auto start = [&] {
        // The counter shows whether the attempt was made at all. A null session task is enough,
        // because nothing is sent.
        ++starts;
        return cloud::SessionTaskPtr();
    };
    EXPECT_TRUE(task.StartUnlessCanceled(start));
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(task.isCanceled());
    task.cancel();
    EXPECT_TRUE(task.isCanceled());
    // After the cancel, the starter must not run: the result is false and the counter stays at 1.
    EXPECT_FALSE(task.StartUnlessCanceled(start));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(task.executingTask(), nullptr);
}

}  // namespace

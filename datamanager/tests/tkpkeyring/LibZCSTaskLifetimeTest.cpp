// What a cloud-connect task keeps once it has ended: neither itself nor its caller's callbacks,
// however it ended. Checked by weak references and by the leak checker of the sanitizer build.
#include <cstdlib>

#include "tkpkeyring/LibZCSTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define DM_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DM_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef DM_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace dm_test {

namespace {

// Whether every reference has gone within a few seconds: the thread that delivered an outcome
// lets go of what it held right after the callback returns.
template <typename... T>
bool AllGone(const std::weak_ptr<T>&... refs) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(refs.expired() && ...)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Nothing unreachable is left in the process (where the sanitizer's leak checker is built in).
void ExpectNoLeak() {
#ifdef DM_TEST_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak checker found memory left";
#endif
}

struct EndCase {
    const char* name;
    std::function<std::string()> url;
    bool cancelFirst;     // cancelled before its first attempt: no request is ever made
    bool cancelInFlight;  // cancelled while its request is on the wire
    long code;            // 0: success; else the failure's code
};

}  // namespace

// The callbacks here even hold their own task, the worst a caller can do: the task lets go of
// them when it ends, so the two never keep each other.
TEST_F(LibZCSTest, AnEndedTaskKeepsNeitherItselfNorItsCallbacks) {
    ASSERT_FALSE(InitializeWithToken());
    m_Cloud.Script("/ok", {{200, R"({"a":1})"}});
    m_Cloud.Script("/missing", {{404, "not here", "text/plain"}});
    RawSocketServer hold(RawSocketServer::Mode::AcceptAndHold);
    const std::vector<EndCase> cases = {
        {"success", [&] { return m_Cloud.BaseUrl() + "/ok"; }, false, false, 0},
        {"failure", [&] { return m_Cloud.BaseUrl() + "/missing"; }, false, false, 404},
        {"cancel in flight", [&] { return hold.Url("/held"); }, false, true,
         platform::kURLErrorCancelled},
        {"never started: cancelled first", [&] { return m_Cloud.BaseUrl() + "/ok"; }, true, false,
         1003},
        {"never started: refused address", [] { return std::string("http://remote.invalid/x"); },
         false, false, platform::kURLErrorAppTransportSecurityRequiresSecureConnection},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcomes = std::make_shared<Collector<long>>();
        std::weak_ptr<LibZCSDataTask> watchedTask;
        std::weak_ptr<int> watchedCallbacks;
        {
            auto task = LibZCSDataTask::make(LibZCS::sharedInstance());
            auto token = std::make_shared<int>(0);
            watchedTask = task;
            watchedCallbacks = token;
            if (c.cancelFirst) task->cancel();
            const int accepted = hold.Accepted();
            task->getData(
                c.url(), json::object(), [task, token](const cloud::Progress&) {},
                [task, token, outcomes](const cloud::SessionTaskPtr&, cloud::SuccessValue&&) {
                    outcomes->Add(0);
                },
                [task, token, outcomes](const cloud::SessionTaskPtr&, const ClientError& error) {
                    outcomes->Add(error.code);
                },
                0, false);
            if (c.cancelInFlight) {
                const auto deadline = Clock::now() + std::chrono::seconds(10);
                while (hold.Accepted() == accepted && Clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ASSERT_GT(hold.Accepted(), accepted);
                task->cancel();
            }
        }
        ASSERT_TRUE(outcomes->Wait());
        EXPECT_EQ(outcomes->First(), c.code);
        EXPECT_TRUE(AllGone(watchedTask, watchedCallbacks));
        EXPECT_EQ(outcomes->Count(), 1u);
    }
    ExpectNoLeak();
}

// The client's own operations, ended each way, leave nothing behind, and the client takes the
// next operation (it holds no ended task as the running one).
TEST_F(LibZCSTest, OperationsEndedEachWayLeaveNothingBehind) {
    m_Cloud.Script("/services", {{200, R"({"services":[]})"}, {404, "gone", "text/plain"}});
    ASSERT_FALSE(InitializeWithToken());
    auto& zcs = LibZCS::sharedInstance();
    EXPECT_FALSE(ServiceList().error);
    EXPECT_EQ(ServiceList().error->code, 404);
    ExpectNoLeak();

    // Cancelled in flight.
    RawSocketServer hold(RawSocketServer::Mode::AcceptAndHold);
    LibZCSServerConfig config = Config();
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(hold.port());
    Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    zcs.initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                   [](const std::optional<ClientError>&) {});
    Collector<Answer> cancelled;
    zcs.getContentsList(
        "0001", "root", 1, 10,
        [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
            cancelled.Add({v, e});
        });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (hold.Accepted() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(hold.Accepted(), 1);
    zcs.cancel();
    ASSERT_TRUE(cancelled.Wait());
    EXPECT_EQ(cancelled.First().error->code, 1099);

    // Never started: an address the bearer token may not travel to is refused before any
    // request, for every operation of the client.
    config.zcsServerUrl = "http://remote.invalid";
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    zcs.initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                   [](const std::optional<ClientError>&) {});
    for (int round = 0; round < 3; ++round) {
        Collector<Answer> refused;
        zcs.getContentsList(
            "0001", "root", 1, 10,
            [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
                refused.Add({v, e});
            });
        ASSERT_TRUE(refused.Wait());
        ASSERT_TRUE(refused.First().error);
        EXPECT_EQ(refused.First().error->code, LIBZCS_ERROR_NETWORK_ERROR);
        Collector<std::optional<ClientError>> content;
        zcs.getContent("0001", "e1", std::string(std::getenv("HOME")) + "/out.bin",
                       [&](const std::optional<ClientError>& e) { content.Add(e); });
        ASSERT_TRUE(content.Wait());
        ASSERT_TRUE(content.First());
        EXPECT_EQ(content.First()->code, LIBZCS_ERROR_NETWORK_ERROR);
    }
    // Let the client's threads finish what they hold from the last answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ExpectNoLeak();
}

}  // namespace dm_test

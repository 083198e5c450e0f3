// The cloud-connect client under concurrent use: cancels racing completions, and new sign-in
// requests racing the redirects and final answers of earlier ones. Every completion runs
// exactly once.
#include <random>

#include "tkpkeyring/LibZCSTestSupport.h"

// Read by ThreadSanitizer only. The private keyring that the token fetch uses runs GLib's
// own threads, whose uninstrumented synchronisation it cannot see.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // The adjacent literals form one string with one suppression per line; without its newline an
    // entry would run into the next one.
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libsecret-1.so.0\n"
           "mutex:libgobject-2.0.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libgio-2.0.so.0\n";
}

namespace dm_test {

namespace {

// One slot per call: how often its completion ran.
class CompletionCounts {
public:
    // The vector gets its full size here and does not grow, since atomics cannot be moved. Fixed
    // slots also let completions on different threads count without a lock.
    explicit CompletionCounts(std::size_t calls) : m_Counts(calls) {}
    void Ran(std::size_t call) {
        // The slot is raised before the total, so once WaitAll has seen the full total, the slots
        // behind it are up to date.
        m_Counts[call].fetch_add(1);
        m_Total.fetch_add(1);
    }
    // The total counts runs, not calls: one call that ran twice and one still missing also add up
    // to 320. Only ExpectEachOnce, called afterwards, tells these apart.
    bool WaitAll(std::chrono::seconds deadline) const {
        const auto end = Clock::now() + deadline;
        while (m_Total.load() < m_Counts.size() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_Total.load() >= m_Counts.size();
    }
    void ExpectEachOnce() const {
        for (std::size_t i = 0; i < m_Counts.size(); ++i) {
            EXPECT_EQ(m_Counts[i].load(), 1) << "call " << i;
        }
    }

private:
    std::vector<std::atomic<int>> m_Counts;
    std::atomic<std::size_t> m_Total{0};
};

class LibZCSStressTest : public LibZCSTest {};

TEST_F(LibZCSStressTest, CancelsRacingCompletions) {
    LoopbackHttpServer storage;
    storage.server().Get("/blob", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(4096, 'x'), "application/octet-stream");
    });
    storage.Start();
    TempFolder folder;
    // The scripts hold a 504 and a 202 besides the successes, so that calls do not all take the
    // same course. The file answer points to the local storage server.
    m_Cloud.Script("/services", {{200, R"({"services":[]})"}, {504, "gw", "text/plain"}});
    m_Cloud.Script("/services/0001/file",
                   {{202, "{}"}, {200, json{{"url", storage.Url("/blob")}}.dump()}});
    LibZCSConnectSettings settings = FastSettings(2);
    settings.retryInterval = 2;
    settings.pollingInterval = 2;
    ASSERT_FALSE(InitializeWithToken(settings));

    constexpr std::size_t kThreads = 4, kCalls = 80;
    // Declared before the threads because completions hold a reference to it and may still run
    // after the callers have finished.
    CompletionCounts counts(kThreads * kCalls);
    std::atomic<bool> running{true};
    std::thread canceller([&] {
        // Fixed seeds repeat the same pauses and choices in each run, though the threads still
        // interleave differently.
        std::mt19937 random(7);
        while (running.load()) {
            LibZCS::sharedInstance().cancel();
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
    });
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (std::size_t i = 0; i < kCalls; ++i) {
                // Gives each call its own slot: thread 2 at step 5 has 2 * 80 + 5 = 165. The
                // number also names the download file, so no two calls write to the same path.
                const std::size_t call = t * kCalls + i;
                auto& zcs = LibZCS::sharedInstance();
                if (random() % 2 == 0) {
                    zcs.getServiceList(
                        [&counts, call](const std::optional<cloud::SuccessValue>&,
                                        const std::optional<ClientError>&) { counts.Ran(call); });
                } else {
                    zcs.getContent(
                        "0001", "e", folder.Path("f" + std::to_string(call)),
                        [&counts, call](const std::optional<ClientError>&) { counts.Ran(call); });
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            }
        });
    }
    for (auto& caller : callers) caller.join();
    // Joined callers have only issued their requests; completions may still be due. The canceller
    // keeps running during the wait, so late calls are cancelled too. A failure here must not
    // leave the test, because destroying a thread that was not joined ends the process.
    EXPECT_TRUE(counts.WaitAll(std::chrono::seconds(60)));
    running = false;
    canceller.join();
    // Leaves time for a wrong second run of a completion to arrive before the slots are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    counts.ExpectEachOnce();
}

TEST_F(LibZCSStressTest, NewSignInRequestsRacingRedirectsAndFinalAnswers) {
    const std::string target = "https://signin.example/login";
    // The answers are a redirect with a target, a plain 200 and a redirect without a target, so a
    // sign-in can end in different ways.
    m_Cloud.Script("/services/0001/authorize",
                   {{302, "{}", "application/json", target}, {200, "{}"}, {302, "{}"}});
    m_Cloud.Script("/picker", {{302, "{}", "application/json", target}});
    ASSERT_FALSE(InitializeWithToken());
    // Sends picker requests to the same scripted server as the authorize calls.
    LibZCS::sharedInstance().setPickerAPIUrl(m_Cloud.BaseUrl() + "/picker");

    constexpr std::size_t kThreads = 4, kCalls = 30;
    CompletionCounts counts(kThreads * kCalls);
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(100 + t));
            for (std::size_t i = 0; i < kCalls; ++i) {
                const std::size_t call = t * kCalls + i;
                // The call number is captured by value, as the loop has moved on by the time the
                // completion runs; the counts are shared by reference.
                auto done = [&counts, call](const std::optional<std::string>& url,
                                            const std::optional<ClientError>& error) {
                    // Exactly one of the two.
                    EXPECT_NE(url.has_value(), error.has_value());
                    counts.Ran(call);
                };
                // Even threads authorize and odd ones open the picker, 60 calls of each kind, so
                // both kinds of sign-in request overlap.
                if (t % 2 == 0) {
                    LibZCS::sharedInstance().authorize("0001", "app://back", done);
                } else {
                    LibZCS::sharedInstance().getFilePicker("000x", "10", done);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_TRUE(counts.WaitAll(std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    counts.ExpectEachOnce();
}

}  // namespace

}  // namespace dm_test

// The content-service client against a loopback content service.
#include <filesystem>
#include <fstream>
#include <thread>

#include "cloud/CloudTestMain.h"
#include "cloud/LibCMS.h"
#include "platform/OsVersion.h"

namespace {

using namespace pelor::ubodatamanager;
using cloud::ClientError;
using dm_test::Collector;
using nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using MaybeError = std::optional<ClientError>;

// Packs the three arguments of the list callbacks into one value, so that a Collector can hold
// them. An empty error means success; a "not modified" answer also arrives through error, with
// code 304.
struct ListAnswer {
    std::optional<json> list;
    std::optional<LibCMSDate> date;
    MaybeError error;
};

// Takes calendar values as people write them and shifts them to what std::tm expects: 2024 and May
// become 124 and 4. timegm reads the parts as UTC, so the expected values don't depend on the
// machine's time zone.
LibCMSDate Utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm parts{};
    parts.tm_year = y - 1900;
    parts.tm_mon = mo - 1;
    parts.tm_mday = d;
    parts.tm_hour = h;
    parts.tm_min = mi;
    parts.tm_sec = s;
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

// Runs the client singleton against a loopback service whose answers each test can replace.
// Because the singleton keeps its state between tests, it is reset both before and after each one.
// Initialize, DetailList and Download start an operation and block until its callback has run, so
// tests read in sequence; tests about overlapping operations call the client directly.
class LibCMSTest : public ::testing::Test {
protected:
    void SetUp() override {
        LibCMS::sharedInstance().resetForTesting();
        platform::SetOsVersionOverride(platform::OperatingSystemVersion{14, 2, 1});
        auto& s = m_Service.server();
        s.Get("/main", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            r.set_content(m_MainList, "application/json");
        });
        // The word after /list/ picks the text from m_Lists. A name that was never set gives an
        // empty body with status 200, not a 404.
        s.Get(R"(/list/(\w+))", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            r.set_content(m_Lists[q.matches[1]], "application/json");
        });
        // Keeps an operation running until a test sets m_Released, or for ten seconds at most.
        // Waiting gives up the mutex, so the other handlers can go on answering meanwhile.
        s.Get("/hold", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Cond.wait_for(lock, std::chrono::seconds(10), [this] { return m_Released; });
            r.set_content("{}", "application/json");
        });
        s.Get("/500", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("oops", "text/plain");
        });
        s.Get("/404", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("none", "text/plain");
        });
        s.Get("/file", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("file body", "application/octet-stream");
        });
        // Stalls its first three answers well past the one-second time-out (a busy machine may
        // notice the time-out late), then answers.
        s.Get("/flaky", [this](const httplib::Request&, httplib::Response& r) {
            // Requests one to three stall for up to four seconds and the fourth is answered at
            // once. The count covers the whole test and isn't reset between downloads.
            if (++m_FlakyCount <= 3) {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Cond.wait_for(lock, std::chrono::milliseconds(4000),
                                [this] { return m_Released; });
            }
            r.set_content("flaky body", "application/octet-stream");
        });
        m_Service.Start();
        // The entries are chosen for the lookup rules. "info" appears twice to show that the first
        // one counts, "odd" lacks the blank before "T" in its time, and "busy" leads to the
        // handler that holds its answer. The first "info" time, 10:00 at +09:00, is 01:00 UTC.
        SetMainList(json{
            {"content_list",
             {{{"list_type", "info"},
               {"list_url", m_Service.Url("/list/info")},
               {"update_time", "2024-05-01 T10:00:00+09:00"}},
              {{"list_type", "info"},
               {"list_url", m_Service.Url("/list/second")},
               {"update_time", "2030-01-01 T00:00:00Z"}},
              {{"list_type", "odd"},
               {"list_url", m_Service.Url("/list/odd")},
               {"update_time", "2024-05-01T10:00:00+09:00"}},
              {{"list_type", "busy"},
               {"list_url", m_Service.Url("/hold")},
               {"update_time", "2024-05-01 T10:00:00Z"}}}},
            {"other",
             1}}.dump());
        // Made to be filtered with the values Initialize passes: area JP, language ja and R1 for
        // res_id. Elements 1 and 2 match by list and by "ALL", 4 has no restriction and 6 matches
        // on both its members. Elements 3 and 5 name another area or language, and 7 has a number
        // where a text is expected, so these three fall out.
        SetList("info", json{{"content_list",
                              {{{"id", 1}, {"area_id", "JP,KR"}},
                               {{"id", 2}, {"area_id", "ALL"}},
                               {{"id", 3}, {"area_id", "US"}},
                               {{"id", 4}},
                               {{"id", 5}, {"lang_id", "en"}},
                               {{"id", 6}, {"res_id", "R1,R2"}, {"lang_id", "ja"}},
                               {{"id", 7}, {"area_id", 392}}}},
                             {"dropped", true}}
                            .dump());
    }
    // Order matters here. Handlers are released first so that none sits out its full wait, then
    // the client is cancelled, given a moment to wind down, and only then reset. The flag is set
    // under the mutex so a handler about to wait can't miss the change.
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Cond.notify_all();
        LibCMS::sharedInstance().cancel();
        std::this_thread::sleep_for(milliseconds(50));
        LibCMS::sharedInstance().resetForTesting();
        platform::SetOsVersionOverride(std::nullopt);
    }

    // Handlers read the text on the server's threads, so it may be replaced only under the mutex.
    // The same holds for SetList.
    void SetMainList(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_MainList = text;
    }
    void SetList(const std::string& name, const std::string& text) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lists[name] = text;
    }

    // Both times are in milliseconds. By default nothing is repeated, so a test sees one request
    // per operation unless it asks for more.
    static LibCMSConnectSettings Settings(std::int64_t retryCount = 0,
                                          std::int64_t retryInterval = 100,
                                          std::int64_t timeoutMs = 5000) {
        LibCMSConnectSettings settings;
        settings.retryCount = retryCount;
        settings.retryInterval = retryInterval;
        settings.connectionTimeout = timeoutMs;
        settings.logLevel = 0;
        return settings;
    }

    // An empty result means success. It is also returned if the callback never came in time, but
    // then the failed EXPECT_TRUE above the return has already marked the test as failed. Passing
    // no url exercises set-up without an address.
    MaybeError Initialize(const std::optional<std::string>& url,
                          std::optional<LibCMSConnectSettings> settings = Settings()) {
        Collector<MaybeError> done;
        LibCMS::sharedInstance().initialize(url, "TestAgent/1.0", "2.3.4", "UBOE_LIST", "R1", "JP",
                                            "ja", settings,
                                            [&](const MaybeError& e) { done.Add(e); });
        EXPECT_TRUE(done.Wait());
        return done.Count() ? done.First() : MaybeError{};
    }

    ListAnswer DetailList(const std::string& type, std::optional<LibCMSDate> lastModified) {
        Collector<ListAnswer> done;
        LibCMS::sharedInstance().getContentsDetailList(
            type, lastModified,
            [&](const std::optional<json>& list, const std::optional<LibCMSDate>& date,
                const MaybeError& error) {
                done.Add({list, date, error});
            });
        EXPECT_TRUE(done.Wait());
        return done.Count() ? done.First() : ListAnswer{};
    }

    MaybeError Download(const std::string& url, const std::string& path) {
        Collector<MaybeError> done;
        LibCMS::sharedInstance().downloadFile(url, path, [&](const MaybeError& e) { done.Add(e); });
        // Waits longer than the other helpers ask for, because a download may go through several
        // time-outs and pauses: the /flaky test needs about 3 x (1000 + 200) ms, or 3.6 seconds.
        EXPECT_TRUE(done.Wait(1, std::chrono::seconds(30)));
        return done.Count() ? done.First() : MaybeError{};
    }

    dm_test::LoopbackHttpServer m_Service;
    // Guards m_Released, m_MainList and m_Lists, which the test thread and the server's threads
    // share.
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    // Stays true once set, so later requests to /hold in the same test are answered without a
    // wait.
    bool m_Released = false;
    std::string m_MainList;
    std::map<std::string, std::string> m_Lists;
    // Atomic because the /flaky handler raises it before it takes the mutex.
    std::atomic<int> m_FlakyCount{0};
};

TEST_F(LibCMSTest, SetUpFetchesTheMainListWithSixQueryValues) {
    EXPECT_FALSE(Initialize(m_Service.Url("/main")));
    const auto requests = m_Service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.path, "/main");
    EXPECT_EQ(request.Header("User-Agent"), "TestAgent/1.0");
    // The query is parsed and compared as a multimap, so the order of the values doesn't matter,
    // while a missing, additional or repeated one fails the test. OSV is "M" followed by the
    // overridden version 14.2.1.
    httplib::Params params;
    httplib::detail::parse_query_text(request.target.substr(request.target.find('?') + 1), params);
    const std::multimap<std::string, std::string> expected = {{"ARA", "JP"}, {"FNC", "UBOE_LIST"},
                                                              {"LNG", "ja"}, {"OSV", "M14.2.1"},
                                                              {"RES", "R1"}, {"SFV", "2.3.4"}};
    const std::multimap<std::string, std::string> seen(params.begin(), params.end());
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(LibCMS::sharedInstance().mainList());
}

// Before any set-up, lists and downloads both answer 1001. Set-up without an address is a
// different error, 1000. The request count at the end covers the whole test: none of the three
// calls may reach the service.
TEST_F(LibCMSTest, SetUpWithoutAddressAndStateBeforeSetUp) {
    ListAnswer before = DetailList("info", std::nullopt);
    ASSERT_TRUE(before.error);
    EXPECT_EQ(before.error->code, 1001);
    dm_test::TempFolder folder;
    MaybeError download = Download(m_Service.Url("/file"), folder.Path("f"));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->code, 1001);

    const MaybeError error = Initialize(std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "LibCMSErrorDomain");
    EXPECT_EQ(error->code, 1000);
    EXPECT_EQ(error->userInfo.at("errorDescription"), "Invalid Server URL");
    EXPECT_EQ(m_Service.RequestCount(), 0u);
}

TEST_F(LibCMSTest, TypedListRules) {
    ASSERT_FALSE(Initialize(m_Service.Url("/main")));
    // Taken after the main list was fetched, so the last check can show that one single call below
    // went to the service.
    const std::size_t afterSetUp = m_Service.RequestCount();

    // The first element of a duplicated type; read as 01:00 UTC; filtered.
    const ListAnswer answer = DetailList("info", Utc(2024, 5, 1, 0, 59, 59));
    ASSERT_FALSE(answer.error) << answer.error->description();
    ASSERT_TRUE(answer.list);
    ASSERT_TRUE(answer.date);
    EXPECT_EQ(*answer.date, Utc(2024, 5, 1, 1, 0, 0));
    std::vector<int> ids;
    for (const auto& element : (*answer.list)["content_list"]) ids.push_back(element["id"]);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(answer.list->size(), 1u);  // other members are dropped
    EXPECT_EQ(m_Service.Requests().back().path, "/list/info");

    // Not newer: 304 without a request, on the calling thread.
    for (const auto& lastModified : {std::optional<LibCMSDate>(Utc(2024, 5, 1, 1, 0, 0)),
                                     std::optional<LibCMSDate>(Utc(2025, 1, 1, 0, 0, 0))}) {
        // An equal time already counts as not newer. The 2025 value also proves which duplicate is
        // used: the second "info" is dated 2030 and would have been fetched.
        const ListAnswer same = DetailList("info", lastModified);
        ASSERT_TRUE(same.error);
        EXPECT_EQ(same.error->code, 304);
    }
    // An update time without the blank before "T" counts as not newer.
    EXPECT_EQ(DetailList("odd", std::nullopt).error->code, 304);
    // A type that the main list doesn't name gives 1000, without a request.
    EXPECT_EQ(DetailList("nothing", std::nullopt).error->code, 1000);
    EXPECT_EQ(m_Service.RequestCount(), afterSetUp + 1);
}

TEST_F(LibCMSTest, SecondOperationWhileOneRunsAnswers1002) {
    ASSERT_FALSE(Initialize(m_Service.Url("/main")));
    Collector<ListAnswer> first;
    LibCMS::sharedInstance().getContentsList(
        "busy", std::nullopt,
        [&](const std::optional<json>& list, const std::optional<LibCMSDate>& date,
            const MaybeError& error) {
            first.Add({list, date, error});
        });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The main list was request one, so a count of two means that the "busy" request has reached
    // the service and the first operation is truly under way. Without this wait the second call
    // might come too early to prove anything.
    while (m_Service.RequestCount() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    const ListAnswer second = DetailList("info", std::nullopt);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code, 1002);
    dm_test::TempFolder folder;
    // Lists and downloads share the one slot: a running list operation blocks a download as well.
    EXPECT_EQ(Download(m_Service.Url("/file"), folder.Path("x"))->code, 1002);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
    }
    m_Cond.notify_all();
    // The callback captures local variables by reference, so the test must see it finish before
    // going on.
    ASSERT_TRUE(first.Wait());
    EXPECT_FALSE(first.First().error);
    // The operation's end frees the client for the next one.
    EXPECT_FALSE(DetailList("info", std::nullopt).error);
}

// Set-up accepts an array as the main list. The problem shows up only at the lookup, which answers
// 1000 just as for an unknown type.
TEST_F(LibCMSTest, MainListThatIsNotAnObject) {
    SetMainList("[1,2,3]");
    ASSERT_FALSE(Initialize(m_Service.Url("/main")));
    const ListAnswer answer = DetailList("info", std::nullopt);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, 1000);
}

TEST_F(LibCMSTest, DownloadsWithAndWithoutMainList) {
    dm_test::TempFolder folder;
    // The set-up's main-list request fails: downloads still work.
    const MaybeError setUp = Initialize(m_Service.Url("/500"));
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->code, 500);
    // A failed main-list request leaves the client without a list, so list calls still answer
    // 1001, but the connection settings are kept and downloads can use them.
    EXPECT_EQ(DetailList("info", std::nullopt).error->code, 1001);
    const std::string path = folder.Path("thumb.jpg");
    // Puts a file in the way, so the check below shows that a download replaces the old content in
    // full.
    std::ofstream(path) << "old thumbnail";
    EXPECT_FALSE(Download(m_Service.Url("/file"), path));
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "file body");
    EXPECT_EQ(m_Service.Requests().back().Header("User-Agent"), "TestAgent/1.0");

    const MaybeError missing = Download(m_Service.Url("/404"), folder.Path("none.jpg"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain, "LibCMSErrorDomain");
    EXPECT_EQ(missing->code, 404);
    // The body of an error answer must not end up on disk as if it were the requested file.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("none.jpg")));

    ASSERT_FALSE(Initialize(m_Service.Url("/main")));
    // Nothing in the test creates sub/dir beforehand; the download has to succeed all the same.
    EXPECT_FALSE(Download(m_Service.Url("/file"), folder.Path("sub/dir/content.zip")));
}

// Five repeats are allowed, yet one request is made: an HTTP status is an answer, and only
// transport failures are tried again.
TEST_F(LibCMSTest, ServerErrorsAreNotRepeated) {
    ASSERT_TRUE(Initialize(m_Service.Url("/500"), Settings(5, 50)));
    EXPECT_EQ(m_Service.RequestCount(), 1u);
}

// Requests counted by a raw socket for the transport codes, with retryCount 0 and 5.
// How much later one request of a pair may reach the test server than the other on a busy
// machine.
constexpr milliseconds kArrivalJitter(40);

TEST_F(LibCMSTest, RepeatsOnlyTimeOutRefusedAndLostConnections) {
    dm_test::RawSocketServer closing(dm_test::RawSocketServer::Mode::AcceptAndClose);
    dm_test::RawSocketServer silent(dm_test::RawSocketServer::Mode::AcceptAndHold);
    struct Case {
        // A connection closed without an answer maps to 1099, one left silent until the time-out
        // to 1004.
        dm_test::RawSocketServer* server;
        long mapped;
    } cases[] = {{&closing, 1099}, {&silent, 1004}};
    for (const Case& c : cases) {
        for (int retryCount : {0, 5}) {
            SCOPED_TRACE(c.server->Url() + " retry " + std::to_string(retryCount));
            // The servers live through both rounds, so their counts keep growing and each round is
            // measured from here. On the second round before is 1 and six more connections arrive,
            // at indexes 1 to 6; the loop below starts at 2 and so compares pairs from this round
            // alone.
            const int before = c.server->Accepted();
            // The longest round is the silent server with five repeats: six time-outs of 1000 ms
            // and five pauses of 150 ms, about 6.75 seconds. Larger values here also lengthen what
            // Initialize has to wait for.
            const MaybeError error = Initialize(c.server->Url(), Settings(retryCount, 150, 1000));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, c.mapped);
            EXPECT_EQ(c.server->Accepted() - before, retryCount + 1);
            const auto times = c.server->AcceptTimes();
            // Arrivals are stamped by the server: allow for a request of the pair being held up
            // on its way more than the other.
            for (std::size_t i = before + 1; i < times.size(); ++i) {
                EXPECT_GE(times[i] - times[i - 1], milliseconds(150) - kArrivalJitter);
            }
        }
    }
    // A refused connection is repeated too (counted by elapsed waits).
    const std::string refused = "http://127.0.0.1:" + std::to_string(dm_test::ClosedLoopbackPort());
    const auto started = Clock::now();
    const MaybeError error = Initialize(refused, Settings(3, 200, 1000));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1099);
    // With no server to count connections, the time stands in for them: three repeats mean three
    // pauses of 200 ms, so at least 600 ms must pass.
    EXPECT_GE(Clock::now() - started, milliseconds(600));
}

TEST_F(LibCMSTest, DownloadTimingOutThreeTimesThenSucceedingMakesFourRequests) {
    dm_test::TempFolder folder;
    // The retry settings given at set-up also govern later downloads; downloadFile takes none of
    // its own.
    ASSERT_FALSE(Initialize(m_Service.Url("/main"), Settings(5, 200, 1000)));
    const std::size_t before = m_Service.RequestCount();
    EXPECT_FALSE(Download(m_Service.Url("/flaky"), folder.Path("f.bin")));
    const auto requests = m_Service.Requests();
    ASSERT_EQ(requests.size() - before, 4u);
    for (std::size_t i = before + 1; i < requests.size(); ++i) {
        // Each new attempt starts after the full time-out and the pause, 1200 ms, less 40 ms of
        // tolerance.
        EXPECT_GE(requests[i].at - requests[i - 1].at, milliseconds(1000 + 200) - kArrivalJitter);
    }
}

// Covers two moments with different results. Cancelling a request in flight ends it with 1099.
// Cancelling during the pause between attempts gives 1003, reported when the pause runs out, and
// no further attempt follows.
TEST_F(LibCMSTest, CancelInFlightAndDuringAWait) {
    ASSERT_FALSE(Initialize(m_Service.Url("/main")));
    Collector<ListAnswer> inFlight;
    LibCMS::sharedInstance().getContentsList(
        "busy", std::nullopt,
        [&](const std::optional<json>& l, const std::optional<LibCMSDate>& d, const MaybeError& e) {
            inFlight.Add({l, d, e});
        });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (m_Service.RequestCount() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    LibCMS::sharedInstance().cancel();
    ASSERT_TRUE(inFlight.Wait());
    ASSERT_TRUE(inFlight.First().error);
    EXPECT_EQ(inFlight.First().error->code, 1099);

    dm_test::RawSocketServer closing(dm_test::RawSocketServer::Mode::AcceptAndClose);
    Collector<MaybeError> waiting;
    const auto started = Clock::now();
    LibCMS::sharedInstance().initialize(closing.Url(), "ua", "1", "F", "R", "A", "L",
                                        Settings(5, 1500, 1000),
                                        [&](const MaybeError& e) { waiting.Add(e); });
    while (closing.Accepted() < 1 && Clock::now() < deadline + std::chrono::seconds(5)) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    // Leaves time for the closed connection to be noticed, so that the cancel falls inside the
    // 1500 ms pause and not into the first attempt.
    std::this_thread::sleep_for(milliseconds(300));
    LibCMS::sharedInstance().cancel();
    ASSERT_TRUE(waiting.Wait());
    ASSERT_TRUE(waiting.First());
    EXPECT_EQ(waiting.First()->code, 1003);
    EXPECT_GE(Clock::now() - started, milliseconds(1500));  // once the wait is over
    // Five repeats were still allowed, so a count of one shows that the cancel stopped them.
    EXPECT_EQ(closing.Accepted(), 1);
}

// Accepts one form: a blank before "T" and an offset written as "Z" or with a colon. The offset is
// subtracted to reach UTC, so 23:30 at -01:00 on 31 December becomes 00:30 on 1 January of the
// next year. Impossible dates are refused and not rolled over: 29 February passes in 2024 but not
// in 2023.
TEST(LibCMSHelpers, UpdateTimeParser) {
    struct Case {
        const char* text;
        std::optional<LibCMSDate> expected;
    } cases[] = {
        {"2024-05-01 T10:00:00+09:00", Utc(2024, 5, 1, 1, 0, 0)},
        {"2024-05-01 T10:00:00Z", Utc(2024, 5, 1, 10, 0, 0)},
        {"2024-12-31 T23:30:00-01:00", Utc(2025, 1, 1, 0, 30, 0)},
        {"2024-02-29 T00:00:00Z", Utc(2024, 2, 29, 0, 0, 0)},
        {"2023-02-29 T00:00:00Z", std::nullopt},
        {"2024-05-01T10:00:00+09:00", std::nullopt},
        {"2024-05-01 T10:00:00", std::nullopt},
        {"2024-05-01 T10:00:00+0900", std::nullopt},
        {"2024-13-01 T10:00:00Z", std::nullopt},
        {"2024-05-01 T24:00:00Z", std::nullopt},
        {"", std::nullopt},
        // Beyond what the clock holds.
        {"9999-12-31 T23:59:59Z", std::nullopt},
        {"0001-01-01 T00:00:00Z", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCMSUpdateTime(c.text), c.expected) << c.text;
}

// An error already in the client's own domain keeps its code, even with status 0. A time-out,
// -1001, becomes 1004 and a cancelled request, -999, becomes 1099. HTTP errors keep their code and
// change only the domain, and the time-out case shows that userInfo is carried over.
TEST(LibCMSHelpers, ErrorMappingAndDefaults) {
    const ClientError own{"LibCMSErrorDomain", 404, {{"LibCMSResponseDataErrorKey", "x"}}};
    EXPECT_EQ(LibCMS::errorWithHttpStatus(0, own).code, 404);
    const ClientError timeout{"NSURLErrorDomain", -1001, {{"NSLocalizedDescription", "t"}}};
    EXPECT_EQ(LibCMS::errorWithHttpStatus(0, timeout).code, 1004);
    EXPECT_EQ(LibCMS::errorWithHttpStatus(0, timeout).userInfo, timeout.userInfo);
    EXPECT_EQ(LibCMS::errorWithHttpStatus(0, {"NSURLErrorDomain", -999, {}}).code, 1099);
    EXPECT_EQ(LibCMS::errorWithHttpStatus(403, {"HTTPClientErrorDomain", 403, {}}).code, 403);
    EXPECT_EQ(LibCMS::errorWithHttpStatus(403, {"HTTPClientErrorDomain", 403, {}}).domain,
              "LibCMSErrorDomain");
    const LibCMSConnectSettings defaults = LibCMS::getDefaultConnectSetting();
    EXPECT_EQ(defaults.retryCount, 5);
    EXPECT_EQ(defaults.retryInterval, 1000);
    EXPECT_EQ(defaults.connectionTimeout, 5000);
    EXPECT_EQ(defaults.logLevel, 1);
    EXPECT_FALSE(defaults.logPath);
    // This test has no fixture to clean up after it, so it must clear the override itself at the
    // end or later tests would see 11.7.10.
    platform::SetOsVersionOverride(platform::OperatingSystemVersion{11, 7, 10});
    EXPECT_EQ(LibCMS::getOSVersion(), "M11.7.10");
    platform::SetOsVersionOverride(std::nullopt);
}

}  // namespace

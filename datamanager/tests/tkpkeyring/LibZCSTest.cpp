// The cloud-connect client against a loopback cloud-connect service and the loopback account
// service, under the private test keyring.
#include "tkpkeyring/LibZCSTestSupport.h"

namespace dm_test {

namespace {

// The retry interval, time-out and polling interval are in milliseconds, so an untouched default
// waits one second between attempts and gives a connection five.
TEST_F(LibZCSTest, DefaultSettings) {
    const LibZCSConnectSettings d = LibZCS::getDefaultConnectSetting();
    EXPECT_EQ(d.retryCount, 3);
    EXPECT_EQ(d.retryInterval, 1000);
    EXPECT_EQ(d.connectionTimeout, 5000);
    EXPECT_EQ(d.logLevel, 1);
    EXPECT_FALSE(d.logPath);
    EXPECT_EQ(d.pollingInterval, 5000);
}

// Walks the client through two states without a working set-up, never initialised and refused
// initialisation, and expects the same 1001 from both. It needs the shared client to be unset when
// the test starts.
TEST_F(LibZCSTest, NotInitializedStatesAnswer1001WithoutRequest) {
    // New.
    EXPECT_EQ(ServiceList().error->code, 1001);
    // Configuration without a service address: 1000 and nothing started.
    std::optional<ClientError> result;
    LibZCSServerConfig config;
    // The settings argument may be left out with std::nullopt. The callback writes to a local by
    // reference, which works here because this failure is reported before initialize returns.
    LibZCS::sharedInstance().initialize("APP", "ua", "ja", config, std::nullopt,
                                        [&](const std::optional<ClientError>& e) { result = e; });
    // Read without waiting on purpose: if the refusal were delivered later from another thread,
    // result would still be empty here.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->domain, "LibZCSErrorDomain");
    EXPECT_EQ(result->code, 1000);
    EXPECT_EQ(result->userInfo.at("errorDescription"), "Invalid Server URL");
    // With no data client made, the listing below must again answer 1001 and not a transport
    // error.
    EXPECT_FALSE(LibZCS::sharedInstance().dataManager());
    EXPECT_EQ(ServiceList().error->code, 1001);
    // Both recorders are checked, as a registration would reach the gate while a listing would
    // reach the cloud service.
    EXPECT_TRUE(Gate().Received().empty());
    EXPECT_TRUE(m_Cloud.Requests().empty());
}

// Follows one set-up from registration to the first data request. The token the gate issues has to
// turn up, prefixed with "Bearer ", in the Authorization header of the listing.
TEST_F(LibZCSTest, RegistrationThenTokenAndTheHeadersOfDataRequests) {
    m_Cloud.Script("/services", {{200, R"({"services":[{"id":"0001"}]})"}});
    ASSERT_FALSE(InitializeWithToken());
    EXPECT_EQ(LibZCS::sharedInstance().nhbToken(), "tok-1");
    EXPECT_EQ(LibZCS::sharedInstance().nhbAutorizationToken(), "Bearer tok-1");
    // Fresh home: the first token request fails without a request, then one registration and
    // one token request; the empty addresses keep the provider's own (the gate).
    int registrations = 0, tokens = 0;
    // Each comparison yields 0 or 1 and is added up, so requests to other paths leave both counts
    // alone.
    for (const auto& r : Gate().Received()) {
        registrations += r.path == kRegistrationPath;
        tokens += r.path == kTokenPath;
    }
    EXPECT_EQ(registrations, 2);  // the digest challenge and the answered request
    // The token request is recorded as two entries as well, so one logical request of each kind
    // gives 2 and 2.
    EXPECT_EQ(tokens, 2);
    const Answer answer = ServiceList();
    // The streamed description is evaluated only when the assertion fails, so the empty optional
    // is not dereferenced on success. The same pattern is used throughout the file.
    ASSERT_FALSE(answer.error) << answer.error->description();
    EXPECT_EQ(std::get<json>(*answer.value)["services"][0]["id"], "0001");
    const auto sent = On("/services");
    ASSERT_EQ(sent.size(), 1u);
    // The language given at initialisation travels as the lang query argument, and the whole
    // target is compared so that an extra argument would show.
    EXPECT_EQ(sent[0].target, "/services?lang=ja");
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent[0].Header("User-Agent"), "zcs-agent/1");
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
}

// A failed registration is reported as 1099 but does not undo the set-up: the data client exists,
// its requests work, and they go out without an Authorization header. This differs from a missing
// service address, after which operations answer 1001.
TEST_F(LibZCSTest, FailingRegistrationLeavesTheClientSetUpWithoutAuthorization) {
    Gate().Script(kRegistrationPath, ScriptedReply(500, R"({"error":"server"})"));
    // A usable token reply is scripted although it must stay unused. If the client asked for a
    // token after the failed registration it would get one, and the checks on nhbToken and on the
    // recorded paths would both fail.
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    const auto result = Initialize(FastSettings());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, 1099);
    EXPECT_TRUE(result->userInfo.empty());
    EXPECT_FALSE(LibZCS::sharedInstance().nhbToken());
    for (const auto& r : Gate().Received()) EXPECT_NE(r.path, kTokenPath);
    m_Cloud.Script("/services", {{200, "{}"}});
    EXPECT_FALSE(ServiceList().error);
    ASSERT_EQ(On("/services").size(), 1u);
    // The header must be absent altogether, not sent with an empty value.
    EXPECT_FALSE(On("/services")[0].HasHeader("Authorization"));
}

TEST_F(LibZCSTest, SecondInitializeReplacesBothClients) {
    ASSERT_FALSE(InitializeWithToken());
    const auto data = LibZCS::sharedInstance().dataManager();
    const auto storage = LibZCS::sharedInstance().s3Manager();
    // Without this check a first initialize that made no clients would pass unnoticed, since an
    // empty manager also differs from the new one.
    ASSERT_TRUE(data && storage);
    ASSERT_FALSE(Initialize(FastSettings()));
    EXPECT_NE(LibZCS::sharedInstance().dataManager(), data);
    EXPECT_NE(LibZCS::sharedInstance().s3Manager(), storage);
}

// One scripted conversation and its outcome. The last reply serves further requests once the list
// is used up, so a single 504 stands for a service that always answers 504. retryCount counts the
// repeats after the first attempt: 3 allows 4 requests, 0 allows 1.
struct RepeatCase {
    const char* name;
    std::vector<dm_test::CloudReply> replies;
    std::int64_t retryCount;
    std::size_t requests;
    long code;  // 0: success
};

// Fixes which answers are repeated and how they map to codes. A 504 and a 500 whose body code is
// 1500, as number or text, are repeated. Body codes 2401 and 2403 of a 500 become 1401 and 1402 at
// once. Other failures keep their HTTP status, and a 503 ignores its body code. A 404 with a JSON
// object counts as a success.
TEST_F(LibZCSTest, RepeatsAndErrorMappingOfDataRequests) {
    const std::vector<RepeatCase> cases = {
        {"504 always", {{504, "gw", "text/plain"}}, 3, 4, 504},
        {"500 body code 1500", {{500, R"({"code":1500})"}, {200, "{}"}}, 3, 2, 0},
        {"500 body code text 1500", {{500, R"({"code":"1500"})"}, {200, "{}"}}, 3, 2, 0},
        {"500 body code 2401", {{500, R"({"code":2401})"}}, 3, 1, 1401},
        {"500 body code 2403", {{500, R"({"code":2403})"}}, 3, 1, 1402},
        {"500 code text without digits", {{500, R"({"code":"abc"})"}}, 3, 1, 500},
        {"503", {{503, R"({"code":2401})"}}, 3, 1, 503},
        {"404 text", {{404, "missing", "text/plain"}}, 3, 1, 404},
        {"404 JSON object is a success", {{404, R"({"a":1})"}}, 3, 1, 0},
        {"retryCount 0", {{504, "gw", "text/plain"}}, 0, 1, 504},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One service for all cases: a stopped server would wait for its kept-alive
        // connections.
        m_Cloud.Script("/services", c.replies);
        // The recorder keeps the requests of earlier cases. After the first case it holds 4, so
        // before is 4 in the second and its own 2 requests are what remains after the erase below.
        const std::size_t before = On("/services").size();
        const LibZCSServerConfig config = Config();
        // Starts each case from a reset client, because the retry count is part of the settings
        // passed to initialize and must not carry over from the previous case.
        LibZCS::sharedInstance().resetForTesting();
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config,
                                            FastSettings(c.retryCount),
                                            [](const std::optional<ClientError>&) {});
        const Answer answer = ServiceList();
        std::vector<RecordedRequest> requests = On("/services");
        // The cast gives the iterator arithmetic a signed offset, which avoids a sign conversion
        // from std::size_t.
        requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
        EXPECT_EQ(requests.size(), c.requests);
        if (c.code == 0) {
            EXPECT_FALSE(answer.error) << answer.error->description();
            // Success cases end here, because the checks below dereference the error.
            continue;
        }
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, "LibZCSErrorDomain");
        EXPECT_EQ(answer.error->code, c.code);
        // Compares neighbouring requests, starting at the second. A case with one request skips
        // the loop, so in practice it measures the three gaps of the 504 case. The bound of 45 ms
        // leaves a little slack under the 50 ms interval.
        for (std::size_t i = 1; i < requests.size(); ++i) {
            EXPECT_GE(requests[i].at - requests[i - 1].at, std::chrono::milliseconds(45));
        }
    }
}

// The error text is built from the body of the reply: the code is filled in, and the fields and
// message the body lacks are printed as (null).
TEST_F(LibZCSTest, AuthorizeRequiredCarriesTheBodyDescription) {
    m_Cloud.Script("/services", {{500, R"({"code": 2401})"}});
    ASSERT_FALSE(InitializeWithToken());
    const Answer answer = ServiceList();
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, 1401);
    EXPECT_EQ(answer.error->userInfo.at("errorDescription"),
              "code=2401, fields=(null), message=(null)");
}

// Checks that failures below HTTP are repeated like a 504 and end as 1099 once the repeats are
// used up, first with no listener at all and then with a server that accepts and closes.
TEST_F(LibZCSTest, TransportFailures) {
    // A refused port: -1004 is repeated, then 1099.
    const int closed = ClosedLoopbackPort();
    LibZCSServerConfig config;
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(closed);
    Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                                        [](const std::optional<ClientError>&) {});
    // Nothing listens on the port, so no server can count the attempts. The elapsed time stands in
    // for the count: three repeats with 50 ms before each make 150 ms, checked with a margin of
    // 10.
    const auto start = Clock::now();
    EXPECT_EQ(ServiceList().error->code, 1099);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));  // three waits of 50 ms

    // A dropped connection (-1005), four times.
    RawSocketServer drop(RawSocketServer::Mode::AcceptAndClose);
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(drop.port());
    // Initialises again without a reset, which replaces the data client, so the next listing goes
    // to the dropping server.
    LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                                        [](const std::optional<ClientError>&) {});
    EXPECT_EQ(ServiceList().error->code, 1099);
    // One first attempt and three repeats, each on a new connection.
    EXPECT_EQ(drop.Accepted(), 4);
}

TEST_F(LibZCSTest, AnAddressWithUserInformationNeverCarriesTheToken) {
    // Each reads as this machine or names a user, while libcurl would connect to the service.
    const std::string hostAndPort = m_Cloud.BaseUrl().substr(std::string("http://").size());
    // Every element is a std::string because of the concatenation. A bare literal added to the
    // list would give it mixed types and stop it compiling.
    for (const std::string& address :
         {"http://localhost:80@" + hostAndPort, "http://127.0.0.1@" + hostAndPort,
          "http://user:secret@" + hostAndPort}) {
        SCOPED_TRACE(address);
        // The service would answer 200, so a request that slipped through would come back as a
        // success and show up in the recorder.
        m_Cloud.Script("/services", {{200, "{}"}});
        LibZCSServerConfig config = Config();
        config.zcsServerUrl = address;
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        std::optional<ClientError> setUp;
        LibZCS::sharedInstance().initialize(
            "APP123456789012345", "zcs-agent/1", "ja", config, FastSettings(),
            [&](const std::optional<ClientError>& e) { setUp = e; });
        // Set-up has to succeed and a token has to exist, otherwise the refusal below would say
        // nothing about withholding the token. The address is therefore judged when an operation
        // runs, not by initialize.
        ASSERT_FALSE(setUp) << setUp->description();
        ASSERT_TRUE(LibZCS::sharedInstance().nhbToken());
        const Answer answer = ServiceList();
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, 1099);
        // Looks at the requests to every path, so contact with the service in any form during the
        // three rounds would fail the test.
        EXPECT_TRUE(m_Cloud.Requests().empty());
    }
    // The same service without user information gets the request and the token.
    ASSERT_FALSE(InitializeWithToken());
    // The counterpart that gives the refusals meaning: the service is reachable and the token is
    // sent when the address is plain.
    EXPECT_FALSE(ServiceList().error);
    ASSERT_EQ(On("/services").size(), 1u);
    EXPECT_EQ(On("/services")[0].Header("Authorization"), "Bearer tok-1");
}

// The time-out must limit the whole request and not just the silence between bytes. Data arrives
// every second, so a limit of two seconds on idle time would never strike.
TEST_F(LibZCSTest, AServiceSendingTenBytesASecondEndsWithTheTimeOutError) {
    LoopbackHttpServer slow;
    std::atomic<bool> released{false};
    slow.server().Get("/services", [&](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider(
            "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                // offset is the number of bytes already sent. At 10 bytes per call it reaches 200
                // after 20 calls, about 20 seconds, which is far beyond the limit tested. The
                // released flag ends the body early once the test has its answer.
                if (offset >= 200 || released) {
                    sink.done();
                    return true;
                }
                // Sleeping in pieces of one second lets the handler notice the released flag soon,
                // so stopping the server does not have to wait for the rest of the body.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                sink.write("          ", 10);
                return true;
            });
    });
    slow.Start();
    LibZCSServerConfig config = Config();
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(slow.port());
    // No repeats, so the time measured is that of one attempt and the request count below must be
    // 1.
    LibZCSConnectSettings settings = FastSettings(0);
    settings.connectionTimeout = 2000;
    Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config, settings,
                                        [](const std::optional<ClientError>&) {});
    const auto started = Clock::now();
    const Answer answer = ServiceList();
    // Ten seconds lies well above the 2 second limit and well below the 20 seconds of the full
    // body, so a slow machine passes and a missing limit fails.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    // Set before the assertions, because a failed ASSERT returns at once and would leave the
    // handler sending its full body.
    released = true;
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, 1004);
    EXPECT_EQ(slow.RequestCount(), 1u);
}

// Runs three operations one after another on one client and checks method, path and encoding of
// each.
TEST_F(LibZCSTest, ListingUserAndLogoutRequests) {
    // The server hands the path over decoded; the target shows what was sent.
    m_Cloud.Script("/services/a/b/list", {{200, R"({"children":[]})"}});
    m_Cloud.Script("/services/0001/user", {{200, R"({"userId":"u"})"}});
    m_Cloud.Script("/services/0001/token", {{200, "{}"}});
    ASSERT_FALSE(InitializeWithToken());
    auto& zcs = LibZCS::sharedInstance();
    Collector<Answer> answers;
    auto add = [&](const std::optional<cloud::SuccessValue>& v,
                   const std::optional<ClientError>& e) {
        answers.Add({v, e});
    };
    // The slash in the service id and the space, & and = in the entry id are chosen to break the
    // address if they were inserted unencoded.
    zcs.getContentsList("a/b", "root folder&x=1", 2, 50, add);
    // Wait takes the total number of answers so far. Waiting between the calls is needed, because
    // the client refuses an operation with 1002 while another is running.
    ASSERT_TRUE(answers.Wait(1));
    zcs.getUserId("0001", add);
    ASSERT_TRUE(answers.Wait(2));
    zcs.logout("0001", add);
    ASSERT_TRUE(answers.Wait(3));
    for (const auto& a : answers.Values()) EXPECT_FALSE(a.error) << a.error->description();
    const auto list = On("/services/a/b/list");
    ASSERT_EQ(list.size(), 1u);
    // rfind with position 0 tests for a prefix. The encoded slash keeps "a/b" one path segment.
    EXPECT_EQ(list[0].target.rfind("/services/a%2Fb/list?", 0), 0u) << list[0].target;
    EXPECT_NE(list[0].target.find("entryId=root"), std::string::npos) << list[0].target;
    EXPECT_NE(list[0].target.find("page=2"), std::string::npos);
    EXPECT_NE(list[0].target.find("count=50"), std::string::npos);
    // If the & of the entry id were sent as it is, "x=1" would become an argument of its own
    // followed by the next one. Encoded, the text "x=1&" cannot occur.
    EXPECT_EQ(list[0].target.find("x=1&"), std::string::npos);
    EXPECT_EQ(On("/services/0001/user").at(0).method, "GET");
    // Logging out is a DELETE on the service's token resource, while the user id is read with a
    // GET.
    EXPECT_EQ(On("/services/0001/token").at(0).method, "DELETE");
    EXPECT_EQ(On("/services/0001/token").at(0).Header("Authorization"), "Bearer tok-1");
}

// The client runs one operation at a time. The first is kept busy by a 504 and the wait before its
// repeat; the second is turned away with 1002 without disturbing the first, which then ends with
// 1003 when cancelled in that wait.
TEST_F(LibZCSTest, SecondQuickOperationAnswers1002AndCancelStopsAWait) {
    m_Cloud.Script("/services", {{504, "gw", "text/plain"}});
    LibZCSConnectSettings settings = FastSettings();
    // Long enough for the cancel, sent about 100 ms after the first request is seen, to fall
    // inside the wait.
    settings.retryInterval = 400;
    ASSERT_FALSE(InitializeWithToken(settings));
    auto& zcs = LibZCS::sharedInstance();
    // A cancel must not be remembered for later: if it were, the next operation would end before
    // its request and the recorder would stay empty.
    zcs.cancel();  // nothing running: nothing happens
    Collector<Answer> first, second;
    zcs.getServiceList(
        [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
            first.Add({v, e});
        });
    zcs.getServiceList(
        [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
            second.Add({v, e});
        });
    // The second answer is awaited while the first operation is still going, which shows that the
    // refusal does not queue behind it.
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.First().error->code, 1002);
    // Wait for the first 504, then cancel during the wait before its repeat.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (On("/services").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The recorder shows the request, not that the client has handled the reply. The pause lets
    // the 504 arrive and the wait begin; cancelled earlier, the request could still be in flight,
    // and that case answers 1099.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    zcs.cancel();
    ASSERT_TRUE(first.Wait());
    EXPECT_EQ(first.First().error->code, 1003);
    // Longer than the 400 ms interval, so a repeat the cancel failed to stop would reach the
    // service before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(On("/services").size(), 1u);
    EXPECT_EQ(first.Count(), 1u);
}

// Adds a second loopback server that plays the storage a download address points to. Keeping it
// apart from the cloud service lets tests check which headers go to which server.
class LibZCSDownloadTest : public LibZCSTest {
protected:
    void SetUp() override {
        // The base set-up goes first. The handlers are registered before Start, so the server
        // never runs without them.
        LibZCSTest::SetUp();
        m_Storage.server().Get("/blob", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("photo bytes", "application/octet-stream");
        });
        m_Storage.server().Get("/gone", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("none", "text/plain");
        });
        m_Storage.Start();
        m_Output = m_Folder.Path("photo.jpg");
    }
    // Turns the asynchronous download into a blocking call and checks that the callback fires
    // once. The collector is a local captured by reference, so the short pause also catches a
    // second answer while it still exists.
    std::optional<ClientError> GetContent() {
        Collector<std::optional<ClientError>> answers;
        LibZCS::sharedInstance().getContent(
            "0001", "entry 1", m_Output,
            [&](const std::optional<ClientError>& e) { answers.Add(e); });
        // EXPECT and not ASSERT, because googletest allows the fatal form only in functions
        // returning void.
        EXPECT_TRUE(answers.Wait());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(answers.Count(), 1u);
        return answers.First();
    }
    // Builds the body in which the cloud service hands out a storage address. The query imitates a
    // signed address, so tests can see that it reaches the storage server unchanged.
    std::string AddressAnswer(const std::string& path) const {
        return json{{"url", m_Storage.Url(path) + "?X-Signature=secret"}}.dump();
    }
    LoopbackHttpServer m_Storage;
    TempFolder m_Folder;
    std::string m_Output;
};

// A download has two stages: the address is asked for until the service stops answering 202, then
// the file is fetched from that address. Here that makes three address requests and one storage
// request.
TEST_F(LibZCSDownloadTest, AddressAfterTwo202ThenTheStorageDownload) {
    m_Cloud.Script("/services/0001/file", {{202, R"({"status":"preparing"})"},
                                           {202, R"({"status":"preparing"})"},
                                           {200, AddressAnswer("/blob")}});
    ASSERT_FALSE(InitializeWithToken());
    const auto error = GetContent();
    ASSERT_FALSE(error) << error->description();
    EXPECT_EQ(ReadFile(m_Output), "photo bytes");
    const auto address = On("/services/0001/file");
    ASSERT_EQ(address.size(), 3u);
    EXPECT_EQ(address[0].target, "/services/0001/file?entryId=entry%201");
    // Checks the gap between the second and third request, so the wait is shown to apply to a
    // repeated 202 as well.
    EXPECT_GE(address[2].at - address[1].at, std::chrono::milliseconds(45));
    const auto storage = m_Storage.Requests();
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage[0].target, "/blob?X-Signature=secret");
    EXPECT_EQ(storage[0].Header("User-Agent"), "zcs-agent/1");
    // The storage address carries its own signature and may belong to another party, so the bearer
    // token must not go with it, though the User-Agent does.
    EXPECT_FALSE(storage[0].HasHeader("Authorization"));
}

// The answer has to be an object with an http or https url in these cases' terms: a missing url
// and a file address share one description, and an array has another.
TEST_F(LibZCSDownloadTest, InvalidAddressAnswersLeaveAnEarlierFileUntouched) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"link":"x"})", "getContent Response url Invalid."},
        {R"({"url":"file:///etc/passwd"})", "getContent Response url Invalid."},
        {R"(["not an object"])", "getContent Response Invalid."},
    };
    ASSERT_FALSE(InitializeWithToken());
    for (const auto& [body, description] : cases) {
        SCOPED_TRACE(body);
        // Written anew in each round. A client that opened or cleared the output before checking
        // the address would lose this text.
        WriteText(m_Output, "earlier");
        m_Cloud.Script("/services/0001/file", {{200, body}});
        const auto error = GetContent();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 1099);
        EXPECT_EQ(error->userInfo.at("errorDescription"), description);
        EXPECT_EQ(ReadFile(m_Output), "earlier");
    }
    EXPECT_TRUE(m_Storage.Requests().empty());
}

// A storage answer of 404 is final and keeps its code, while a dropped connection is repeated and
// ends as 1099, the same split as for data requests.
TEST_F(LibZCSDownloadTest, StorageFailures) {
    ASSERT_FALSE(InitializeWithToken());
    // 404 at once, no repeat.
    m_Cloud.Script("/services/0001/file", {{200, AddressAnswer("/gone")}});
    auto error = GetContent();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 404);
    EXPECT_EQ(m_Storage.Requests().size(), 1u);
    // A connection that always drops: four attempts, then 1099.
    RawSocketServer drop(RawSocketServer::Mode::AcceptAndClose);
    m_Cloud.Script("/services/0001/file", {{200, json{{"url", drop.Url("/x")}}.dump()}});
    error = GetContent();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1099);
    // The first attempt and three repeats. The storage download thus follows the retry count of
    // the settings.
    EXPECT_EQ(drop.Accepted(), 4);
}

// Two attempts time out and the third succeeds, which shows that a storage time-out is repeated
// and that the late file is still written in full.
TEST_F(LibZCSDownloadTest, StorageTimeOutsThenSuccess) {
    // The storage client has no time-out of its own: the platform default, lowered here.
    platform::HttpSession::SetDefaultTimeoutForTesting(1);
    // Atomic because handlers overlap: the first still sleeps until 2.5 s when the second request
    // arrives at about 1.05 s.
    std::atomic<int> served{0};
    m_Storage.server().Get("/slow", [&](const httplib::Request&, httplib::Response& r) {
        // Requests that find 0 or 1 in the counter sleep past the one second limit; the third
        // finds 2 and is answered at once.
        if (served++ < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        r.set_content("late bytes", "application/octet-stream");
    });
    m_Cloud.Script("/services/0001/file", {{200, AddressAnswer("/slow")}});
    ASSERT_FALSE(InitializeWithToken());
    const auto error = GetContent();
    // The default belongs to the whole process, so it is put back before the assertions below,
    // which may leave the test early.
    platform::HttpSession::SetDefaultTimeoutForTesting(0);
    ASSERT_FALSE(error) << error->description();
    EXPECT_EQ(ReadFile(m_Output), "late bytes");
    const auto storage = m_Storage.Requests();
    ASSERT_EQ(storage.size(), 3u);
    // Each time-out takes its second, then the 50 ms wait.
    for (std::size_t i = 1; i < storage.size(); ++i) {
        // One second of time-out plus 50 ms of waiting makes 1050 ms, less 10 ms of slack.
        EXPECT_GE(storage[i].at - storage[i - 1].at, std::chrono::milliseconds(1040));
    }
}

// A cancel on the wire ends with 1099, unlike one during the wait before a repeat, which ends with
// 1003. The holding server accepts and never replies, so the request stays in flight until
// cancelled.
TEST_F(LibZCSTest, CancelDuringARequestInFlightAnswers1099WithoutRepeat) {
    RawSocketServer hold(RawSocketServer::Mode::AcceptAndHold);
    LibZCSServerConfig config;
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(hold.port());
    Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    auto& zcs = LibZCS::sharedInstance();
    zcs.initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                   [](const std::optional<ClientError>&) {});
    Collector<Answer> answers;
    zcs.getServiceList(
        [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
            answers.Add({v, e});
        });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The accepted connection proves the request has left. Cancelling sooner could stop the
    // operation before it starts and test something else.
    while (hold.Accepted() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(hold.Accepted(), 1);
    zcs.cancel();
    ASSERT_TRUE(answers.Wait());
    EXPECT_EQ(answers.First().error->code, 1099);
    // Several times the 50 ms interval, so a repeat would have opened a second connection by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(hold.Accepted(), 1);
    EXPECT_EQ(answers.Count(), 1u);
}

// Replacing the clients must neither lose the running operation's answer nor deliver it twice.
// Both places where an operation can be at that moment are tried, and both end with 1099.
TEST_F(LibZCSTest, AnOperationRunningDuringALaterInitializeCompletesOnce) {
    // In flight on the old data client, and waiting for a repeat on the old run queue.
    RawSocketServer hold(RawSocketServer::Mode::AcceptAndHold);
    struct Case {
        const char* name;
        std::string server;
        // Tells when the operation has reached the state the case is about. Both conditions read
        // running totals, which works because each server is used by one case.
        std::function<bool()> started;
    };
    m_Cloud.Script("/services", {{504, "gw", "text/plain"}});
    const std::vector<Case> cases = {
        {"in flight", "http://127.0.0.1:" + std::to_string(hold.port()),
         [&] { return hold.Accepted() > 0; }},
        {"waiting to repeat", m_Cloud.BaseUrl(), [&] { return !On("/services").empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibZCS::sharedInstance().resetForTesting();
        LibZCSServerConfig config = Config();
        config.zcsServerUrl = c.server;
        LibZCSConnectSettings settings = FastSettings();
        // Leaves the second set-up time to run before the repeat is due.
        settings.retryInterval = 300;
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        auto set_up = [&] {
            LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config, settings,
                                                [](const std::optional<ClientError>&) {});
        };
        set_up();
        Collector<Answer> answers;
        LibZCS::sharedInstance().getServiceList(
            [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
                answers.Add({v, e});
            });
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!c.started() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The same set-up as before, called while the operation is unfinished; this is the step
        // under test.
        set_up();
        ASSERT_TRUE(answers.Wait(1, std::chrono::seconds(5)));
        EXPECT_EQ(answers.First().error->code, 1099);
        // Outlasts the 300 ms interval, so a repeat still waiting on the old queue would have had
        // time to answer a second time.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(answers.Count(), 1u);
    }
}

// Checks what is logged and what is kept out: the sign-in address, the callback argument and the
// token must not appear, while the plain request address does.
TEST_F(LibZCSTest, LogFamilyFollowsTheConnectSettings) {
    TempFolder logs;
    m_Cloud.Script("/services", {{200, R"({"services":[]})"}});
    m_Cloud.Script("/services/0001/authorize",
                   {{302, "{}", "application/json", "https://signin.example/x?state=secret"}});
    LibZCSConnectSettings settings = FastSettings();
    settings.logLevel = 2;
    settings.logPath = logs.Path();
    ASSERT_FALSE(InitializeWithToken(settings));
    EXPECT_FALSE(ServiceList().error);
    Collector<std::optional<std::string>> signIn;
    LibZCS::sharedInstance().authorize("0001", "app://back",
                                       [&](const std::optional<std::string>& url,
                                           const std::optional<ClientError>&) { signIn.Add(url); });
    ASSERT_TRUE(signIn.Wait());
    // Read straight after the sign-in answer, so the lines looked for must have reached the file
    // by the time the callback runs.
    const std::string log = ReadFile(logs.Path("libzcs.log"));
    EXPECT_NE(log.find("initialize called"), std::string::npos);
    EXPECT_NE(log.find("getServiceList success"), std::string::npos);
    EXPECT_NE(log.find("authorize url=" + m_Cloud.BaseUrl() + "/services/0001/authorize"),
              std::string::npos);
    // The authorize address is logged without its query, which is where the callback address
    // travels.
    EXPECT_EQ(log.find("callbackUrl"), std::string::npos);
    EXPECT_EQ(log.find("state=secret"), std::string::npos);
    EXPECT_EQ(log.find("tok-1"), std::string::npos);
    bool responseFile = false;
    for (const auto& entry : std::filesystem::directory_iterator(logs.Path())) {
        const std::string name = entry.path().filename().string();
        // The suffix has 18 characters. Asking for more than 18 requires something in front of it,
        // and checking the length first keeps substr from starting before the text.
        if (name.size() > 18 && name.substr(name.size() - 18) == "getServiceList.log") {
            responseFile = true;
        }
    }
    EXPECT_TRUE(responseFile);

    // Level 0 keeps only errors; without a folder nothing is written.
    TempFolder quiet;
    settings.logLevel = 0;
    settings.logPath = quiet.Path();
    ASSERT_FALSE(InitializeWithToken(settings));
    EXPECT_FALSE(ServiceList().error);
    EXPECT_EQ(ReadFile(quiet.Path("libzcs.log")).find("getServiceList"), std::string::npos);
}

// One reply to an authorize request and what the caller gets. description is null for the success
// case, where it is not read.
struct AuthorizeCase {
    const char* name;
    dm_test::CloudReply reply;
    std::optional<std::string> url;
    long code;  // 0: success
    const char* description;
};

// The redirect is the result here and not something to follow: its Location is handed to the
// caller. A 200 means there is nothing to sign in to and is reported as 1005; the other answers
// keep their status as the code, even a 302 that names no address.
TEST_F(LibZCSTest, AuthorizeCapturesTheSignInAddressOnce) {
    const std::string signIn = "https://signin.example/login?state=s1";
    const std::vector<AuthorizeCase> cases = {
        {"302 with Location", {302, "{}", "application/json", signIn}, signIn, 0, nullptr},
        {"200", {200, "{}"}, std::nullopt, 1005, "Service Provider's Token Already Taken."},
        {"401", {401, "denied", "text/plain"}, std::nullopt, 401, "no error info."},
        {"302 without Location", {302, "{}"}, std::nullopt, 302, "no error info."},
    };
    ASSERT_FALSE(InitializeWithToken());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Cloud.Script("/services/0001/authorize", {c.reply});
        Collector<std::pair<std::optional<std::string>, std::optional<ClientError>>> answers;
        LibZCS::sharedInstance().authorize(
            "0001", "app://back?x=1",
            [&](const std::optional<std::string>& url, const std::optional<ClientError>& e) {
                answers.Add({url, e});
            });
        ASSERT_TRUE(answers.Wait());
        // Gives a second callback time to arrive, since a captured redirect and the end of its
        // request could each trigger one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(answers.Count(), 1u);
        const auto [url, error] = answers.First();
        // Compares two optionals, so an address delivered along with an error fails as well.
        EXPECT_EQ(url, c.url);
        if (c.code == 0) {
            EXPECT_FALSE(error);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "LibZCSErrorDomain");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->userInfo.at("errorDescription"), c.description);
    }
    const auto sent = On("/services/0001/authorize");
    // One request per case means none of these answers is repeated.
    ASSERT_EQ(sent.size(), cases.size());
    EXPECT_EQ(sent[0].target,
              "/services/0001/authorize?lang=ja&callbackUrl=app%3A%2F%2Fback%3Fx%3D1");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent[0].Header("User-Agent"), "zcs-agent/1");
    // Not followed: the sign-in address was never asked for.
    EXPECT_EQ(sent.size(), m_Cloud.Requests().size() - On("/services").size());
}

// The picker's address is not configured but learned from the authorization of service 000x. Until
// then getFilePicker answers 1006; afterwards it asks the learned address and returns the redirect
// it gets, as authorize does.
TEST_F(LibZCSTest, FilePickerBeforeAndAfterThePickerServicesAuthorization) {
    ASSERT_FALSE(InitializeWithToken());
    auto& zcs = LibZCS::sharedInstance();
    using Result = std::pair<std::optional<std::string>, std::optional<ClientError>>;
    // Each call has its own collector and waits for its answer, so consecutive picker calls do not
    // overlap.
    auto picker = [&](const std::string& count) {
        Collector<Result> answers;
        zcs.getFilePicker(
            "000x", count,
            [&](const std::optional<std::string>& url, const std::optional<ClientError>& e) {
                answers.Add({url, e});
            });
        EXPECT_TRUE(answers.Wait());
        return answers.First();
    };
    Result before = picker("20");
    ASSERT_TRUE(before.second);
    EXPECT_EQ(before.second->code, 1006);
    EXPECT_TRUE(before.second->userInfo.empty());

    // Another service's 302 teaches no picker address; the picker service's does.
    const std::string pickerAddress = m_Cloud.BaseUrl() + "/picker";
    // Both replies carry the same body and differ in Location. The picker address comes from the
    // body and the sign-in address from the header, so the service id alone decides whether the
    // body is used.
    const std::string body = json{{"url", pickerAddress}}.dump();
    m_Cloud.Script("/services/0001/authorize",
                   {{302, body, "application/json", "https://signin.example/a"}});
    m_Cloud.Script("/services/000x/authorize",
                   {{302, body, "application/json", "https://signin.example/b"}});
    // The order matters: 000x would set the address, after which the check that 0001 leaves it
    // unset could no longer hold.
    for (const char* service : {"0001", "000x"}) {
        Collector<Result> answers;
        zcs.authorize(
            service, "app://back",
            [&](const std::optional<std::string>& url, const std::optional<ClientError>& e) {
                answers.Add({url, e});
            });
        ASSERT_TRUE(answers.Wait());
        EXPECT_FALSE(answers.First().second);
        // Known by the time the sign-in address arrives.
        if (std::string(service) == "0001") {
            EXPECT_FALSE(zcs.pickerAPIUrl());
        } else {
            EXPECT_EQ(zcs.pickerAPIUrl(), pickerAddress);
        }
    }

    // Replies for two calls: a redirect, then a plain 200. The second carries no address to
    // return, so it becomes an error with its own status, 200, as the code.
    m_Cloud.Script("/picker",
                   {{302, "{}", "application/json", "https://picker.example/p?t=1"}, {200, "{}"}});
    const Result after = picker("20");
    ASSERT_FALSE(after.second) << after.second->description();
    EXPECT_EQ(after.first, "https://picker.example/p?t=1");
    const Result plain = picker("5");
    ASSERT_TRUE(plain.second);
    EXPECT_EQ(plain.second->code, 200);
    const auto sent = On("/picker");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/picker?maxItemCount=20");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent[1].target, "/picker?maxItemCount=5");
}

// Covers the two refusals that precede a connection: no set-up, answered with 1001, and a plain
// http address on another host, answered with 1099.
TEST_F(LibZCSTest, AuthorizationAndPickerOutsideTheSetUpOrToAPlainRemoteAddress) {
    using Result = std::pair<std::optional<std::string>, std::optional<ClientError>>;
    Collector<Result> answers;
    auto add = [&](const std::optional<std::string>& url, const std::optional<ClientError>& e) {
        answers.Add({url, e});
    };
    auto& zcs = LibZCS::sharedInstance();
    zcs.authorize("0001", "app://back", add);
    zcs.getFilePicker("000x", "1", add);
    ASSERT_TRUE(answers.Wait(2));
    for (const auto& [url, error] : answers.Values()) {
        EXPECT_FALSE(url);
        EXPECT_EQ(error->code, 1001);
    }
    // The bearer is not sent to a plain http address elsewhere.
    LibZCSServerConfig config;
    config.zcsServerUrl = "http://zcs.invalid";
    Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    zcs.initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                   [](const std::optional<ClientError>&) {});
    zcs.authorize("0001", "app://back", add);
    ASSERT_TRUE(answers.Wait(3));
    // The collector still holds the two answers from before the set-up, so the new one is at index
    // 2. The name under .invalid can never be resolved, and that failure could end as 1099 too, so
    // the description is what tells the two apart.
    const ClientError refused = *answers.Values()[2].second;
    EXPECT_EQ(refused.code, 1099);
    // Refused before any connection, not failed on the way.
    EXPECT_EQ(refused.userInfo.at("NSLocalizedDescription"),
              "A secure connection is required for this address.");
}

// The type depends on the extension of the last path component, ignoring case. The whole extension
// must match, so jpgx is unknown, and a dot in a folder name does not count. Unknown or missing
// extensions fall back to application/octet-stream.
TEST(LibZCSMimeTypeTest, TypesByExtension) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/a/b.jpg", "image/jpeg"},
        {"B.JPEG", "image/jpeg"},
        {"x.png", "image/png"},
        {"x.heic", "image/heic"},
        {"x.HEIF", "image/heif"},
        {"x.gif", "image/gif"},
        {"work.uboa", "x-ubo-extension/pa"},
        {"noext", "application/octet-stream"},
        {"x.jpgx", "application/octet-stream"},
        {"dir.png/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(LibZCS::mimeTypeFromPath(path), type) << path;
}

// Extends the download fixture with a storage handler for uploads, whose status a test can change
// between rounds.
class LibZCSUploadTest : public LibZCSDownloadTest {
protected:
    void SetUp() override {
        LibZCSDownloadTest::SetUp();
        m_Storage.server().Put("/put", [this](const httplib::Request& q, httplib::Response& r) {
            {
                // Handlers run on the server's threads while the test reads the list, so both
                // sides take the mutex.
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_PutBodies.push_back(q.body);
            }
            r.status = m_PutStatus.load();
            r.set_content("stored", "text/plain");
        });
        m_Source = m_Folder.Path("upload me.jpg");
        WriteText(m_Source, "jpeg bytes");
    }
    // The counterpart of GetContent for uploads. The folder and the file name contain characters
    // that need encoding, and the target name differs from that of the source file.
    std::optional<ClientError> PostContent() {
        Collector<std::optional<ClientError>> answers;
        LibZCS::sharedInstance().postContent(
            "0001", "folder 1", "name&1.jpg", m_Source,
            [&](const std::optional<ClientError>& e) { answers.Add(e); });
        EXPECT_TRUE(answers.Wait());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(answers.Count(), 1u);
        return answers.First();
    }
    std::atomic<int> m_PutStatus{200};
    std::string m_Source;
    std::mutex m_Mutex;
    std::vector<std::string> m_PutBodies;  // the recorder sees no body
};

// polls scripts the job status replies, and pollRequests is the number of status requests the
// upload should make, which is 0 when storage refuses the file.
struct PollCase {
    const char* name;
    std::vector<dm_test::CloudReply> polls;
    int putStatus;
    std::size_t pollRequests;
    long code;  // 0: success
};

// An upload asks for an address and a job id, PUTs the file to storage, then polls the job.
// "processing" and "wait" keep it polling, "done" ends it, "error" gives 1010 and anything else
// 1099. A refused PUT ends with the storage status before the first poll.
TEST_F(LibZCSUploadTest, UploadThenJobStatusPolls) {
    const std::vector<PollCase> cases = {
        {"processing, wait, done",
         {{200, R"({"status":"processing"})"},
          {200, R"({"status":"wait"})"},
          {200, R"({"status":"done"})"}},
         200,
         3,
         0},
        {"error", {{200, R"({"status":"error"})"}}, 200, 1, 1010},
        {"another status", {{200, R"({"status":"odd"})"}}, 200, 1, 1099},
        {"no status", {{200, R"(["x"])"}}, 200, 1, 1099},
        {"storage refuses", {{200, R"({"status":"done"})"}}, 500, 0, 500},
    };
    m_Cloud.Script(
        "/services/0001/uploadurl",
        {{200, json{{"url", m_Storage.Url("/put") + "?sig=1"}, {"jobId", "j 1"}}.dump()}});
    ASSERT_FALSE(InitializeWithToken());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Cloud.Script("/services/0001/status", c.polls);
        m_PutStatus = c.putStatus;
        // Counts the polls of earlier cases, which the recorder keeps, so that the difference
        // below belongs to this case alone.
        const std::size_t before = On("/services/0001/status").size();
        const auto start = Clock::now();
        const auto error = PostContent();
        EXPECT_EQ(On("/services/0001/status").size() - before, c.pollRequests);
        if (c.code == 0) {
            EXPECT_FALSE(error) << error->description();
            // Three polls have two waits between them, about 100 ms in total, checked with a
            // margin of 10.
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));  // two polls apart
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "LibZCSErrorDomain");
        EXPECT_EQ(error->code, c.code);
    }
    const auto address = On("/services/0001/uploadurl");
    ASSERT_FALSE(address.empty());
    EXPECT_EQ(
        address[0].target,
        "/services/0001/uploadurl?entryId=folder%201&fileName=name%261.jpg&mimeType=image%2Fjpeg");
    EXPECT_EQ(On("/services/0001/status").at(0).target, "/services/0001/status?jobId=j%201");
    // The first PUT belongs to the first case. at throws on an empty list, where an index would be
    // undefined behaviour.
    const auto put = m_Storage.Requests().at(0);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/put?sig=1");
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ASSERT_FALSE(m_PutBodies.empty());
        EXPECT_EQ(m_PutBodies[0], "jpeg bytes");
    }
    EXPECT_EQ(put.Header("Content-type"), "image/jpeg");
    bool exactName = false;  // the header name is sent in exactly this case
    // Header names compare without regard to case in HTTP, so a lookup by name would not show the
    // spelling. The raw list is searched for the exact one.
    for (const auto& [name, value] : put.headers) exactName = exactName || name == "Content-type";
    EXPECT_TRUE(exactName);
    EXPECT_EQ(put.Header("User-Agent"), "zcs-agent/1");
    EXPECT_FALSE(put.HasHeader("Authorization"));
}

// Both url and jobId are required, and the url may not be a file address. An answer that is no
// object gets its own description.
TEST_F(LibZCSUploadTest, InvalidUploadAddressAnswers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"url":"x"})", "postContent Response param Invalid."},
        {json{{"url", m_Storage.Url("/put")}}.dump(), "postContent Response param Invalid."},
        {R"({"url":"file:///etc/passwd","jobId":"1"})", "postContent Response param Invalid."},
        {R"(["not an object"])", "postContent Response Invalid."},
    };
    ASSERT_FALSE(InitializeWithToken());
    for (const auto& [body, description] : cases) {
        SCOPED_TRACE(body);
        m_Cloud.Script("/services/0001/uploadurl", {{200, body}});
        const auto error = PostContent();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 1099);
        EXPECT_EQ(error->userInfo.at("errorDescription"), description);
    }
    // The second case names a real storage address and lacks just the job id, so this proves that
    // the answer is checked in full before the file is sent.
    EXPECT_TRUE(m_Storage.Requests().empty());
}

TEST(LibZCSAddressTest, BearerTravelsOnlyOverHttpsOrToThisMachine) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://zcs.example/services", true},
        {"HTTPS://zcs.example", true},
        {"http://127.0.0.1:80/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:8080/x", true},
        {"http://zcs.example/x", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://localhost.evil/", false},
        {"ftp://127.0.0.1/", false},
        {"", false},
        // Judged by the host libcurl connects to, never by the text.
        {"http://localhost:80@zcs.example/", false},
        {"http://127.0.0.1@zcs.example/", false},
        {"http://[::1]@zcs.example/", false},
        {"http://zcs.example#@127.0.0.1/", false},
        {"http://zcs.example\\@127.0.0.1/", false},
        {"http://LocalHost:8080/x", true},
        {"http://2130706433/", true},
        // User information is refused even where the host would pass.
        {"https://user:pw@zcs.example/", false},
        {"http://user@127.0.0.1/", false},
        {"zcs.example/x", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(LibZCSBearerAddressAllowed(url), allowed) << url;
    }
}

// Letters, digits and - . _ ~ stay as they are. Everything else here is encoded byte by byte, so
// one two-byte UTF-8 character becomes two escapes, and a space becomes %20 and not +.
TEST(LibZCSAddressTest, ArgumentsArePercentEncoded) {
    EXPECT_EQ(LibZCSPercentEncode("a/b c&d=e?f#g"), "a%2Fb%20c%26d%3De%3Ff%23g");
    EXPECT_EQ(LibZCSPercentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(LibZCSPercentEncode("\xc3\xa4"), "%C3%A4");
}

// Text is read up to its first non-digit, so "12ab" gives 12, and a fraction is cut off. Numbers
// too large for the result, such as 2.3e21 or 2^64 - 1, give 0 and are not converted, since
// casting an out-of-range double to an integer is undefined. 0 also stands for a missing code and
// for a body that is no object.
TEST(LibZCSBodyCodeTest, CodesOfBodies) {
    const std::vector<std::pair<const char*, long>> cases = {
        {R"({"code":1500})", 1500},
        {R"({"code":"1500"})", 1500},
        {R"({"code":"12ab"})", 12},
        {R"({"code":"abc"})", 0},
        {R"({"code":null})", 0},
        {R"({"code":1500.7})", 1500},
        {R"({"code":2.3e21})", 0},
        {R"({"code":-1e300})", 0},
        {R"({"code":18446744073709551615})", 0},
        {R"({})", 0},
        {R"([1])", 0},
    };
    for (const auto& [body, code] : cases) {
        EXPECT_EQ(LibZCSBodyCode(json::parse(body)), code) << body;
    }
}

}  // namespace

}  // namespace dm_test

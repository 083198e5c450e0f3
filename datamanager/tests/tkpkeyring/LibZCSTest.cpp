// The cloud-connect client against a loopback cloud-connect service and the loopback account
// service, under the private test keyring.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "cloud/LibZCS.h"
#include "platform/Keychain.h"
#include "support/CloudConnectFake.h"
#include "tkp/TkpTestSupport.h"

namespace dm_test {

namespace {

using namespace pelor::ubodatamanager;
using cloud::ClientError;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kTokenPath = "/auth/oauth2/access_token";
constexpr const char* kRegistrationPath = "/auth/oauth2/clients";
constexpr const char* kToken =
    R"({"access_token":"tok-1","token_type":"Bearer","expires_in":3600,"scope":"vkp.sse.zcs"})";
constexpr const char* kIssued = R"({"client_id":"cid","client_secret":"sec"})";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Answer {
    std::optional<cloud::SuccessValue> value;
    std::optional<ClientError> error;
};

LibZCSConnectSettings FastSettings(std::int64_t retryCount = 3) {
    LibZCSConnectSettings settings;
    settings.retryCount = retryCount;
    settings.retryInterval = 50;
    settings.pollingInterval = 50;
    settings.logLevel = 0;
    return settings;
}

class LibZCSTest : public TkpTest {
protected:
    void SetUp() override {
        TkpTest::SetUp();
        platform::KeychainStore("ZCSclientId_1", "");
        platform::KeychainStore("ZCSclientSecret_1", "");
        LibZCS::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        LibZCS::sharedInstance().resetForTesting();
        TkpTest::TearDown();
    }

    LibZCSServerConfig Config() const {
        LibZCSServerConfig config;
        config.zcsServerUrl = m_Cloud.BaseUrl();
        config.nhbAuthRegistrationServerUrl = "";
        config.nhbAuthTokenServerUrl = "";
        return config;
    }
    // Registration then token: the provider has no credential in a fresh home.
    std::optional<ClientError> InitializeWithToken(
        const LibZCSConnectSettings& settings = FastSettings()) {
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        return Initialize(settings);
    }
    std::optional<ClientError> Initialize(const LibZCSConnectSettings& settings) {
        std::optional<ClientError> result;
        int calls = 0;
        LibZCS::sharedInstance().initialize("APP123456789012345", "zcs-agent/1", "ja", Config(),
                                            settings, [&](const std::optional<ClientError>& e) {
                                                result = e;
                                                ++calls;
                                            });
        EXPECT_EQ(calls, 1);
        return result;
    }
    static Answer ServiceList() {
        Collector<Answer> answers;
        LibZCS::sharedInstance().getServiceList(
            [&](const std::optional<cloud::SuccessValue>& v, const std::optional<ClientError>& e) {
                answers.Add({v, e});
            });
        EXPECT_TRUE(answers.Wait());
        return answers.First();
    }
    std::vector<RecordedRequest> On(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& request : m_Cloud.Requests())
            if (request.path == path) out.push_back(request);
        return out;
    }

    CloudConnectFake m_Cloud;
};

TEST_F(LibZCSTest, DefaultSettings) {
    const LibZCSConnectSettings d = LibZCS::getDefaultConnectSetting();
    EXPECT_EQ(d.retryCount, 3);
    EXPECT_EQ(d.retryInterval, 1000);
    EXPECT_EQ(d.connectionTimeout, 5000);
    EXPECT_EQ(d.logLevel, 1);
    EXPECT_FALSE(d.logPath);
    EXPECT_EQ(d.pollingInterval, 5000);
}

TEST_F(LibZCSTest, NotInitializedStatesAnswer1001WithoutRequest) {
    // New.
    EXPECT_EQ(ServiceList().error->code, 1001);
    // Configuration without a service address: 1000 and nothing started.
    std::optional<ClientError> result;
    LibZCSServerConfig config;
    LibZCS::sharedInstance().initialize("APP", "ua", "ja", config, std::nullopt,
                                        [&](const std::optional<ClientError>& e) { result = e; });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->domain, "LibZCSErrorDomain");
    EXPECT_EQ(result->code, 1000);
    EXPECT_EQ(result->userInfo.at("errorDescription"), "Invalid Server URL");
    EXPECT_FALSE(LibZCS::sharedInstance().dataManager());
    EXPECT_EQ(ServiceList().error->code, 1001);
    EXPECT_TRUE(Gate().Received().empty());
    EXPECT_TRUE(m_Cloud.Requests().empty());
}

TEST_F(LibZCSTest, RegistrationThenTokenAndTheHeadersOfDataRequests) {
    m_Cloud.Script("/services", {{200, R"({"services":[{"id":"0001"}]})"}});
    ASSERT_FALSE(InitializeWithToken());
    EXPECT_EQ(LibZCS::sharedInstance().nhbToken(), "tok-1");
    EXPECT_EQ(LibZCS::sharedInstance().nhbAutorizationToken(), "Bearer tok-1");
    // Fresh home: the first token request fails without a request, then one registration and
    // one token request; the empty addresses keep the provider's own (the gate).
    int registrations = 0, tokens = 0;
    for (const auto& r : Gate().Received()) {
        registrations += r.path == kRegistrationPath;
        tokens += r.path == kTokenPath;
    }
    EXPECT_EQ(registrations, 2);  // the digest challenge and the answered request
    EXPECT_EQ(tokens, 2);
    const Answer answer = ServiceList();
    ASSERT_FALSE(answer.error) << answer.error->description();
    EXPECT_EQ(std::get<json>(*answer.value)["services"][0]["id"], "0001");
    const auto sent = On("/services");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, "/services?lang=ja");
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent[0].Header("User-Agent"), "zcs-agent/1");
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
}

TEST_F(LibZCSTest, FailingRegistrationLeavesTheClientSetUpWithoutAuthorization) {
    Gate().Script(kRegistrationPath, ScriptedReply(500, R"({"error":"server"})"));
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
    EXPECT_FALSE(On("/services")[0].HasHeader("Authorization"));
}

TEST_F(LibZCSTest, SecondInitializeReplacesBothClients) {
    ASSERT_FALSE(InitializeWithToken());
    const auto data = LibZCS::sharedInstance().dataManager();
    const auto storage = LibZCS::sharedInstance().s3Manager();
    ASSERT_TRUE(data && storage);
    ASSERT_FALSE(Initialize(FastSettings()));
    EXPECT_NE(LibZCS::sharedInstance().dataManager(), data);
    EXPECT_NE(LibZCS::sharedInstance().s3Manager(), storage);
}

struct RepeatCase {
    const char* name;
    std::vector<dm_test::CloudReply> replies;
    std::int64_t retryCount;
    std::size_t requests;
    long code;  // 0: success
};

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
        const std::size_t before = On("/services").size();
        const LibZCSServerConfig config = Config();
        LibZCS::sharedInstance().resetForTesting();
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config,
                                            FastSettings(c.retryCount),
                                            [](const std::optional<ClientError>&) {});
        const Answer answer = ServiceList();
        std::vector<RecordedRequest> requests = On("/services");
        requests.erase(requests.begin(), requests.begin() + static_cast<long>(before));
        EXPECT_EQ(requests.size(), c.requests);
        if (c.code == 0) {
            EXPECT_FALSE(answer.error) << answer.error->description();
            continue;
        }
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, "LibZCSErrorDomain");
        EXPECT_EQ(answer.error->code, c.code);
        for (std::size_t i = 1; i < requests.size(); ++i) {
            EXPECT_GE(requests[i].at - requests[i - 1].at, std::chrono::milliseconds(45));
        }
    }
}

TEST_F(LibZCSTest, AuthorizeRequiredCarriesTheBodyDescription) {
    m_Cloud.Script("/services", {{500, R"({"code": 2401})"}});
    ASSERT_FALSE(InitializeWithToken());
    const Answer answer = ServiceList();
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, 1401);
    EXPECT_EQ(answer.error->userInfo.at("errorDescription"),
              "code=2401, fields=(null), message=(null)");
}

TEST_F(LibZCSTest, TransportFailures) {
    // A refused port: -1004 is repeated, then 1099.
    const int closed = ClosedLoopbackPort();
    LibZCSServerConfig config;
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(closed);
    Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
    Gate().Script(kTokenPath, ScriptedReply(200, kToken));
    LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                                        [](const std::optional<ClientError>&) {});
    const auto start = Clock::now();
    EXPECT_EQ(ServiceList().error->code, 1099);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));  // three waits of 50 ms

    // A dropped connection (-1005), four times.
    RawSocketServer drop(RawSocketServer::Mode::AcceptAndClose);
    config.zcsServerUrl = "http://127.0.0.1:" + std::to_string(drop.port());
    LibZCS::sharedInstance().initialize("APP123456789012345", "ua", "ja", config, FastSettings(),
                                        [](const std::optional<ClientError>&) {});
    EXPECT_EQ(ServiceList().error->code, 1099);
    EXPECT_EQ(drop.Accepted(), 4);
}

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
    zcs.getContentsList("a/b", "root folder&x=1", 2, 50, add);
    ASSERT_TRUE(answers.Wait(1));
    zcs.getUserId("0001", add);
    ASSERT_TRUE(answers.Wait(2));
    zcs.logout("0001", add);
    ASSERT_TRUE(answers.Wait(3));
    for (const auto& a : answers.Values()) EXPECT_FALSE(a.error) << a.error->description();
    const auto list = On("/services/a/b/list");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].target.rfind("/services/a%2Fb/list?", 0), 0u) << list[0].target;
    EXPECT_NE(list[0].target.find("entryId=root"), std::string::npos) << list[0].target;
    EXPECT_NE(list[0].target.find("page=2"), std::string::npos);
    EXPECT_NE(list[0].target.find("count=50"), std::string::npos);
    EXPECT_EQ(list[0].target.find("x=1&"), std::string::npos);
    EXPECT_EQ(On("/services/0001/user").at(0).method, "GET");
    EXPECT_EQ(On("/services/0001/token").at(0).method, "DELETE");
    EXPECT_EQ(On("/services/0001/token").at(0).Header("Authorization"), "Bearer tok-1");
}

TEST_F(LibZCSTest, SecondQuickOperationAnswers1002AndCancelStopsAWait) {
    m_Cloud.Script("/services", {{504, "gw", "text/plain"}});
    LibZCSConnectSettings settings = FastSettings();
    settings.retryInterval = 400;
    ASSERT_FALSE(InitializeWithToken(settings));
    auto& zcs = LibZCS::sharedInstance();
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
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.First().error->code, 1002);
    // Wait for the first 504, then cancel during the wait before its repeat.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (On("/services").empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    zcs.cancel();
    ASSERT_TRUE(first.Wait());
    EXPECT_EQ(first.First().error->code, 1003);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(On("/services").size(), 1u);
    EXPECT_EQ(first.Count(), 1u);
}

class LibZCSDownloadTest : public LibZCSTest {
protected:
    void SetUp() override {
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
    std::optional<ClientError> GetContent() {
        Collector<std::optional<ClientError>> answers;
        LibZCS::sharedInstance().getContent(
            "0001", "entry 1", m_Output,
            [&](const std::optional<ClientError>& e) { answers.Add(e); });
        EXPECT_TRUE(answers.Wait());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(answers.Count(), 1u);
        return answers.First();
    }
    std::string AddressAnswer(const std::string& path) const {
        return json{{"url", m_Storage.Url(path) + "?X-Signature=secret"}}.dump();
    }
    LoopbackHttpServer m_Storage;
    TempFolder m_Folder;
    std::string m_Output;
};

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
    EXPECT_GE(address[2].at - address[1].at, std::chrono::milliseconds(45));
    const auto storage = m_Storage.Requests();
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage[0].target, "/blob?X-Signature=secret");
    EXPECT_EQ(storage[0].Header("User-Agent"), "zcs-agent/1");
    EXPECT_FALSE(storage[0].HasHeader("Authorization"));
}

TEST_F(LibZCSDownloadTest, InvalidAddressAnswersLeaveAnEarlierFileUntouched) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"link":"x"})", "getContent Response url Invalid."},
        {R"({"url":"file:///etc/passwd"})", "getContent Response url Invalid."},
        {R"(["not an object"])", "getContent Response Invalid."},
    };
    ASSERT_FALSE(InitializeWithToken());
    for (const auto& [body, description] : cases) {
        SCOPED_TRACE(body);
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
    EXPECT_EQ(drop.Accepted(), 4);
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
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(LibZCSBearerAddressAllowed(url), allowed) << url;
    }
}

TEST(LibZCSAddressTest, ArgumentsArePercentEncoded) {
    EXPECT_EQ(LibZCSPercentEncode("a/b c&d=e?f#g"), "a%2Fb%20c%26d%3De%3Ff%23g");
    EXPECT_EQ(LibZCSPercentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(LibZCSPercentEncode("\xc3\xa4"), "%C3%A4");
}

TEST(LibZCSBodyCodeTest, CodesOfBodies) {
    const std::vector<std::pair<const char*, long>> cases = {
        {R"({"code":1500})", 1500},
        {R"({"code":"1500"})", 1500},
        {R"({"code":"12ab"})", 12},
        {R"({"code":"abc"})", 0},
        {R"({"code":null})", 0},
        {R"({})", 0},
        {R"([1])", 0},
    };
    for (const auto& [body, code] : cases) {
        EXPECT_EQ(LibZCSBodyCode(json::parse(body)), code) << body;
    }
}

}  // namespace

}  // namespace dm_test

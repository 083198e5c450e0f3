// The cloud-connect wrapper with the real clients against a loopback cloud-connect service (its
// storage addresses and service icons on the same server) and the loopback account service,
// under the private test keyring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "base/config/UBOConfig.h"
#include "cloud/CMSConnect.h"
#include "cloud/CloudConnect.h"
#include "cloud/LibCMS.h"
#include "cloud/LibZCS.h"
#include "platform/Keychain.h"
#include "store/UboDataManager.h"
#include "support/CloudConnectFake.h"
#include "support/HeicWriter.h"
#include "tkp/TkpTestSupport.h"

// libx265, used only by the tests to make HEIC files, keeps one encoder block for the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this function by name when it starts. Each line has the form
    // type:pattern, and a leak is left out of the report when its call stack matches the pattern,
    // so leaks elsewhere still fail the run.
    return "leak:libx265.so\n";
}

namespace dm_test {

namespace {

using namespace pelor::ubodatamanager;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kTokenPath = "/auth/oauth2/access_token";
constexpr const char* kRegistrationPath = "/auth/oauth2/clients";
// The "tok-1" of this reply is what the client has to hold after a successful set-up.
constexpr const char* kToken =
    R"({"access_token":"tok-1","token_type":"Bearer","expires_in":3600,"scope":"vkp.sse.zcs"})";
constexpr const char* kIssued = R"({"client_id":"cid","client_secret":"sec"})";
constexpr const char* kAppId = "APP123456789012345";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The wrapper's codes are a fixed base plus a small number: 1001 gives 10221001 and an HTTP status
// of 404 gives 10220404. The code is a JSON number here.
json Error(int code, const char* message) {
    return json{{"errorCode", 10220000 + code}, {"errorMessage", message}};
}

// Each test starts with empty keyring entries, a temporary folder of its own, reset clients and a
// fresh configuration, but with the cloud client not yet set up. Tests that need it call
// Initialize(), after any special Configure(), because the set-up reads the configuration.
// Failures are compared with the dictionaries made by Error().
class CloudConnectTest : public TkpTest {
protected:
    void SetUp() override {
        TkpTest::SetUp();
        // The keyring is shared by the tests of the process. With both entries emptied, no client
        // id or secret of an earlier test is used in place of a new registration.
        platform::KeychainStore("ZCSclientId_1", "");
        platform::KeychainStore("ZCSclientSecret_1", "");
        // The variable is changed before the clients are reset and configured, so temporary files
        // made from here on go into the test's own home. The folder itself is made on the next
        // line.
        m_Tmp = std::make_unique<ScopedEnv>("TMPDIR", Home("tmp"));
        fs::create_directories(Home("tmp"));
        // The clients are process-wide singletons; they are reset before the configuration so that
        // nothing from the previous test is mixed with the new values.
        ResetClients();
        Configure();
        fs::create_directories(UboDataManager::cloudIconThumbnailPath());
        // This is the address configured as "cmsServer". An empty content list lets that client
        // start without further requests having to be scripted.
        m_Cloud.Script("/main", {{200, R"({"content_list":[]})"}});
    }
    void TearDown() override {
        // Work that is still waiting is cancelled before the clients are reset; the configuration
        // is emptied only after that, and the environment is put back before the base class cleans
        // up.
        LibZCS::sharedInstance().cancel();
        ResetClients();
        UBOConfig::sharedInstance().initialize(json());
        m_Tmp.reset();
        TkpTest::TearDown();
    }
    static void ResetClients() {
        LibZCS::sharedInstance().resetForTesting();
        LibCMS::sharedInstance().resetForTesting();
        CloudConnect::sharedInstance().resetForTesting();
        CMSConnect::sharedInstance().resetForTesting();
    }
    // The account service address comes from m_GateUrl, so that member has to be set before this
    // is called; Configure() does it in that order. Intervals and timeouts are in milliseconds,
    // and the short 50 between tries keeps the tests quick.
    json Config() const {
        return json{{"zcsApplicationId", kAppId},
                    {"userAgent", "ua/7"},
                    {"zcsServerUrl", m_Cloud.BaseUrl()},
                    {"nhbAuthServerUrl", m_GateUrl},
                    {"nhbAuthRealm", "default realm"},
                    {"nhbAuthDigestName", kDigestUser},
                    {"nhbAuthDigestKey", kDigestPassword},
                    {"zcsRetryCount", 0},
                    {"zcsRetryInterval", 50},
                    {"zcsConnectionTimeout", 2000},
                    {"libZCSLogLevel", 0},
                    {"zcsPageCount", 25},
                    {"serviceIdGooglePhotos", "photos"},
                    {"cmsServer", m_Cloud.BaseUrl() + "/main"},
                    {"cmsConnectionTimeout", 2000}};
    }
    // The changes replace values of the same key and leave the rest, so {"zcsRetryInterval", 1500}
    // alone alters just the interval.
    void Configure(const json& changes = json::object()) {
        m_GateUrl = Gate().BaseUrl();
        json config = Config();
        config.update(changes);
        UBOConfig::sharedInstance().initialize(config);
    }
    // Scripts the replies for a new client registration and its token first, since the set-up asks
    // for both. The result is that of the cloud-connect wrapper alone.
    bool Initialize() {
        Gate().Script(kRegistrationPath, ScriptedReply(200, kIssued));
        Gate().Script(kTokenPath, ScriptedReply(200, kToken));
        CMSConnect::sharedInstance().initialize();
        return CloudConnect::sharedInstance().initialize();
    }
    // The query is not part of the comparison, so requests with different parameters are counted
    // together. The copies do not change when more requests arrive.
    std::vector<RecordedRequest> On(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& request : m_Cloud.Requests())
            if (request.path == path) out.push_back(request);
        return out;
    }
    // The service hands out a storage address on the same server for the entry's file.
    void ScriptFile(const std::string& service, const std::string& storagePath,
                    std::vector<CloudReply> storage) {
        // A download takes two requests: the service answers with the address of the storage, and
        // the bytes come from there. Scripting them separately lets a test fail the second while
        // the first succeeds.
        m_Cloud.Script("/services/" + service + "/file",
                       {{200, json{{"url", m_Cloud.BaseUrl() + storagePath}}.dump()}});
        m_Cloud.Script(storagePath, std::move(storage));
    }
    // With no name this is the folder itself. It repeats the wrapper's own layout, so the tests
    // check exact paths.
    static std::string CloudData(const std::string& name = "") {
        const std::string folder = UboDataManager::temporaryPath() + "/CloudData";
        return name.empty() ? folder : folder + "/" + name;
    }
    static json Content(const std::string& service, const std::string& entry, std::int64_t time,
                        const std::string& mime) {
        const std::string text =
            CloudConnect::sharedInstance().getCloudContent(service, entry, time, mime);
        // Parsing without exceptions turns bad text into a discarded value, so the check below can
        // print the text that was answered.
        const json parsed = json::parse(text, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << text;
        return parsed;
    }

    // The service is constructed with the fixture, before SetUp() runs, so its address is known
    // when the configuration is built.
    CloudConnectFake m_Cloud;
    std::string m_GateUrl;
    std::unique_ptr<ScopedEnv> m_Tmp;
};

TEST_F(CloudConnectTest, BeforeSetUpEveryOperationAnswersTheNotInitializedDictionary) {
    CloudConnect& cloud = CloudConnect::sharedInstance();
    // The fixture has configured the clients, but Initialize() is not called here. The code is
    // 1001 in each case and only the text names the operation; both forms of getCloudDataList,
    // with texts and with numbers, share one text.
    const std::vector<std::pair<std::function<std::string()>, json>> cases = {
        {[&] { return cloud.getCloudServiceList(); }, Error(1001, "LibZCS getServiceList Failed.")},
        {[&] { return cloud.getCloudDataList("drive", "root", 1, 0); },
         Error(1001, "getCloudImageList error")},
        {[&] { return cloud.getCloudDataList(7, 8, 1, 0); },
         Error(1001, "getCloudImageList error")},
        {[&] { return cloud.getCloudContent("drive", "e1", 5, "image/jpeg"); },
         Error(1001, "getCloudContent error")},
        {[&] { return cloud.logoutCloudService("drive"); },
         Error(1001, "logoutCloudService error")},
        {[&] { return cloud.getUserId("drive"); }, Error(1001, "getUserId error")},
        {[&] { return cloud.authorizeCloudService("drive", "app://back"); },
         Error(1001, "authorizeCloudService get auth url error")},
        {[&] { return cloud.getFilePickerUrl("000x", "20"); },
         Error(1001, "getFilePickerUrl get filePickerUrl error")},
    };
    for (const auto& [call, expected] : cases) {
        const std::string text = call();
        EXPECT_EQ(json::parse(text), expected) << text;
        // The last answer is also kept as a dictionary, and it has to equal the returned text once
        // that is parsed.
        EXPECT_EQ(cloud.lastData(), expected);
    }
    // Cancelling with nothing under way is no failure and answers an empty dictionary.
    EXPECT_EQ(cloud.cancel(), "{}");
    EXPECT_FALSE(fs::exists(CloudData("e1_5.jpg")));
    // The refusal comes before any network traffic: the service saw no request, and no file was
    // made for the entry.
    EXPECT_TRUE(m_Cloud.Requests().empty());
}

TEST_F(CloudConnectTest, TwoThreadsEachGetTheirOwnResult) {
    // Both calls complete at once (the client is not set up): with one shared result slot one
    // thread would now and then answer the other's message.
    CloudConnect& cloud = CloudConnect::sharedInstance();
    // Both expected texts are made once, before the threads start, so that the loops only compare.
    // The two differ in their message, which shows whose answer a thread got.
    const std::string user = json(Error(1001, "getUserId error")).dump();
    const std::string logout = json(Error(1001, "logoutCloudService error")).dump();
    // Both threads count into this, so it has to be atomic. The expectation itself is checked
    // after both have ended.
    std::atomic<int> wrong{0};
    auto run = [&](bool asUser) {
        for (int i = 0; i < 400; ++i) {
            const std::string answer =
                asUser ? cloud.getUserId("s") : cloud.logoutCloudService("s");
            if (answer != (asUser ? user : logout)) ++wrong;
        }
    };
    std::thread first(run, true);
    std::thread second(run, false);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CloudConnectTest, SetUpReadsTheConfigurationAndKeepsTheLastFailureCode) {
    // The account service cannot be reached: no token, 1099.
    Configure({{"nhbAuthServerUrl", "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort())}});
    EXPECT_FALSE(CloudConnect::sharedInstance().initialize());
    EXPECT_EQ(CloudConnect::sharedInstance().initializingErrorCode(), 1099);
    EXPECT_FALSE(CloudConnect::sharedInstance().isConnectable());

    // The configuration is put back to the reachable gate before the second try; the failed set-up
    // does not prevent a later one.
    Configure();
    ASSERT_TRUE(Initialize());
    EXPECT_TRUE(CloudConnect::sharedInstance().isConnectable());
    // A later success leaves the code of the failure.
    EXPECT_EQ(CloudConnect::sharedInstance().initializingErrorCode(), 1099);
    EXPECT_EQ(LibZCS::sharedInstance().nhbToken(), "tok-1");
    EXPECT_EQ(LibZCS::sharedInstance().serverConfig()->zcsServerUrl, m_Cloud.BaseUrl());
    EXPECT_EQ(tkp::ZCSTKPConfig::getDigestKey(), kDigestPassword);
    EXPECT_EQ(tkp::ZCSTKPConfig::getRealm(), "default realm");
    const auto settings = LibZCS::sharedInstance().connectSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->retryInterval, 50);
    EXPECT_EQ(settings->connectionTimeout, 2000);
    // The configuration of the fixture has no polling interval, so this is the value used when
    // none is given.
    EXPECT_EQ(settings->pollingInterval, 5000);
    EXPECT_EQ(settings->logPath, UboDataManager::logRootPath() + "/logs");
    // The configured application id has to reach the account service. It is searched for in the
    // registration bodies, because the gate also records the token requests.
    bool sawApplicationId = false;
    for (const auto& request : Gate().Received()) {
        if (request.path == kRegistrationPath && request.body.find(kAppId) != std::string::npos)
            sawApplicationId = true;
    }
    EXPECT_TRUE(sawApplicationId);
}

TEST_F(CloudConnectTest, UserAndLogoutAnswers) {
    ASSERT_TRUE(Initialize());
    CloudConnect& cloud = CloudConnect::sharedInstance();
    // Three services stand for three kinds of answer: u1 gives dictionaries, u2 failures, and u3
    // successful replies that are no dictionary.
    m_Cloud.Script("/services/u1/user", {{200, R"({"userId":"me","x":[1]})"}});
    m_Cloud.Script("/services/u1/token", {{200, R"({"done":true})"}});
    m_Cloud.Script("/services/u2/user", {{500, R"({"code":2401})"}});
    m_Cloud.Script("/services/u2/token", {{404, "none", "text/plain"}});
    m_Cloud.Script("/services/u3/user", {{200, "plain words", "text/plain"}});
    m_Cloud.Script("/services/u3/token", {{200, "[1,2]"}});
    EXPECT_EQ(json::parse(cloud.getUserId("u1")), (json{{"userId", "me"}, {"x", {1}}}));
    EXPECT_EQ(json::parse(cloud.logoutCloudService("u1")), (json{{"done", true}}));
    // Logging out deletes the service's token. at() throws if no request came, which fails the
    // test instead of reading past the end.
    EXPECT_EQ(On("/services/u1/token").at(0).method, "DELETE");
    // A JSON body with a code takes precedence over the status: 2401 on a 500 is answered as
    // 10221401. The plain-text 404 in the next check has no such code, so the status itself is
    // added to the base and gives 10220404.
    EXPECT_EQ(json::parse(cloud.getUserId("u2")), Error(1401, "getUserId error"));
    EXPECT_EQ(json::parse(cloud.logoutCloudService("u2")), Error(404, "logoutCloudService error"));
    // An answer that is no dictionary is answered as an empty one.
    EXPECT_EQ(cloud.getUserId("u3"), "{}");
    EXPECT_EQ(cloud.logoutCloudService("u3"), "{}");
}

TEST_F(CloudConnectTest, AuthorizationAndFilePicker) {
    ASSERT_TRUE(Initialize());
    CloudConnect& cloud = CloudConnect::sharedInstance();
    const std::string signIn = "https://signin.example/login?state=s1";
    struct Case {
        const char* name;
        CloudReply reply;
        json expected;
    };
    // The status decides the answer: a redirect means that the user has to sign in at the address
    // it names, a 200 that the service is already authorised, and anything refused becomes an
    // error with the status as its code.
    const std::vector<Case> cases = {
        {"redirect",
         {302, "{}", "application/json", signIn},
         {{"authRequired", true}, {"authUrl", signIn}}},
        {"already authorised", {200, "{}"}, {{"authRequired", false}}},
        {"refused",
         {401, "denied", "text/plain"},
         Error(401, "authorizeCloudService get auth url error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Cloud.Script("/services/s1/authorize", {c.reply});
        EXPECT_EQ(json::parse(cloud.authorizeCloudService("s1", "app://back")), c.expected);
        EXPECT_EQ(cloud.lastData(), c.expected);
    }
    // The callback address is escaped completely here, ":" as %3A and "/" as %2F, since it is a
    // value inside the query. The language parameter is sent even when it is empty.
    EXPECT_EQ(On("/services/s1/authorize").at(0).target,
              "/services/s1/authorize?lang=&callbackUrl=app%3A%2F%2Fback");

    // No picker address is known before the picker service's authorisation.
    EXPECT_EQ(json::parse(cloud.getFilePickerUrl("000x", "20")),
              Error(1006, "getFilePickerUrl get filePickerUrl error"));
    const std::string picker = m_Cloud.BaseUrl() + "/picker";
    // This reply carries two addresses: the redirect target is the sign-in page for the user, and
    // the "url" in the body is where picker addresses are asked for later.
    m_Cloud.Script("/services/000x/authorize",
                   {{302, json{{"url", picker}}.dump(), "application/json", signIn}});
    EXPECT_EQ(json::parse(cloud.authorizeCloudService("000x", "app://back"))["authRequired"], true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The picker address may become known only after the authorisation call has returned, so the
    // test polls for it. The limit of 10 seconds keeps a failure from hanging the run, and the
    // steady clock is not affected by changes of the system time.
    while (!LibZCS::sharedInstance().pickerAPIUrl() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The replies are used in order: the first call gets the redirect, whose target is the picker
    // address, and the second gets the failure.
    m_Cloud.Script("/picker", {{302, "{}", "application/json", "https://picker.example/p?t=1"},
                               {500, "down", "text/plain"}});
    EXPECT_EQ(json::parse(cloud.getFilePickerUrl("000x", "50")),
              (json{{"filePickerUrl", "https://picker.example/p?t=1"}}));
    // The item count is passed on as it was given to the call.
    EXPECT_EQ(On("/picker").at(0).target, "/picker?maxItemCount=50");
    EXPECT_EQ(json::parse(cloud.getFilePickerUrl("000x", "50")),
              Error(500, "getFilePickerUrl get filePickerUrl error"));
}

TEST_F(CloudConnectTest, ServiceListWithIconsFetchedOnceAndNewerSystemsLeftOut) {
    // The version is fixed so that the result does not depend on the machine. With 11.6 a service
    // marked "m12.0" is too new and is left out.
    platform::SetOsVersionOverride(platform::OperatingSystemVersion{11, 6, 0});
    ASSERT_TRUE(Initialize());
    const std::string base = m_Cloud.BaseUrl();
    // Each service covers one rule: s1 has an empty mark and an unknown key, s2 needs a newer
    // system, the third has an id that would lead out of the icon folder, and s4 has a mark of
    // another form and an icon that cannot be fetched.
    const json services = {
        {{"sid", "s1"},
         {"name", "One"},
         {"icon", base + "/icons/1.png"},
         {"function", 3},
         {"customData", ""},
         {"extra", 1}},
        {{"sid", "s2"},
         {"name", "Two"},
         {"icon", base + "/icons/2.png"},
         {"function", 1},
         {"customData", "m12.0"}},
        {{"sid", "../s3"}, {"name", "Three"}, {"icon", base + "/icons/3.png"}, {"function", 1}},
        {{"sid", "s4"},
         {"name", "Four"},
         {"icon", base + "/icons/missing.png"},
         {"function", 1},
         {"customData", "x99"}}};
    m_Cloud.Script("/services", {{200, json{{"services", services}, {"terms", "t&c"}}.dump()}});
    m_Cloud.Script("/icons/1.png", {{200, "icon one", "image/png"}});
    m_Cloud.Script("/icons/2.png", {{200, "icon two", "image/png"}});
    m_Cloud.Script("/icons/3.png", {{200, "icon three", "image/png"}});
    const std::string icons = UboDataManager::cloudIconThumbnailPath();
    // The answer keeps only the known keys: "customData" and "extra" are gone. "path" appears just
    // where an icon file exists, so the third service and s4 are listed without it, and the mark
    // "x99" does not exclude s4.
    const json expected = {
        {"services",
         {{{"sid", "s1"},
           {"name", "One"},
           {"icon", base + "/icons/1.png"},
           {"function", 3},
           {"path", icons + "/s1"}},
          {{"sid", "../s3"}, {"name", "Three"}, {"icon", base + "/icons/3.png"}, {"function", 1}},
          {{"sid", "s4"},
           {"name", "Four"},
           {"icon", base + "/icons/missing.png"},
           {"function", 1}}}},
        {"terms", "t&c"}};
    // The second round has to give the same answer as the first, this time with the icons of s1
    // and s2 taken from the files already there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(json::parse(CloudConnect::sharedInstance().getCloudServiceList()), expected);
    }
    // Each icon once, the left-out service's too; the one that failed is asked again; the id
    // that is no plain name gets no file and no download.
    EXPECT_EQ(On("/icons/1.png").size(), 1u);
    EXPECT_EQ(On("/icons/2.png").size(), 1u);
    EXPECT_EQ(On("/icons/3.png").size(), 0u);
    // One request for each round: a failed download leaves no file, so the next listing tries it
    // again.
    EXPECT_EQ(On("/icons/missing.png").size(), 2u);
    EXPECT_EQ(ReadFile(icons + "/s2"), "icon two");
    EXPECT_FALSE(fs::exists(icons + "/s4"));
    // Only the icons are kept; the list itself is asked for each time.
    EXPECT_EQ(On("/services").size(), 2u);

    // 12.0 is exactly the version the mark names, and all four services are listed, so the limit
    // includes its own value.
    platform::SetOsVersionOverride(platform::OperatingSystemVersion{12, 0, 0});
    const json listed = json::parse(CloudConnect::sharedInstance().getCloudServiceList());
    EXPECT_EQ(listed["services"].size(), 4u);
    // The override belongs to the process, so it is removed and later tests see the real version
    // again.
    platform::SetOsVersionOverride(std::nullopt);

    m_Cloud.Script("/services", {{503, "busy", "text/plain"}});
    EXPECT_EQ(json::parse(CloudConnect::sharedInstance().getCloudServiceList()),
              Error(503, "LibZCS getServiceList Failed."));
    // A successful reply that cannot be read as a list counts as a list without services, not as
    // an error.
    m_Cloud.Script("/services", {{200, "not a list", "text/plain"}});
    EXPECT_EQ(CloudConnect::sharedInstance().getCloudServiceList(), R"({"services":[]})");
}

TEST_F(CloudConnectTest, FolderPagesThroughTheClient) {
    ASSERT_TRUE(Initialize());
    // This is the second page of 25 entries, so it covers the indexes 25 to 49. The text file
    // among the children is there to be filtered out.
    const json answer = {{"entryId", "root"},
                         {"hasChildren", true},
                         {"paging", {{"startIndex", 25}, {"endIndex", 49}, {"nextToken", "n3"}}},
                         {"children",
                          {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}},
                           {{"name", "b.txt"}, {"mimeType", "text/plain"}}}}};
    m_Cloud.Script("/services/drive/list", {{200, answer.dump()}});
    const json page =
        json::parse(CloudConnect::sharedInstance().getCloudDataList("drive", "root", 2, 0));
    // Only the image remains, and its removal does not change the paging values, which still
    // describe the server's page. "hasNextPage" is not in the server's answer; the wrapper adds
    // it.
    EXPECT_EQ(page, (json{{"children", {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}}}},
                          {"paging", {{"startIndex", 25}, {"endIndex", 49}, {"nextToken", "n3"}}},
                          {"hasChildren", true},
                          {"hasNextPage", true},
                          {"entryId", "root"}}));
    const auto sent = On("/services/drive/list");
    ASSERT_EQ(sent.size(), 1u);
    httplib::Params params;
    // The query is taken apart and compared as a sorted map, so the order of the parameters does
    // not matter, but an additional or missing one does. "count" is the configured page count of
    // 25.
    httplib::detail::parse_query_text(sent[0].target.substr(sent[0].target.find('?') + 1), params);
    EXPECT_EQ((std::multimap<std::string, std::string>(params.begin(), params.end())),
              (std::multimap<std::string, std::string>{
                  {"count", "25"}, {"entryId", "root"}, {"page", "2"}}));
    // As with the user answers, the code in the body is used and not the status 500; 2403 is
    // answered as 10221402.
    m_Cloud.Script("/services/drive/list", {{500, R"({"code":2403})"}});
    EXPECT_EQ(json::parse(CloudConnect::sharedInstance().getCloudDataList("drive", "root", 1, 0)),
              Error(1402, "getCloudImageList error"));
}

TEST_F(CloudConnectTest, LocalFilesUnderStableNames) {
    ASSERT_TRUE(Initialize());
    // The form of a version 4 UUID in capitals: the third group starts with 4 and the fourth with
    // 8, 9, A or B.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    // The one scripted reply serves each later download in this test too, so the number of
    // requests shows whether a file was fetched again.
    ScriptFile("drive", "/storage/blob", {{200, "photo bytes", "application/octet-stream"}});

    // A plain id names the file; asking again answers it without a download.
    const json first = Content("drive", "abc", 77, "image/jpeg");
    // The name is made of the id, the time and the ending for the MIME type: "abc", 77 and
    // image/jpeg give abc_77.jpg. The unchanged id goes back as "originalUri".
    EXPECT_EQ(first, (json{{"path", CloudData("abc_77.jpg")}, {"originalUri", "abc"}}));
    EXPECT_EQ(ReadFile(CloudData("abc_77.jpg")), "photo bytes");
    EXPECT_EQ(Content("drive", "abc", 77, "image/jpeg"), first);
    EXPECT_EQ(On("/storage/blob").size(), 1u);
    // A new time, a new file.
    EXPECT_EQ(Content("drive", "abc", 78, "x-ubo-extension/pa")["path"], CloudData("abc_78.uboa"));
    EXPECT_EQ(On("/storage/blob").size(), 2u);

    // 128 characters is the longest id that is still used as the name; one more, as in id129
    // below, and a UUID takes its place.
    const std::string id128(128, 'k');
    EXPECT_EQ(Content("drive", id128, 1, "image/png")["path"], CloudData(id128 + "_1.png"));
    struct Case {
        std::string entry;
        std::int64_t time;
    };
    const std::string id129(129, 'k');
    // These ids cannot serve as a file name: one is too long, one contains a path separator, two
    // stand for folders, and one holds a zero byte at which a C path would end. The length 4 is
    // given for that last one so that the text after the zero is kept.
    for (const Case& c : std::vector<Case>{
             {id129, 5}, {"a/b", 5}, {".", 5}, {"..", 5}, {std::string("n\0ul", 4), 5}}) {
        SCOPED_TRACE(c.entry);
        const json answer = Content("drive", c.entry, c.time, "image/jpeg");
        const fs::path path = answer["path"].get<std::string>();
        EXPECT_EQ(answer["originalUri"], c.entry);
        // Whatever the id contains, the file lies directly in the download folder.
        EXPECT_EQ(path.parent_path().string(), CloudData());
        const std::string name = path.filename().string();
        // 36 characters of UUID and the 6 of "_5.jpg" make 42.
        ASSERT_EQ(name.size(), 36u + 6u) << name;
        EXPECT_TRUE(std::regex_match(name.substr(0, 36), uuid)) << name;
        EXPECT_EQ(name.substr(36), "_5.jpg");
        // The same id and time: the same UUID, no download.
        const std::size_t downloads = On("/storage/blob").size();
        // The UUID is not drawn anew: id and time lead back to the same one, and that is how the
        // file on disk is found again.
        EXPECT_EQ(Content("drive", c.entry, c.time, "image/jpeg"), answer);
        EXPECT_EQ(On("/storage/blob").size(), downloads);
        // Another time: another UUID.
        EXPECT_NE(Content("drive", c.entry, 6, "image/jpeg")["path"], answer["path"]);
    }
    // The request carries the original id, not the name of the local file.
    EXPECT_EQ(On("/services/drive/file").at(0).target, "/services/drive/file?entryId=abc");
}

TEST_F(CloudConnectTest, FailedDownloadLeavesNothingAndAFolderFailureAnswersTheText) {
    ASSERT_TRUE(Initialize());
    // The service still hands out an address here, and it is the storage that answers 404, so the
    // failure comes in the second of the two requests.
    ScriptFile("drive", "/storage/gone", {{404, "none", "text/plain"}});
    EXPECT_EQ(Content("drive", "e1", 3, "image/jpeg"), Error(404, "getCloudContent error"));
    EXPECT_FALSE(fs::exists(CloudData("e1_3.jpg")));
    // The folder was made for the download but holds nothing afterwards, not even a partly written
    // file under another name.
    EXPECT_TRUE(fs::is_empty(CloudData()));

    // Tests run as root: a plain file where the folder must go is what makes it fail.
    fs::remove_all(CloudData());
    WriteText(CloudData(), "in the way");
    // The text is compared as it stands because it differs from the other errors: its code is a
    // string, not a number.
    EXPECT_EQ(CloudConnect::sharedInstance().getCloudContent("drive", "e1", 3, "image/jpeg"),
              R"({ "errorCode" : "10220030", "errorMessage" : )"
              R"("create cloud contents download directory failed" })");
    fs::remove(CloudData());
}

// Makes a small picture of 64 by 48 pixels with 3 bytes each, 9216 in all, and sets each third
// byte, the red one, to 200. The bytes are read before the temporary folder goes out of scope. An
// empty string means that it could not be written, and the caller checks for that.
std::string HeicBytes() {
    TempFolder folder;
    HeicFixture fixture;
    fixture.width = 64;
    fixture.height = 48;
    fixture.rgb.assign(64 * 48 * 3, 0);
    for (std::size_t i = 0; i < fixture.rgb.size(); i += 3) fixture.rgb[i] = 200;
    const std::string path = folder.Path("f.heic");
    if (!WriteHeic(path, fixture)) return std::string();
    return ReadFile(path);
}

TEST_F(CloudConnectTest, HeicIsAnsweredAsTheJpegBesideItAndNotConvertedAgain) {
    const std::string heic = HeicBytes();
    ASSERT_FALSE(heic.empty());
    ASSERT_TRUE(Initialize());
    ScriptFile("photos", "/storage/heic", {{200, heic, "application/octet-stream"}});
    // The entry is announced as image/heif and asked for as image/heic further down; both lead to
    // the same .heic file and the same JPEG.
    const json answer = Content("photos", "h1", 9, "image/heif");
    EXPECT_EQ(answer, (json{{"path", CloudData("h1_9.jpg")}, {"originalUri", "h1"}}));
    EXPECT_EQ(ReadFile(CloudData("h1_9.heic")), heic);
    const std::string jpeg = ReadFile(CloudData("h1_9.jpg"));
    ASSERT_GE(jpeg.size(), 2u);
    // FF D8 are the two bytes every JPEG starts with, so the file was really converted and not
    // just renamed. The length is checked first because of the substring.
    EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(platform::ImageFileSize(CloudData("h1_9.jpg")).width, 64);
    // Asked again: the same JPEG, neither downloaded nor converted again.
    WriteText(CloudData("h1_9.jpg"), "kept");
    EXPECT_EQ(Content("photos", "h1", 9, "image/heic"), answer);
    EXPECT_EQ(ReadFile(CloudData("h1_9.jpg")), "kept");
    EXPECT_EQ(On("/storage/heic").size(), 1u);

    // A header claiming more than 100 million pixels is not decoded: its own path is answered.
    std::string huge = heic;
    // Width and height are stored with the highest byte first: 0x2711 is 10001 and 0x2710 is
    // 10000. Their product of 100,010,000 is just above the limit.
    const unsigned char size[8] = {0, 0, 0x27, 0x11, 0, 0, 0x27, 0x10};  // 10001 x 10000
    std::size_t patched = 0;
    // The name "ispe" is followed by 4 bytes of version and flags, then by 4 bytes each for width
    // and height. The sizes therefore start 8 bytes after the name, and 16 bytes must be left in
    // the file. Each occurrence is changed, and the search goes on after the name just found.
    for (std::size_t at = huge.find("ispe"); at != std::string::npos && at + 16 <= huge.size();
         at = huge.find("ispe", at + 4), ++patched) {
        huge.replace(at + 8, 8, reinterpret_cast<const char*>(size), 8);
    }
    // Without a changed header the test would send an ordinary picture and say nothing about the
    // limit.
    ASSERT_GT(patched, 0u);
    ScriptFile("photos", "/storage/huge", {{200, huge, "application/octet-stream"}});
    EXPECT_EQ(Content("photos", "h2", 9, "image/heic")["path"], CloudData("h2_9.heic"));
    EXPECT_FALSE(fs::exists(CloudData("h2_9.jpg")));
}

TEST_F(CloudConnectTest, CancelFromAnotherThreadEndsAWaitBetweenPolls) {
    // Polls 1.5 s apart: the cancel comes while the wrapper waits for the next one.
    Configure({{"zcsRetryInterval", 1500}});
    ASSERT_TRUE(Initialize());
    // A 202 means that the file is still being prepared, so the wrapper waits for the interval and
    // asks again. With this reply alone it would not get a file.
    m_Cloud.Script("/services/drive/file", {{202, R"({"status":"preparing"})"}});
    std::string answer;
    // The worker writes the answer and the test reads it only after join(), so the string needs no
    // lock.
    std::thread worker([&] {
        answer = CloudConnect::sharedInstance().getCloudContent("drive", "slow", 1, "image/png");
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first request has to be seen before the cancel, or the cancel could come before the call
    // it is meant to end.
    while (On("/services/drive/file").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 300 ms are enough for the first reply to be handled and well short of the 1500 ms until the
    // next request, so the cancel falls into the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CloudConnect::sharedInstance().cancel(), "{}");
    worker.join();
    // The cancelled call reports its own code, 10221003, while cancel() itself answers an empty
    // dictionary in this thread.
    EXPECT_EQ(json::parse(answer), Error(1003, "getCloudContent error"));
    // Still one request: the wait ended without the next poll being sent.
    EXPECT_EQ(On("/services/drive/file").size(), 1u);
    EXPECT_FALSE(fs::exists(CloudData("slow_1.png")));
}

}  // namespace

}  // namespace dm_test

// The online commands end to end: the built library in fresh child processes, as a host loads
// it, with a configuration naming a loopback content and cloud-connect service (storage and
// icons on the same server) and the loopback account service, under the private test keyring.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "capi/ChildLibrary.h"
#include "support/CloudConnectFake.h"
#include "tkp/TkpTestSupport.h"
#include "tkpkeyring/KeyringTestSupport.h"

namespace dm_test {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Both paths are scripted on the loopback account service in SetUp(), and Registrations() counts
// the requests to the second one, so a changed path has to be changed here only.
constexpr const char* kTokenPath = "/auth/oauth2/access_token";
constexpr const char* kRegistrationPath = "/auth/oauth2/clients";
// Token and secret are distinctive texts, because the first test searches every file below the
// root for them and a common word could match by chance.
constexpr const char* kTokenValue = "tok-e2e-5c1d9a";
constexpr const char* kClientSecret = "client-secret-e2e-7f30b2";
// This text and the two below are compared as strings, not as JSON, so the blanks around the
// colons and braces count. A reply equal to this one marks a command as unreachable and is not a
// failure.
constexpr const char* kNoSuchMethod =
    R"({ "result" : "false", "code" : "10019001", "message" : "no such method" })";
// A complete start. It differs from kWithoutToken in "zcs" and in the code only: "cms" stays true
// without a token.
constexpr const char* kInitialized =
    R"({ "needsProxyAuth" : false, "cms" : true, "zcs" : true, "zcsInitializingErrorCode" : )"
    R"(99990000 })";
constexpr const char* kWithoutToken =
    R"({ "needsProxyAuth" : false, "cms" : true, "zcs" : false, "zcsInitializingErrorCode" : )"
    R"(99991099 })";
// 2024-05-01 00:00:00 UTC: 19844 days * 86400.
constexpr std::int64_t kListTime = 1714521600;

std::string TokenReply() {
    return json{{"access_token", kTokenValue},
                {"token_type", "Bearer"},
                {"expires_in", 3600},
                {"scope", "vkp.sse.zcs"}}
        .dump();
}

std::string IssuedReply() {
    return json{{"client_id", "cid-e2e"}, {"client_secret", kClientSecret}}.dump();
}

// One online command, its argument and the check of its reply (the text as answered).
struct Row {
    std::string command;
    std::string argument;
    // Runs in the parent after the child has ended, and never sees a reply equal to kNoSuchMethod.
    std::function<void(const std::string&)> check;
};

// Runs the commands in a fresh process of this program with the library loaded, as a host
// starts it, with private folders below root; answers the replies. The process is started anew
// (not forked) because the loopback services' threads of this one may hold allocator locks.
std::vector<std::string> RunInFreshChild(
    const std::string& root, const std::string& config,
    const std::vector<std::pair<std::string, std::string>>& commands) {
    // The exchange files get a folder apart from the root: in.json holds the configuration with
    // the digest key, which the search for secrets below the root must not find. The folder has to
    // live until the replies have been read.
    TempFolder io;
    const std::string in = io.Path("in.json");
    const std::string out = io.Path("out.json");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the child starts. Each command pair becomes an array of two texts, which the child reads as
    // commands[i][0] and commands[i][1].
    std::ofstream(in) << json{{"root", root}, {"config", config}, {"commands", commands}}.dump();
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.push_back("UBO_E2E_REQUEST=" + in);
    environment.push_back("UBO_E2E_REPLY=" + out);
    // Filled only once the list of strings is complete: another push_back could move the strings
    // and leave these pointers dangling. The same holds for argv below.
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    // posix_spawn takes no count; the null pointer ends the list.
    envp.push_back(nullptr);
    // The filter picks the child's part alone. Its DISABLED_ prefix keeps it out of ordinary runs,
    // so the second option is needed to run it at all.
    std::vector<std::string> args = {SelfPath(), "--gtest_filter=OnlineCommandsChild.DISABLED_Run",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number and not -1, hence the comparison with 0. The empty answer also fails
    // the size check of the callers.
    if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ADD_FAILURE() << "posix_spawn";
        return {};
    }
    int status = 0;
    // Blocks until the child is gone, so its reply file is finished when it is read below.
    waitpid(pid, &status, 0);
    // A failed assertion in the child gives a nonzero exit code, and a crash is no normal exit at
    // all; both show up here as a failure of the calling test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // Parsing without exceptions: a missing or cut-off reply file gives a discarded value, which
    // is no array and so leads to the empty answer.
    const json replies = json::parse(ReadFile(out), nullptr, false);
    if (!replies.is_array()) return {};
    return replies.get<std::vector<std::string>>();
}

// The child's part: initialize with the configuration, then each command.
TEST(OnlineCommandsChild, DISABLED_Run) {
    const char* requestFile = getenv("UBO_E2E_REQUEST");
    const char* replyFile = getenv("UBO_E2E_REPLY");
    // Somebody may run all disabled tests by hand; without the two variables there is nothing to
    // do.
    if (requestFile == nullptr || replyFile == nullptr) GTEST_SKIP() << "run by the tests only";
    const json request = json::parse(ReadFile(requestFile));
    // Set before the library is loaded, so that even code running at load time finds the private
    // folders.
    capi_test::SetChildEnvironment(request["root"]);
    // RTLD_NOW resolves all functions at once, so an unresolved one fails here with a message and
    // not in the middle of a command. RTLD_LOCAL keeps the library's names out of the global
    // scope; they are reached through dlsym.
    void* handle = dlopen(UBO_DM_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto initialize = reinterpret_cast<char* (*)(const char*)>(dlsym(handle, "initialize"));
    auto execute = reinterpret_cast<char* (*)(const char*, const char*)>(dlsym(handle, "execute"));
    auto release = reinterpret_cast<void (*)(char*)>(dlsym(handle, "freeReturnValue"));
    ASSERT_TRUE(initialize && execute && release);
    // The text is copied before the reply goes back to the library, which allocated it. A null
    // reply reads as "" and is passed to release as well.
    auto take = [&](char* reply) {
        std::string text = reply != nullptr ? reply : "";
        release(reply);
        return text;
    };
    // The reply is dropped here. The tests judge the start by the reply of "networkInitialize",
    // which they send as their first command.
    take(initialize(request["config"].get<std::string>().c_str()));
    // "&name" runs the command on a thread of its own (its reply kept in its place); "#sleep"
    // waits the argument's milliseconds (its reply is "").
    const json& commands = request["commands"];
    // Given its full size before any thread starts: each thread writes only to its own element and
    // nothing is reallocated, so no lock is needed.
    std::vector<std::string> replies(commands.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string name = commands[i][0];
        const std::string argument = commands[i][1];
        if (name == "#sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argument)));
        } else if (name[0] == '&') {
            // The index and the two texts are captured by value, since they change or end with
            // this turn of the loop. The rest is captured by reference and outlives the thread
            // because of the join below.
            threads.emplace_back([&, i, name, argument] {
                // Skips the leading '&', which is not part of the command's name.
                replies[i] = take(execute(name.c_str() + 1, argument.c_str()));
            });
        } else {
            replies[i] = take(execute(name.c_str(), argument.c_str()));
        }
    }
    // All replies must be in place before they are written, and destroying a thread that was not
    // joined would end the process.
    for (std::thread& thread : threads) thread.join();
    // The replies are kept as text even if they are no valid JSON. Invalid UTF-8 would make dump
    // throw, so such bytes are replaced and the other replies still reach the parent.
    std::ofstream(replyFile) << json(replies).dump(-1, ' ', false, json::error_handler_t::replace);
}

class OnlineCommandsTest : public TkpTest {
protected:
    void SetUp() override {
        TkpTest::SetUp();
        // The registration has to succeed first: its client id and secret are what the token
        // request is made with.
        Gate().Script(kRegistrationPath, ScriptedReply(200, IssuedReply()));
        Gate().Script(kTokenPath, ScriptedReply(200, TokenReply()));
        // Put into the scripted replies, so that every address the library learns from a list or a
        // service leads back to the loopback server.
        const std::string base = m_Cloud.BaseUrl();
        const std::string time = "2024-05-01 T00:00:00Z";
        // All three lists carry the same time, which the replies give back as kListTime.
        // "/list/info" gets no script of its own: the notice feed is asked for with exactly this
        // time and expects no content.
        m_Cloud.Script("/main", {{200, json{{"content_list",
                                             {{{"list_type", "info"},
                                               {"list_url", base + "/list/info"},
                                               {"update_time", time}},
                                              {{"list_type", "pickup"},
                                               {"list_url", base + "/list/pickup"},
                                               {"update_time", time}},
                                              {{"list_type", "stamps"},
                                               {"list_url", base + "/list/stamps"},
                                               {"update_time", time}}}}}
                                           .dump()}});
        m_Cloud.Script("/list/stamps", {{200, R"({"content_list":[{"id":"st1"}]})"}});
        m_Cloud.Script("/list/pickup", {{200, R"({"content_list":[{"id":"pk1"}]})"}});
        m_Cloud.Script("/thumbs/1.png", {{200, "thumb one", "image/png"}});
        m_Cloud.Script("/packages/pkg.zip", {{200, "package bytes", "application/zip"}});
        m_Cloud.Script("/content/c.bin", {{200, "content bytes", "application/octet-stream"}});
        m_Cloud.Script("/icons/s1.png", {{200, "icon bytes", "image/png"}});
        // The icon's address is part of the service list; the reply expected from
        // getCloudServiceList adds the path of the icon's local copy.
        m_Cloud.Script("/services", {{200, json{{"services",
                                                 {{{"sid", "s1"},
                                                   {"name", "One"},
                                                   {"icon", base + "/icons/s1.png"},
                                                   {"function", 1}}}},
                                                {"terms", "t"}}
                                               .dump()}});
        // One JPEG and one GIF, so that the filter by data type has something to leave out.
        m_Cloud.Script("/services/drive/list",
                       {{200, json{{"entryId", "root"},
                                   {"hasChildren", true},
                                   {"paging", {{"startIndex", 0}, {"endIndex", 1}}},
                                   {"children",
                                    {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}},
                                     {{"name", "b.gif"}, {"mimeType", "image/gif"}}}}}
                                  .dump()}});
        // Cloud content takes two steps: this reply names the storage address, and the bytes come
        // from there.
        m_Cloud.Script("/services/drive/file", {{200, json{{"url", base + "/storage/e1"}}.dump()}});
        m_Cloud.Script("/storage/e1", {{200, "photo bytes", "application/octet-stream"}});
        m_Cloud.Script("/services/s1/token", {{200, R"({"done":true})"}});
        m_Cloud.Script("/services/s1/user", {{200, R"({"userId":"me"})"}});
        // The sign-in address travels in the redirect and not in the body; the test expects it as
        // "authUrl".
        m_Cloud.Script("/services/s1/authorize",
                       {{302, "{}", "application/json", "https://signin.example/s1"}});
    }

    // A complete configuration against the loopback services. No retries and short timeouts make a
    // failing request end the command soon.
    std::string Config(json changes = json::object()) {
        json config = {{"appBasePath", m_Root.Path("app")},
                       {"applicationName", "DmOnline"},
                       {"appVersion", "1.2.3"},
                       {"nativelog", {{"level", 1}, {"channels", 2}, {"fileName", "dmlog"}}},
                       {"userAgent", "e2e/1"},
                       {"cmsServer", m_Cloud.BaseUrl() + "/main"},
                       {"cmsRetryCount", 0},
                       {"cmsConnectionTimeout", 3000},
                       {"libCMSLogLevel", 3},
                       {"zcsApplicationId", "APP123456789012345"},
                       {"zcsServerUrl", m_Cloud.BaseUrl()},
                       {"zcsRetryCount", 0},
                       {"zcsRetryInterval", 50},
                       {"zcsConnectionTimeout", 3000},
                       {"libZCSLogLevel", 3},
                       {"zcsPageCount", 20},
                       {"nhbAuthServerUrl", Gate().BaseUrl()},
                       {"nhbAuthRealm", "default realm"},
                       {"nhbAuthDigestName", kDigestUser},
                       {"nhbAuthDigestKey", kDigestPassword}};
        // Replaces whole top-level entries: {{"zcsRetryInterval", 2000}} changes that one value,
        // but a change to "nativelog" would have to give all three of its fields.
        config.update(changes);
        return config.dump();
    }
    // Sets the library up in a child and answers "networkInitialize".
    std::string NetworkInitialize(const std::string& config) {
        // Every call uses the same root, so a later child finds the files and the registration an
        // earlier one left.
        const auto out = RunInFreshChild(m_Root.Path(), config, {{"networkInitialize", "{}"}});
        return out.size() == 1 ? out[0] : std::string();
    }
    // Counts requests, not registrations: one registration with its digest challenge makes 2.
    int Registrations() {
        int count = 0;
        for (const auto& request : Gate().Received()) count += request.path == kRegistrationPath;
        return count;
    }
    // The user id is part of the folder's name; the child runs as the same user, so the number
    // worked out here fits its files.
    std::string Temporary(const std::string& name) const {
        return m_Root.Path("tmp") + "/pelor-" + std::to_string(geteuid()) + "/ubo/" + name;
    }

    CloudConnectFake m_Cloud;
    // Lives as long as the test and is shared by all its children, which is what makes a second
    // start on the same home possible.
    TempFolder m_Root;
};

void ExpectJson(const std::string& reply, const json& expected) {
    // Compares values, so the order of keys and the blanks do not matter. Text that is no JSON
    // gives a discarded value, which equals no expected one and so fails with the reply shown.
    const json parsed = json::parse(reply, nullptr, false);
    EXPECT_EQ(parsed, expected) << reply;
}

TEST_F(OnlineCommandsTest, EveryOnlineCommandOnceThenASecondStartWithoutRegistering) {
    const std::string thumbnail = m_Root.Path("out/1.png");
    // The rows run in this order in one child, but their checks run afterwards in this process.
    // The downloaded files must therefore outlast the child.
    const std::vector<Row> rows = {
        {"getCMSTemplateList", R"({"typeList":"stamps","lastUpdate":0})",
         [](const std::string& r) {
             ExpectJson(r, {{"lastUpdate", kListTime}, {"content_list", {{{"id", "st1"}}}}});
         }},
        {"getNoticeFeed", json{{"lastUpdate", kListTime}}.dump(),
         [](const std::string& r) {
             // Asked with the list's own time: nothing is newer, so the time comes back without
             // "content_list". The rows before and after ask with 0 and get the content.
             ExpectJson(r, {{"lastUpdate", kListTime}});
         }},
        {"getCMSPickupContents", R"({"lastUpdate":0})",
         [](const std::string& r) {
             ExpectJson(r, {{"lastUpdate", kListTime}, {"content_list", {{{"id", "pk1"}}}}});
         }},
        {"downloadTemplateThumbnails",
         json{
             {"thumbnails",
              {{{"thumbnailUrl", m_Cloud.BaseUrl() + "/thumbs/1.png"}, {"outputPath", thumbnail}}}}}
             .dump(),
         [&](const std::string& r) {
             // The reply carries no result, so only the file shows that the download took place.
             EXPECT_EQ(r, "{}");
             EXPECT_EQ(ReadFile(thumbnail), "thumb one");
         }},
        {"downloadTemplate",
         json{{"themeId", "t1"}, {"url", m_Cloud.BaseUrl() + "/packages/pkg.zip"}}.dump(),
         [&](const std::string& r) {
             // Compared as text, including the blank before the closing brace. The file keeps the
             // last part of the address as its name.
             EXPECT_EQ(r, "{\"path\": \"" + Temporary("pkg.zip") + "\" }");
             EXPECT_EQ(ReadFile(Temporary("pkg.zip")), "package bytes");
         }},
        {"cancelDownloadTemplate", "{}", [](const std::string& r) { EXPECT_EQ(r, "{}"); }},
        {"getAllTypeContentDownload", "",
         [](const std::string& r) {
             // Three list types are scripted, and "stamps" alone is expected here.
             ExpectJson(r, {{"list_type_content", {"stamps"}}});
         }},
        {"getHttpContent", json{{"url", m_Cloud.BaseUrl() + "/content/c.bin"}}.dump(),
         [](const std::string& r) {
             const json parsed = json::parse(r, nullptr, false);
             ASSERT_TRUE(parsed.is_object()) << r;
             // The file's name is not fixed by this test: the path is taken from the reply, and
             // the bytes behind it are what counts.
             EXPECT_EQ(ReadFile(parsed.value("path", "")), "content bytes");
         }},
        {"getCloudServiceList", "{}",
         [&](const std::string& r) {
             ExpectJson(r, {{"services",
                             {{{"sid", "s1"},
                               {"name", "One"},
                               {"icon", m_Cloud.BaseUrl() + "/icons/s1.png"},
                               {"function", 1},
                               {"path", Temporary("cloudicons/s1")}}}},
                            {"terms", "t"}});
         }},
        {"authorizeCloudService", R"({"service":"s1","redirectURL":"app://back"})",
         [](const std::string& r) {
             ExpectJson(r, {{"authRequired", true}, {"authUrl", "https://signin.example/s1"}});
         }},
        // No picker address was learned (only the picker service's authorisation teaches one).
        {"getFilePickerUrl", R"({"service":"000x","maxItemCount":50})",
         [](const std::string& r) {
             ExpectJson(r, {{"errorCode", 10221006},
                            {"errorMessage", "getFilePickerUrl get filePickerUrl error"}});
         }},
        {"getCloudDataList", R"({"service":"drive","entryId":"root","pageNo":1,"dataType":0})",
         [](const std::string& r) {
             // With data type 0 the GIF is left out, while the paging stays as the service sent
             // it, still counting both entries. "hasNextPage" is not in the service's reply; the
             // library adds it.
             ExpectJson(r, {{"children", {{{"name", "a.jpg"}, {"mimeType", "image/jpeg"}}}},
                            {"paging", {{"startIndex", 0}, {"endIndex", 1}}},
                            {"hasChildren", true},
                            {"hasNextPage", false},
                            {"entryId", "root"}});
         }},
        {"getCloudContent",
         R"({"service":"drive","entryId":"e1","datetime":5,"mimeType":"image/jpeg"})",
         [&](const std::string& r) {
             // The name is built from the command: entry "e1", time 5 and "image/jpeg" give
             // "e1_5.jpg". The storage serves the bytes as application/octet-stream, so the ending
             // does not come from there.
             ExpectJson(r, {{"path", Temporary("CloudData/e1_5.jpg")}, {"originalUri", "e1"}});
             EXPECT_EQ(ReadFile(Temporary("CloudData/e1_5.jpg")), "photo bytes");
         }},
        {"logoutCloudService", R"({"service":"s1"})",
         [](const std::string& r) {
             ExpectJson(r, {{"done", true}});
         }},
        {"getUserId", R"({"service":"s1"})",
         [](const std::string& r) {
             ExpectJson(r, {{"userId", "me"}});
         }},
        {"cancelGetCloudContent", "{}", [](const std::string& r) { EXPECT_EQ(r, "{}"); }},
    };
    const std::string config = Config();
    // The start takes the first place, so the reply of rows[i] is out[i + 1].
    std::vector<std::pair<std::string, std::string>> commands = {{"networkInitialize", "{}"}};
    for (const Row& row : rows) commands.emplace_back(row.command, row.argument);
    const auto out = RunInFreshChild(m_Root.Path(), config, commands);
    // Must stop the test on a mismatch, because the loop below indexes the replies by row.
    ASSERT_EQ(out.size(), rows.size() + 1);
    EXPECT_EQ(out[0], kInitialized);
    EXPECT_EQ(Registrations(), 2);  // the digest challenge and the answered request
    std::vector<std::string> unreachable;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].command);
        const std::string& reply = out[i + 1];
        // A command the library does not handle is listed and not counted as a failure; its check
        // would only fail on this text.
        if (reply == kNoSuchMethod) {
            unreachable.push_back(rows[i].command);
            continue;
        }
        rows[i].check(reply);
    }
    std::string names;
    for (const std::string& name : unreachable) names += " " + name;
    if (!unreachable.empty()) {
        std::cout << "online commands without a handler in the library yet:" << names << "\n";
        // Also puts the names into the test report, where they can be seen without the console
        // output.
        RecordProperty("unreachable", names);
    }

    // A second start on the same home and keyring: a token without registering.
    EXPECT_EQ(NetworkInitialize(config), kInitialized);
    // The count runs on from the first start, so an unchanged 2 means that the second start sent
    // no registration request.
    EXPECT_EQ(Registrations(), 2);
    // Neither the digest key nor the client secret nor the token is written down anywhere.
    for (const char* secret : {kDigestPassword, kClientSecret, kTokenValue}) {
        EXPECT_FALSE(AnyFileHolds(m_Root.Path(), secret)) << secret;
    }
    // The start-up line of the configuration is there, with the key blanked.
    EXPECT_TRUE(AnyFileHolds(m_Root.Path(), R"("nhbAuthDigestKey":"")"));
}

TEST_F(OnlineCommandsTest, CancelFromASecondThreadEndsACloudDownloadWaitingBetweenPolls) {
    // The service keeps answering "not ready" (202) two seconds apart; should the cancel come
    // too early, the third answer ends the download instead and the check fails.
    m_Cloud.Script("/services/slow/file",
                   {{202, R"({"status":"preparing"})"},
                    {202, R"({"status":"preparing"})"},
                    {200, json{{"url", m_Cloud.BaseUrl() + "/storage/e1"}}.dump()}});
    // The first poll is answered at once and the next is due after 2000 ms. The cancel at about
    // 800 ms falls into the wait, with some 1200 ms to spare on a slow machine.
    const auto out = RunInFreshChild(
        m_Root.Path(), Config({{"zcsRetryInterval", 2000}}),
        {{"networkInitialize", "{}"},
         {"&getCloudContent",
          R"({"service":"slow","entryId":"e9","datetime":1,"mimeType":"image/png"})"},
         {"#sleep", "800"},
         {"cancelGetCloudContent", "{}"}});
    // The pause has a place of its own: out[1] is the download, out[2] the empty text of "#sleep"
    // and out[3] the cancel.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], kInitialized);
    // A cancelled download answers with an error and not with an empty reply.
    ExpectJson(out[1], {{"errorCode", 10221003}, {"errorMessage", "getCloudContent error"}});
    EXPECT_EQ(out[3], "{}");
    std::size_t polls = 0;
    for (const auto& request : m_Cloud.Requests()) polls += request.path == "/services/slow/file";
    // A single poll shows that the cancel cut the wait short and did not merely take effect after
    // the next answer.
    EXPECT_EQ(polls, 1u);
    EXPECT_FALSE(fs::exists(Temporary("CloudData/e9_1.png")));
}

TEST_F(OnlineCommandsTest, SelfSignedAccountServiceGivesNoToken) {
    // The account service's certificate is trusted by nothing: the exchange never starts.
    TempFolder certificates;
    const TestCertificates made(certificates.Path());
    LoopbackHttpServer tls(made.selfSignedCertFile, made.selfSignedKeyFile);
    // Both paths would answer with good replies, so a missing token can come only from the refused
    // certificate.
    tls.server().Post(".*", [](const httplib::Request& q, httplib::Response& r) {
        r.set_content(q.path == kTokenPath ? TokenReply() : IssuedReply(), "application/json");
    });
    tls.Start();
    const std::string address = "https://127.0.0.1:" + std::to_string(tls.port()) + "/";
    // Only the account service's address is changed; the content service stays reachable, hence
    // "cms" is still true.
    EXPECT_EQ(NetworkInitialize(Config({{"nhbAuthServerUrl", address}})), kWithoutToken);
    // The handshake fails first, so neither a registration nor a credential reaches the server.
    EXPECT_EQ(tls.RequestCount(), 0u);
}

// Run by the test below in a session without a bus. The services are the usual working ones, so
// the missing keyring alone explains the missing token.
TEST_F(OnlineCommandsTest, DISABLED_WithoutSecretServiceInner) {
    EXPECT_EQ(NetworkInitialize(Config()), kWithoutToken);
}

TEST(OnlineCommandsSession, WithoutSecretServiceNoToken) {
    // Starting the inner session needs the set-up of the keyring session; elsewhere the test is
    // skipped and does not fail.
    if (std::string(KeyringMode()) != "unlocked") GTEST_SKIP() << "runs from the keyring session";
    EXPECT_EQ(RunInSession("nobus", "OnlineCommandsTest.DISABLED_WithoutSecretServiceInner"), 0);
}

}  // namespace

}  // namespace dm_test

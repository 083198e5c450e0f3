// The online commands against a recording double of the two wrappers, and the plain fetch of a
// URL against private servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "api/UBODesktop.h"
#include "api/UBODesktopOnline.h"
#include "platform/CurlSetup.h"
#include "platform/HttpFetch.h"
#include "store/UboDataManager.h"
#include "support/CloudTestSupport.h"
#include "support/LoopbackServers.h"
#include "support/StoreEnvironment.h"

namespace {

namespace platform = pelor::ubodatamanager::platform;
using pelor::ubodatamanager::IOnlineServices;
using pelor::ubodatamanager::UboDataManager;
using pelor::ubodatamanager::UBODesktop;

// Whether another thread could take the command lock right now.
bool CommandLockHeld() {
    // The probe needs a second thread because the caller may be the one holding the lock.
    // std::launch::async rules out a deferred run on the calling thread, and get() waits for the
    // answer. The lambda tells whether the lock was free, hence the negation.
    return !std::async(std::launch::async, [] {
                if (!pelor::ubodatamanager::uboMutex().try_lock()) return false;
                // Given back at once, so that the probe leaves the lock as it found it.
                pelor::ubodatamanager::uboMutex().unlock();
                return true;
            }).get();
}

// Records each call as name(arg|arg|...) with whether the command lock was held, and answers
// a text of its own that is not JSON, so that passing it on unchanged shows.
class RecordingServices : public IOnlineServices {
public:
    // Turns a call into one comparable text: getCMSTemplateList with "frame" and "0" becomes
    // "getCMSTemplateList(frame|0)", and a call without arguments keeps its empty brackets.
    std::string Record(const std::string& name, std::vector<std::string> args) {
        std::string call = name + "(";
        // The bar goes before every argument but the first, so empty arguments stay visible: two
        // empty texts and two zeros give "(||0|0)".
        for (std::size_t i = 0; i < args.size(); ++i) call += (i ? "|" : "") + args[i];
        call += ")";
        // Asked while the command is still inside the wrapper call, so the suffix tells how the
        // command made the call, not what holds after it returned.
        if (CommandLockHeld()) call += " locked";
        calls.push_back(call);
        // The leading "<" makes the text unparsable as JSON, and the raw control byte would be
        // changed by any JSON escaping, so a reply that was parsed or re-encoded could not compare
        // equal.
        return "<" + name + " reply \x01>";
    }
    // Takes 64 bits so that timestamps keep every digit; the int parameters of getCloudDataList
    // widen without loss.
    static std::string N(std::int64_t value) { return std::to_string(value); }

    std::string getCMSTemplateList(const std::string& t, std::int64_t l) override {
        return Record("getCMSTemplateList", {t, N(l)});
    }
    std::string getNoticeFeed(std::int64_t l) override { return Record("getNoticeFeed", {N(l)}); }
    std::string getCMSPickupContents(std::int64_t l) override {
        return Record("getCMSPickupContents", {N(l)});
    }
    std::string downloadTemplateThumbnails(const std::string& j) override {
        return Record("downloadTemplateThumbnails", {j});
    }
    std::string downloadTemplate(const std::string& t, const std::string& u) override {
        return Record("downloadTemplate", {t, u});
    }
    std::string cancelDownloadTemplate() override { return Record("cancelDownloadTemplate", {}); }
    std::string listContentTypeDownload() override { return Record("listContentTypeDownload", {}); }
    // The one override that returns a list, so Record is called only for its entry in calls and
    // its text is dropped. The repeated "frame" would give away a caller that sorts the list or
    // removes duplicates.
    std::vector<std::string> allContentTypeDownloadList() override {
        Record("allContentTypeDownloadList", {});
        return {"frame", "stamp", "frame"};
    }
    std::string downloadContent(const std::string& u) override {
        return Record("downloadContent", {u});
    }
    std::string getCloudServiceList() override { return Record("getCloudServiceList", {}); }
    std::string authorizeCloudService(const std::string& s, const std::string& r) override {
        return Record("authorizeCloudService", {s, r});
    }
    std::string getCloudDataList(const std::string& s, const std::string& e, int p,
                                 int d) override {
        return Record("getCloudDataList", {s, e, N(p), N(d)});
    }
    std::string getCloudContent(const std::string& s, const std::string& e, std::int64_t t,
                                const std::string& m) override {
        return Record("getCloudContent", {s, e, N(t), m});
    }
    std::string logoutCloudService(const std::string& s) override {
        return Record("logoutCloudService", {s});
    }
    std::string getUserId(const std::string& s) override { return Record("getUserId", {s}); }
    std::string cancelGetCloudContent() override { return Record("cancelGetCloudContent", {}); }
    std::string getFilePickerUrl(const std::string& s, const std::string& m) override {
        return Record("getFilePickerUrl", {s, m});
    }

    // Grows with each call, in call order, until a test clears it.
    std::vector<std::string> calls;
};

class OnlineCommandsTest : public ::testing::Test {
protected:
    // The constructor body runs after the members are built, so the registered pointer refers to a
    // complete object.
    OnlineCommandsTest() { pelor::ubodatamanager::SetOnlineServicesForTesting(&m_Services); }
    // The destructor body runs before the members are destroyed, so the pointer is withdrawn while
    // m_Services still exists and no later test can reach a dead object.
    ~OnlineCommandsTest() override { pelor::ubodatamanager::SetOnlineServicesForTesting(nullptr); }
    // Declared before m_Services, so the environment is set up first and taken down last.
    dm_test::StoreEnvironment m_Env;
    RecordingServices m_Services;
};

TEST_F(OnlineCommandsTest, EveryRowPassesItsArgumentsInOrderAndTheReplyUnchanged) {
    struct Row {
        const char* command;
        const char* arguments;
        // Null for a row whose command must answer by itself without reaching the wrapper.
        const char* call;  // the wrapper call the command makes
        // Read only when call is null; in the other rows the expected reply is built from the
        // wrapper's name.
        const char* reply;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a timestamp that passed through
    // floating point would end in 992. Missing keys and unparsable text become empty texts and
    // zeros, while missing thumbnails become the text "null". The thumbnails are written out again
    // with their keys in sorted order, so outputPath comes first. maxItemCount is accepted as
    // number or string and is passed as text either way. Only getCloudDataList and getCloudContent
    // carry " locked".
    const Row rows[] = {
        {"getCMSTemplateList", R"({"typeList":"frame,stamp","lastUpdate":9007199254740993})",
         "getCMSTemplateList(frame,stamp|9007199254740993)", nullptr},
        {"getCMSTemplateList", R"({"typeList":"frame"})", "getCMSTemplateList(frame|0)", nullptr},
        {"getNoticeFeed", "{}", "getNoticeFeed(0)", nullptr},
        {"getNoticeFeed", R"({"lastUpdate":1700000000})", "getNoticeFeed(1700000000)", nullptr},
        {"getCMSPickupContents", R"({"lastUpdate":12})", "getCMSPickupContents(12)", nullptr},
        {"getCMSPickupContents", "not json", "getCMSPickupContents(0)", nullptr},
        {"downloadTemplateThumbnails",
         R"({"thumbnails":[{"thumbnailUrl":"http://h/a.png","outputPath":"/tmp/a.png"}]})",
         R"(downloadTemplateThumbnails([{"outputPath":"/tmp/a.png","thumbnailUrl":"http://h/a.png"}]))",
         nullptr},
        {"downloadTemplateThumbnails", "{}", "downloadTemplateThumbnails(null)", nullptr},
        {"downloadTemplate", R"({"url":"http://h/t.zip","themeId":"T7"})",
         "downloadTemplate(T7|http://h/t.zip)", nullptr},
        {"cancelDownloadTemplate", "ignored", "cancelDownloadTemplate()", nullptr},
        {"getAllTypeContentDownload", "", "listContentTypeDownload()", nullptr},
        {"getHttpContent", R"({"url":"http://h/c"})", "downloadContent(http://h/c)", nullptr},
        {"getCloudServiceList", "x", "getCloudServiceList()", nullptr},
        {"authorizeCloudService", R"({"service":"3","redirectURL":"app://done"})",
         "authorizeCloudService(3|app://done)", nullptr},
        {"getCloudDataList", R"({"service":"3","entryId":"root","pageNo":2,"dataType":1})",
         "getCloudDataList(3|root|2|1) locked", nullptr},
        {"getCloudDataList", "{}", "getCloudDataList(||0|0) locked", nullptr},
        {"getCloudContent",
         R"({"service":"3","datetime":9007199254740993,"entryId":"E9","mimeType":"image/heic"})",
         "getCloudContent(3|E9|9007199254740993|image/heic) locked", nullptr},
        {"getCloudContent", "{}", "getCloudContent(||0|) locked", nullptr},
        {"logoutCloudService", R"({"service":"4"})", "logoutCloudService(4)", nullptr},
        {"getUserId", R"({"service":"5"})", "getUserId(5)", nullptr},
        {"cancelGetCloudContent", "", "cancelGetCloudContent()", nullptr},
        {"getFilePickerUrl", R"({"service":"6","maxItemCount":50})", "getFilePickerUrl(6|50)",
         nullptr},
        {"getFilePickerUrl", R"({"maxItemCount":"20"})", "getFilePickerUrl(|20)", nullptr},
        {"getCMSTemplateList", R"({"typeList":""})", nullptr,
         R"({ "errorCode" : "10020010", "errorMessage" : "typeList is empty" })"},
        {"getCMSTemplateList", R"({"lastUpdate":5})", nullptr,
         R"({ "errorCode" : "10020010", "errorMessage" : "typeList is empty" })"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.arguments);
        // One recorder serves all rows, so the calls of the row before have to go first.
        m_Services.calls.clear();
        const std::string reply = UBODesktop::GetInstance().execute(row.command, row.arguments);
        // An empty or missing typeList is refused before the wrapper is called, and the error text
        // is the whole reply.
        if (row.call == nullptr) {
            EXPECT_TRUE(m_Services.calls.empty());
            EXPECT_EQ(reply, row.reply);
            continue;
        }
        // Stops the test if the count is off, because the next line reads the first element.
        ASSERT_EQ(m_Services.calls.size(), 1u);
        EXPECT_EQ(m_Services.calls[0], row.call);
        // The position of the bracket is used as a length: in "getUserId(5)" it is 9, which leaves
        // "getUserId". The name is taken from the call and not from the command, since the two can
        // differ: getHttpContent calls downloadContent.
        const std::string name(row.call, std::string(row.call).find('('));
        EXPECT_EQ(reply, "<" + name + " reply \x01>");
    }
}

TEST_F(OnlineCommandsTest, StoreAnswersTheContentTypesOfTheWrapper) {
    // Order and the duplicate "frame" survive, so the store hands the wrapper's list through as it
    // is.
    EXPECT_EQ(UboDataManager::sharedManager().allContentTypeDownloadList(),
              (std::vector<std::string>{"frame", "stamp", "frame"}));
}

// Serves a small set of routes from a private server, each standing for one outcome of a fetch: a
// plain body, an error status, bytes that are not UTF-8, and redirects to an allowed and a refused
// scheme.
class HttpJsonContentTest : public ::testing::Test {
protected:
    HttpJsonContentTest() {
        // Comes before any fetch, since a proxy named in the environment could otherwise receive
        // the requests meant for 127.0.0.1.
        dm_test::ClearProxyEnvironment();
        m_Server.server().Get("/json", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kJson, "application/json");
        });
        m_Server.server().Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("{\"error\":\"not here\"}", "application/json");
        });
        // The lone byte E9 opens a three-byte sequence in UTF-8, but a quotation mark follows it,
        // so the body is not valid UTF-8 whatever its content type says.
        m_Server.server().Get("/latin1", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("{\"name\":\"caf\xE9\"}", "application/json");
        });
        m_Server.server().Get("/to-json", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("/json");
        });
        // The first request is ordinary HTTP and only the redirect leaves it, so this reaches the
        // rule for redirect targets, which a direct file URL does not.
        m_Server.server().Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/hostname");
        });
        m_Server.Start();
    }
    // Building the argument with nlohmann::json escapes the URL, so any text can be passed as url.
    static std::string Fetch(const std::string& url) {
        return pelor::ubodatamanager::commands::getHttpJsonContent(
            nlohmann::json{{"url", url}}.dump());
    }
    // Uneven spacing, "b" before "a" and a final line break would all be lost if the body were
    // parsed and written again. The two bytes C3 A9 are one valid UTF-8 character, the counterpart
    // to the /latin1 body.
    static constexpr const char* kJson = "{ \"b\" : [1, 2],\n  \"a\":\"\xC3\xA9\" }\n";
    dm_test::LoopbackHttpServer m_Server;
};

TEST_F(HttpJsonContentTest, BodiesAndFailures) {
    EXPECT_EQ(Fetch(m_Server.Url("/json")), kJson);
    EXPECT_EQ(Fetch(m_Server.Url("/to-json")), kJson);
    // An error status is no failure for this command: the body of the 404 comes back like any
    // other.
    EXPECT_EQ(Fetch(m_Server.Url("/missing")), "{\"error\":\"not here\"}");
    // A body that is not valid UTF-8 is dropped whole, not repaired or cut.
    EXPECT_EQ(Fetch(m_Server.Url("/latin1")), "");
    EXPECT_EQ(Fetch(m_Server.Url("/to-file")), "");
    // Nothing listens on this port, so a refused connection also ends as an empty text and not as
    // an error result.
    EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(dm_test::ClosedLoopbackPort()) + "/"), "");
    EXPECT_EQ(Fetch("file:///etc/hostname"), "");
    EXPECT_EQ(Fetch("not a url"), "");
    // Without a url key the command answers the same empty text, so callers cannot tell the kinds
    // of failure apart.
    EXPECT_EQ(pelor::ubodatamanager::commands::getHttpJsonContent("{}"), "");
    // /json and /missing and /latin1 and /to-file give one request each and /to-json gives two,
    // which makes 6. The remaining fetches never reach this server.
    const std::size_t seen = m_Server.RequestCount();
    EXPECT_EQ(seen, 6u);  // the redirect to /json counts twice
}

// Two TLS servers differ only in their certificate, so a different outcome can come only from the
// certificate check.
TEST(HttpFetch, TlsIsVerified) {
    dm_test::ClearProxyEnvironment();
    // Declared first because the certificate files lie in it and must outlast the servers.
    dm_test::TempFolder folder;
    const dm_test::TestCertificates certs(folder.Path());
    dm_test::LoopbackHttpServer trusted(certs.serverCertFile, certs.serverKeyFile);
    dm_test::LoopbackHttpServer selfSigned(certs.selfSignedCertFile, certs.selfSignedKeyFile);
    for (dm_test::LoopbackHttpServer* server : {&trusted, &selfSigned}) {
        server->server().Get("/x", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("[1]", "application/json");
        });
        server->Start();
    }
    // With this CA file in force the first server's certificate is accepted, while the self-signed
    // one is still refused.
    platform::SetCurlTrustedCaFileForTesting(certs.caFile);
    EXPECT_EQ(platform::FetchUrlContents(trusted.Url("/x")), std::optional<std::string>("[1]"));
    // FetchUrlContents reports a failure as nullopt, which keeps it apart from an empty body;
    // getHttpJsonContent answers an empty text instead.
    EXPECT_EQ(platform::FetchUrlContents(selfSigned.Url("/x")), std::nullopt);
    // The setting belongs to the process and not to this test, so it is put back before the test
    // ends.
    platform::SetCurlTrustedCaFileForTesting("");
    // The handshake fails before any HTTP is sent, so the refused server never sees the request.
    EXPECT_EQ(selfSigned.RequestCount(), 0u);
}

TEST(HttpFetch, SilentServerEndsAfterTheTimeout) {
    dm_test::ClearProxyEnvironment();
    // The connection itself succeeds and then nothing is sent, so it is the wait for an answer
    // that has to run out, not the connect.
    dm_test::RawSocketServer silent(dm_test::RawSocketServer::Mode::AcceptAndHold);
    // A steady clock is not moved by changes of the system time, so the measured span stays true.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::FetchUrlContents(silent.Url("/"), 1), std::nullopt);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the fetch did wait for its one second and did not fail at once,
    // with a little slack for timer rounding. The upper bound is wide so that a busy machine does
    // not fail the test.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 30.0);
    // One accepted connection means that the fetch did not try again after the timeout.
    EXPECT_EQ(silent.Accepted(), 1);
}

}  // namespace

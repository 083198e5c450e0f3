// The HTTP transfer layer under both online clients, against loopback servers.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cloud/CloudTestMain.h"
#include "cloud/TransferClient.h"
#include "platform/HttpSession.h"

namespace {

using namespace pelor::ubodatamanager;
using cloud::ClientError;
using cloud::SessionTaskPtr;
using dm_test::Collector;
using dm_test::LoopbackHttpServer;
using nlohmann::json;

// Names the client under test, since both are expected to behave alike except for domains, keys,
// thread names and one console line.
enum class Copy { Zcs, Cms };

// What one callback delivered, and on which thread. A success fills dictionary or text, a failure
// fills error; the task is kept so that a test can read its response afterwards.
struct Outcome {
    std::optional<json> dictionary;
    std::optional<std::string> text;
    std::optional<ClientError> error;
    SessionTaskPtr task;
    std::thread::id thread;
    std::string threadName;
};

// Linux limits a thread name to 16 bytes with its terminator, so the buffer is large enough and
// the result is complete.
std::string ThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The https rule is off unless asked for, and the time-out is in seconds. The result has the base
// type; a caller that needs the exact class has to remember which copy it asked for.
std::unique_ptr<cloud::TransferClientCore> MakeClient(Copy copy, double timeout = 5,
                                                      bool httpsOnly = false) {
    if (copy == Copy::Zcs) return std::make_unique<zcs_macos::TransferClient>(timeout, httpsOnly);
    return std::make_unique<cms_macos::TransferClient>(timeout, httpsOnly);
}

// Builds a callback that records into the sink by reference, so the sink has to live until the
// last callback of the client has run.
cloud::SuccessCallback Success(Collector<Outcome>& sink) {
    return [&sink](const SessionTaskPtr& task, const cloud::SuccessValue& value) {
        Outcome outcome;
        if (const auto* d = std::get_if<json>(&value)) outcome.dictionary = *d;
        if (const auto* t = std::get_if<std::string>(&value)) outcome.text = *t;
        outcome.task = task;
        // Read inside the callback, where the current thread is the one that delivers the result.
        outcome.thread = std::this_thread::get_id();
        outcome.threadName = ThreadName();
        sink.Add(outcome);
    };
}

cloud::FailureCallback Failure(Collector<Outcome>& sink) {
    return [&sink](const SessionTaskPtr& task, const ClientError& error) {
        Outcome outcome;
        outcome.error = error;
        outcome.task = task;
        outcome.thread = std::this_thread::get_id();
        outcome.threadName = ThreadName();
        sink.Add(outcome);
    };
}

// Calls get through the exact class of the client. The casts are not checked, so the copy given
// here must be the one MakeClient was called with.
SessionTaskPtr Get(cloud::TransferClientCore& client, Copy copy, const std::string& url,
                   const json& parameters, Collector<Outcome>& sink,
                   cloud::ProgressCallback progress = nullptr) {
    if (copy == Copy::Zcs) {
        return static_cast<zcs_macos::TransferClient&>(client).get(url, parameters, progress,
                                                                   Success(sink), Failure(sink));
    }
    return static_cast<cms_macos::TransferClient&>(client).get(url, parameters, progress,
                                                               Success(sink), Failure(sink));
}

// Makes one request with a client of its own and checks what holds for every request: a task is
// returned, even when the address is refused, and exactly one callback comes.
Outcome GetOnce(Copy copy, const std::string& url, const json& parameters = json(),
                double timeout = 5) {
    auto client = MakeClient(copy, timeout);
    Collector<Outcome> sink;
    SessionTaskPtr task = Get(*client, copy, url, parameters, sink);
    EXPECT_NE(task, nullptr);
    EXPECT_TRUE(sink.Wait());
    // The first callback has already arrived. The short pause gives a wrong second one the time to
    // show up in the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sink.Count(), 1u) << url;
    return sink.Count() > 0 ? sink.First() : Outcome{};
}

class TransferTest : public ::testing::Test {
protected:
    // Each path stands for one kind of answer, and the tests pick by path. Further routes can be
    // added once the server runs, as the redirect test does.
    void SetUp() override {
        auto& s = m_Server.server();
        s.Get("/object", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"a":1,"b":"x"})", "application/json");
        });
        s.Get("/array", [](const httplib::Request&, httplib::Response& r) {
            // Valid JSON, but not an object, so the client is expected to hand it over as text.
            r.set_content("[1,2]", "application/json");
        });
        s.Get("/text", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("plain words", "text/plain");
        });
        s.Get("/badutf8", [](const httplib::Request&, httplib::Response& r) {
            // The bytes FF and FE occur in no valid UTF-8, so this body cannot become text.
            r.set_content("\xff\xfe", "text/plain");
        });
        s.Get("/empty", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
        s.Get("/404object", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content(R"({"code":7})", "application/json");
        });
        s.Get("/404text", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("not here", "text/plain");
        });
        s.Get("/500", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content(R"({"code":2401})", "application/json");
        });
        s.Get("/304", [](const httplib::Request&, httplib::Response& r) { r.status = 304; });
        auto echo = [](const httplib::Request& q, httplib::Response& r) {
            json headers = json::object();
            for (const auto& [name, value] : q.headers) headers[name] = value;
            r.set_content(json{{"method", q.method},
                               {"target", q.target},
                               {"body", q.body},
                               {"headers", headers}}
                              .dump(),
                          "application/json");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Delete("/echo", echo);
        s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            // Large enough for progress to be reported, and of a type that the server may
            // compress.
            r.set_content(std::string(300000, 'z'), "text/plain");
        });
        s.Get("/file", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("new content", "application/octet-stream");
        });
        s.Get("/forbidden", [](const httplib::Request&, httplib::Response& r) {
            r.status = 403;
            r.set_content("denied", "text/plain");
        });
        s.Get("/hold", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock<std::mutex> lock(m_HoldMutex);
            // Keeps the request open so that a test can cancel it in flight. TearDown releases the
            // wait; the limit of ten seconds applies if nobody does.
            m_HoldCond.wait_for(lock, std::chrono::seconds(10), [this] { return m_Released; });
            r.set_content("{}", "application/json");
        });
        m_Server.Start();
    }
    void TearDown() override {
        {
            // The flag is set under the lock of the waiting handlers, so that none can miss the
            // change between its check and its sleep.
            std::lock_guard<std::mutex> lock(m_HoldMutex);
            m_Released = true;
        }
        m_HoldCond.notify_all();
    }

    LoopbackHttpServer m_Server;
    std::mutex m_HoldMutex;
    std::condition_variable m_HoldCond;
    bool m_Released = false;
};

struct RuleCase {
    const char* path;
    // The kind decides which of the other fields are read; the rest are null or zero in the table.
    enum Kind { Dictionary, Text, Failure } kind;
    const char* text;       // Text: the expected text
    const char* zcsDomain;  // Failure: domain in each copy
    const char* cmsDomain;
    long code;
    const char* body;  // Failure: raw body under the response-body key
};

TEST_F(TransferTest, ResponseRuleOverBothCopies) {
    // A 404 with a JSON object counts as a success, while a 404 with text and a 500 with an object
    // are failures. The 500 is also the row where the two copies differ in more than the name: one
    // reports the URL layer's domain, the other its own.
    const RuleCase cases[] = {
        {"/object", RuleCase::Dictionary, nullptr, nullptr, nullptr, 0, nullptr},
        {"/array", RuleCase::Text, "[1,2]", nullptr, nullptr, 0, nullptr},
        {"/text", RuleCase::Text, "plain words", nullptr, nullptr, 0, nullptr},
        {"/badutf8", RuleCase::Text, "", nullptr, nullptr, 0, nullptr},
        {"/empty", RuleCase::Text, "", nullptr, nullptr, 0, nullptr},
        {"/404object", RuleCase::Dictionary, nullptr, nullptr, nullptr, 0, nullptr},
        {"/404text", RuleCase::Failure, nullptr, "LibZCSErrorDomain", "LibCMSErrorDomain", 404,
         "not here"},
        {"/500", RuleCase::Failure, nullptr, "NSURLErrorDomain", "LibCMSErrorDomain", 500,
         R"({"code":2401})"},
        {"/304", RuleCase::Failure, nullptr, "LibZCSErrorDomain", "LibCMSErrorDomain", 304, ""},
    };
    for (Copy copy : {Copy::Zcs, Copy::Cms}) {
        for (const RuleCase& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (copy == Copy::Zcs ? " zcs" : " cms"));
            // The output is captured for each request alone and fetched before the first
            // assertion. An assertion that left the function earlier would leave the capture
            // running, and the test framework allows only one at a time.
            testing::internal::CaptureStdout();
            const Outcome outcome = GetOnce(copy, m_Server.Url(c.path));
            const std::string console = testing::internal::GetCapturedStdout();
            ASSERT_NE(outcome.task, nullptr);
            // A response is there for failures too, because in each of these rows the server did
            // answer.
            ASSERT_TRUE(outcome.task->response().has_value());
            switch (c.kind) {
                case RuleCase::Dictionary:
                    ASSERT_TRUE(outcome.dictionary.has_value());
                    EXPECT_TRUE(outcome.dictionary->is_object());
                    break;
                case RuleCase::Text:
                    ASSERT_TRUE(outcome.text.has_value());
                    EXPECT_EQ(*outcome.text, c.text);
                    break;
                case RuleCase::Failure: {
                    ASSERT_TRUE(outcome.error.has_value());
                    EXPECT_EQ(outcome.error->domain, copy == Copy::Zcs ? c.zcsDomain : c.cmsDomain);
                    EXPECT_EQ(outcome.error->code, c.code);
                    const char* key = copy == Copy::Zcs ? "LibZCSResponseDataErrorKey"
                                                        : "LibCMSResponseDataErrorKey";
                    // The count comes first, since at() throws on a missing key and would hide
                    // which row failed.
                    ASSERT_EQ(outcome.error->userInfo.count(key), 1u);
                    EXPECT_EQ(outcome.error->userInfo.at(key), c.body);
                    break;
                }
            }
            const bool unexpected =
                console.find("Unexpected HTTP status code: 304\n") != std::string::npos;
            // Checked in both directions: the line has to appear for 304 and must be absent for
            // all other rows.
            EXPECT_EQ(unexpected, std::string(c.path) == "/304") << console;
            // Only the cloud-connect copy writes the "ResponseData: " line on its data path.
            EXPECT_EQ(console.find("ResponseData: GET ") != std::string::npos, copy == Copy::Zcs)
                << console;
        }
    }
}

TEST_F(TransferTest, ResponseDataLineHoldsNoQuery) {
    testing::internal::CaptureStdout();
    // One secret is in the address and the other comes in through the parameters, so both ways
    // into the query are covered.
    GetOnce(Copy::Zcs, m_Server.Url("/object?sig=SECRET"), json{{"token", "SECRET2"}});
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("ResponseData: GET 200 http://127.0.0.1:"), std::string::npos)
        << console;
    // The search text is also the beginning of "SECRET2", so this one check finds either of them.
    EXPECT_EQ(console.find("SECRET"), std::string::npos) << console;
}

TEST_F(TransferTest, CallbacksRunOffTheCallingAndDrivingThreads) {
    const Outcome outcome = GetOnce(Copy::Cms, m_Server.Url("/object"));
    // The test thread only waits; the result must come on another one. The names below show that
    // this is the delivery thread of each copy.
    EXPECT_NE(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.threadName, "libcms_delivery");
    EXPECT_EQ(GetOnce(Copy::Zcs, m_Server.Url("/object")).threadName, "libzcs_delivery");
}

TEST_F(TransferTest, GetParametersGoIntoTheQueryAfterAnExistingOne) {
    // A JSON object keeps its keys in byte order, with capitals before small letters. That fixes
    // the order OSV, n, sp in the expected addresses.
    const json parameters = {{"OSV", "M6.1.0"}, {"n", 5}, {"sp", "a b&c"}};
    Outcome plain = GetOnce(Copy::Cms, m_Server.Url("/echo"), parameters);
    ASSERT_TRUE(plain.dictionary);
    // The blank becomes %20 and the ampersand inside the value becomes %26; left as it is, it
    // would start a new parameter.
    EXPECT_EQ((*plain.dictionary)["target"], "/echo?OSV=M6.1.0&n=5&sp=a%20b%26c");
    Outcome after = GetOnce(Copy::Cms, m_Server.Url("/echo?x=1"), parameters);
    ASSERT_TRUE(after.dictionary);
    // The address already has a question mark, so the parameters are joined to it with an
    // ampersand and "x=1" stays in front.
    EXPECT_EQ((*after.dictionary)["target"], "/echo?x=1&OSV=M6.1.0&n=5&sp=a%20b%26c");
    Outcome none = GetOnce(Copy::Cms, m_Server.Url("/echo?x=1"));
    // Null parameters add nothing, not even a trailing separator.
    EXPECT_EQ((*none.dictionary)["target"], "/echo?x=1");
}

TEST_F(TransferTest, PostAndDeleteSendJsonBodies) {
    zcs_macos::TransferClient client(5);
    client.setHTTPHeader("first", "X-Test");
    // Header names do not depend on case, so this second call replaces the first value and one
    // header remains.
    client.setHTTPHeader("second", "x-test");
    ASSERT_EQ(client.headers().size(), 1u);
    Collector<Outcome> sink;
    const json parameters = {{"name", "photo"}, {"count", 3}};
    client.post(m_Server.Url("/echo"), parameters, nullptr, Success(sink), Failure(sink));
    // The first answer is awaited before the second request starts. The order of the sink's
    // values, used at the end of the test, depends on that.
    ASSERT_TRUE(sink.Wait(1));
    client.deleteWithEndpoint(m_Server.Url("/echo"), parameters, Success(sink), Failure(sink));
    // The number is the total since the sink was made, not the count of new results.
    ASSERT_TRUE(sink.Wait(2));
    for (const Outcome& outcome : sink.Values()) {
        ASSERT_TRUE(outcome.dictionary) << (outcome.error ? outcome.error->description() : "");
        const json& echo = *outcome.dictionary;
        // The body is parsed before the comparison, so the spacing and key order of the sent text
        // do not matter.
        EXPECT_EQ(json::parse(echo["body"].get<std::string>()), parameters);
        // Unlike a GET, these calls put their parameters only into the body, and the address stays
        // as it was.
        EXPECT_EQ(echo["target"], "/echo");
        EXPECT_EQ(echo["headers"]["Content-Type"], "application/json");
        EXPECT_EQ(echo["headers"]["X-Test"].is_null() ? echo["headers"]["x-test"]
                                                      : echo["headers"]["X-Test"],
                  "second");
    }
    EXPECT_EQ((*sink.Values()[0].dictionary)["method"], "POST");
    EXPECT_EQ((*sink.Values()[1].dictionary)["method"], "DELETE");
}

TEST_F(TransferTest, ProgressReachesTheTotal) {
    cms_macos::TransferClient client(5);
    Collector<Outcome> sink;
    std::mutex mutex;
    std::vector<cloud::Progress> seen;
    client.get(
        m_Server.Url("/big"), json(),
        [&](const cloud::Progress& p) {
            // Progress may be reported from another thread, so the list is locked here and again
            // where the test reads it.
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(p);
        },
        Success(sink), Failure(sink));
    ASSERT_TRUE(sink.Wait());
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(seen.empty());
    // Counted in bytes on the wire (the answer may come compressed).
    EXPECT_GT(seen.back().completedUnitCount, 0);
    // The last report must be the complete one. No fixed byte count is expected, since compression
    // changes what travels.
    EXPECT_EQ(seen.back().completedUnitCount, seen.back().totalUnitCount);
    EXPECT_DOUBLE_EQ(seen.back().fractionCompleted(), 1.0);
}

TEST_F(TransferTest, CancelAndInvalidationGiveOneCallbackEach) {
    auto client = MakeClient(Copy::Cms);
    Collector<Outcome> sink;
    SessionTaskPtr task = Get(*client, Copy::Cms, m_Server.Url("/hold"), json(), sink);
    // Gives the request time to reach the handler that holds it, so the cancel meets a running
    // transfer and not one about to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    task->cancel();
    // The second cancel must have no effect of its own; the count at the end shows a single
    // callback for this task.
    task->cancel();
    ASSERT_TRUE(sink.Wait(1));
    EXPECT_EQ(sink.First().error->domain, "NSURLErrorDomain");
    EXPECT_EQ(sink.First().error->code, -999);

    Collector<Outcome> many;
    for (int i = 0; i < 3; ++i) Get(*client, Copy::Cms, m_Server.Url("/hold"), json(), many);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ends the three held requests with one call, and each of them still has to get its own
    // callback.
    client->invalidateSessionCancelingTasks();
    ASSERT_TRUE(many.Wait(3));
    // A request after invalidation is answered too.
    Get(*client, Copy::Cms, m_Server.Url("/object"), json(), many);
    ASSERT_TRUE(many.Wait(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Three cancelled requests and the one made after the invalidation make four. The pause before
    // gives any surplus callback time to arrive.
    EXPECT_EQ(many.Count(), 4u);
    EXPECT_EQ(sink.Count(), 1u);
    for (const Outcome& outcome : many.Values()) {
        ASSERT_TRUE(outcome.error);
        // This holds for the late request as well: its path would have answered, but an
        // invalidated client reports it as cancelled.
        EXPECT_EQ(outcome.error->code, -999);
    }
}

TEST_F(TransferTest, ClientDroppedFromItsOwnCallback) {
    auto client = std::make_shared<cms_macos::TransferClient>(5);
    Collector<int> done;
    // A second owner that the callback can reach, so that the callback decides when the client
    // goes.
    std::shared_ptr<cms_macos::TransferClient> holder = client;
    client->get(
        m_Server.Url("/object"), json(), nullptr,
        [&](const SessionTaskPtr&, const cloud::SuccessValue&) {
            // The client is told to end all its tasks while it is still inside the callback of one
            // of them.
            holder->invalidateSessionCancelingTasks();
            holder.reset();  // the last owner goes inside the client's own callback
            done.Add(1);
        },
        nullptr);
    // From here on the holder is the only owner, so the client's destructor runs on the thread
    // that delivers its callbacks. A destructor that waited for that thread would wait for itself.
    client.reset();
    ASSERT_TRUE(done.Wait());
}

// A status of 0 means that no response came. A refused download has both an error and the server's
// status.
struct DownloadOutcome {
    std::optional<std::string> file;
    std::optional<ClientError> error;
    long status = 0;
};

// Waits for the single completion callback, which reports success and failure alike. The callback
// uses the task without a check, so it has to be given one in both cases.
DownloadOutcome Download(cloud::TransferClientCore& client, const cloud::URLRequest& request,
                         const std::string& destination) {
    Collector<DownloadOutcome> sink;
    client.download(request, destination, nullptr,
                    [&](const SessionTaskPtr& task, const std::optional<std::string>& file,
                        const std::optional<ClientError>& error) {
                        auto response = task->response();
                        sink.Add({file, error, response ? response->statusCode : 0});
                    });
    EXPECT_TRUE(sink.Wait());
    return sink.Count() ? sink.First() : DownloadOutcome{};
}

// A missing file gives an empty string, which the tests can tell from "old" and "new content".
// Binary mode keeps the bytes as they are.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The file system gives the names in no fixed order; sorting lets a test compare them with a
    // written list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TransferTest, DownloadLandsWholeOrNotAtAll) {
    dm_test::TempFolder folder;
    const std::string destination = folder.Path("photo.bin");
    // The stream is a temporary, so the file is written and closed before the first download
    // begins.
    std::ofstream(destination) << "old";
    for (Copy copy : {Copy::Zcs, Copy::Cms}) {
        auto client = MakeClient(copy);
        // Set on the client and not on the request. The end of the test checks that it does not
        // travel with a download.
        client->setHTTPHeader("data-only", "X-Data");
        cloud::URLRequest forbidden{m_Server.Url("/forbidden"), "GET", {}};
        const DownloadOutcome refused = Download(*client, forbidden, destination);
        EXPECT_FALSE(refused.file);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->domain, "HTTPClientErrorDomain");
        EXPECT_EQ(refused.error->code, 403);
        EXPECT_EQ(refused.status, 403);
        // The refused answer had a body, "denied", but it must neither replace the old file nor
        // stay beside it under another name.
        EXPECT_EQ(ReadFile(destination), "old");
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"photo.bin"});

        cloud::URLRequest request{m_Server.Url("/file"), "GET", {}};
        request.setValue("agent", "User-Agent");
        const DownloadOutcome done = Download(*client, request, destination);
        ASSERT_TRUE(done.file);
        EXPECT_FALSE(done.error);
        EXPECT_EQ(*done.file, destination);
        EXPECT_EQ(ReadFile(destination), "new content");
        // The keyword struct is needed because a function has the same name.
        struct stat info {};
        ASSERT_EQ(::stat(destination.c_str(), &info), 0);
        // The mask removes the file type and leaves the permissions: the new file can be read and
        // written by its owner only, whatever the mode of the file it replaced.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Puts the old content back, so that the second copy of the client starts from the same
        // state.
        std::ofstream(destination) << "old";
    }
    // Downloads carry only their request's headers.
    const auto requests = m_Server.Requests();
    ASSERT_FALSE(requests.empty());
    // The last request is the successful download of the second copy, which had the client's
    // header set and its own User-Agent.
    EXPECT_FALSE(requests.back().HasHeader("X-Data"));
    EXPECT_EQ(requests.back().Header("User-Agent"), "agent");
}

TEST_F(TransferTest, DownloadReplacesALinkInsteadOfFollowingIt) {
    dm_test::TempFolder folder;
    const std::string target = folder.Path("target.txt");
    std::ofstream(target) << "keep";
    const std::string destination = folder.Path("link.bin");
    // A client that opened the destination for writing would follow the link and overwrite the
    // target. Putting a finished file in its place replaces the link itself.
    std::filesystem::create_symlink(target, destination);
    cms_macos::TransferClient client(5);
    const DownloadOutcome done = Download(client, {m_Server.Url("/file"), "GET", {}}, destination);
    ASSERT_TRUE(done.file);
    EXPECT_EQ(ReadFile(target), "keep");
    // is_symlink looks at the entry and not at what it leads to, so this shows that a plain file
    // now has the name.
    EXPECT_FALSE(std::filesystem::is_symlink(destination));
    EXPECT_EQ(ReadFile(destination), "new content");
}

TEST_F(TransferTest, OtherSchemesFailWithoutAFile) {
    dm_test::TempFolder folder;
    // The file exists and can be read, so an error for its address comes from the scheme and not
    // from a missing file.
    std::ofstream(folder.Path("secret.txt")) << "secret";
    const std::string destination = folder.Path("out.bin");
    for (const std::string& url :
         {"file://" + folder.Path("secret.txt"), std::string("ftp://127.0.0.1/x"),
          std::string("gopher://127.0.0.1/")}) {
        SCOPED_TRACE(url);
        const Outcome data = GetOnce(Copy::Cms, url);
        ASSERT_TRUE(data.error);
        EXPECT_EQ(data.error->domain, "NSURLErrorDomain");
        EXPECT_EQ(data.error->code, -1002);
        cms_macos::TransferClient client(5);
        const DownloadOutcome download = Download(client, {url, "GET", {}}, destination);
        ASSERT_TRUE(download.error);
        EXPECT_EQ(download.error->code, -1002);
        // A refused address must not leave even an empty file. The destination is the same in each
        // round, so any leftover would show here.
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    const Outcome malformed = GetOnce(Copy::Zcs, "not an address");
    ASSERT_TRUE(malformed.error);
    // Text without a scheme is a malformed address, -1000, and is told apart from a well-formed
    // one whose scheme is not supported, -1002.
    EXPECT_EQ(malformed.error->code, -1000);
}

TEST_F(TransferTest, HttpsRuleRefusesPlainAddressesButTheLoopback) {
    zcs_macos::TransferClient client(5, true);
    Collector<Outcome> sink;
    // The address is from a range reserved for documentation, so no real host is meant. The
    // refusal has to come from the rule and needs no connection.
    client.get("http://203.0.113.9/x?sig=1", json(), nullptr, Success(sink), Failure(sink));
    ASSERT_TRUE(sink.Wait());
    ASSERT_TRUE(sink.First().error);
    EXPECT_EQ(sink.First().error->code, -1022);
    // The address in the error has lost its query, so a signature in it does not reach whoever
    // prints the error.
    EXPECT_EQ(sink.First().error->userInfo.at(cloud::kNSErrorFailingURLStringKey),
              "http://203.0.113.9/x");
    client.get(m_Server.Url("/object"), json(), nullptr, Success(sink), Failure(sink));
    ASSERT_TRUE(sink.Wait(2));
    // The second value belongs to the same client with the same rule: plain http to the loopback
    // server is still allowed.
    EXPECT_TRUE(sink.Values()[1].dictionary);
}

// The values sit around the limits of the conversion to milliseconds. 2147483 s still fits in 32
// bits, 1e7 s does not, 9.2e15 s gives 9.2e18 ms, just under the 64-bit maximum, and 1e300 fits in
// no integer. Each must still give an answer and not an instant time-out.
TEST_F(TransferTest, TimeOutsBeyondWhatLibcurlTakesStillMakeRequests) {
    // A configured time-out in milliseconds may be far larger than libcurl's longest.
    for (double seconds : {2147483.0, 1e7, 9.2e15, 1e300}) {
        SCOPED_TRACE(seconds);
        const Outcome outcome = GetOnce(Copy::Cms, m_Server.Url("/object"), json(), seconds);
        EXPECT_TRUE(outcome.dictionary) << (outcome.error ? outcome.error->description() : "");
    }
}

TEST_F(TransferTest, AuthorizationIsDroppedOnARedirectToAnotherPort) {
    LoopbackHttpServer other;
    other.server().Get("/landing", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("{}", "application/json");
    });
    // The port is known only after the start, so the address is asked for afterwards and the
    // redirect is added to the server that is already running.
    other.Start();
    const std::string target = other.Url("/landing");
    m_Server.server().Get("/moved", [target](const httplib::Request&, httplib::Response& r) {
        r.set_redirect(target);
    });
    zcs_macos::TransferClient client(5);
    client.setHTTPHeader("Bearer secret-token", "Authorization");
    Collector<Outcome> sink;
    client.get(m_Server.Url("/moved"), json(), nullptr, Success(sink), Failure(sink));
    ASSERT_TRUE(sink.Wait());
    ASSERT_TRUE(sink.First().dictionary);
    // The second server was really reached, so the missing header below is not the result of a
    // redirect that was never followed.
    ASSERT_EQ(other.RequestCount(), 1u);
    EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
    // The first server did get the header. It was dropped at the redirect and not lost before.
    EXPECT_EQ(m_Server.Requests().back().Header("Authorization"), "Bearer secret-token");
}

// Transport failures from real sockets keep the platform's codes.
TEST(TransferTransport, CodesFromRealSockets) {
    dm_test::RawSocketServer closing(dm_test::RawSocketServer::Mode::AcceptAndClose);
    dm_test::RawSocketServer silent(dm_test::RawSocketServer::Mode::AcceptAndHold);
    // Nothing listens on this port, so the system refuses the connection at once.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(dm_test::ClosedLoopbackPort()) + "/";
    // The cases fail at different stages: the peer closes without an answer, the peer accepts and
    // stays silent, or no connection is made. Each stage has its own code.
    struct Case {
        std::string url;
        long code;
    } cases[] = {{closing.Url(), -1005}, {silent.Url(), -1001}, {refused, -1004}};
    for (Copy copy : {Copy::Zcs, Copy::Cms}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            const auto started = std::chrono::steady_clock::now();
            const Outcome outcome = GetOnce(copy, c.url, json(), 1);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, "NSURLErrorDomain");
            EXPECT_EQ(outcome.error->code, c.code);
            if (c.code == -1001) {
                // The idle limit of one second, not the default.
                EXPECT_LT(std::chrono::steady_clock::now() - started,
                          std::chrono::seconds(2) + std::chrono::milliseconds(900));
            }
        }
    }
}

TEST(TransferTransport, TimeOutCountsIdleTimeNotTheWholeTransfer) {
    LoopbackHttpServer server;
    // Three seconds of answer in slices of 2 KiB, 8 KiB a second: well above the stall bound of
    // 1,024 bytes a second over the two-second time-out, so the whole may take longer.
    server.server().Get("/trickle", [](const httplib::Request&, httplib::Response& r) {
        // A type the server does not compress, so every slice leaves at once.
        r.set_chunked_content_provider(
            "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // The answer has 12 slices of 2,048 bytes, 24,576 in all. At 250 ms each they take
                // three seconds, one more than the time-out.
                if (offset >= 12 * 2048) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                const std::string slice(2048, 'x');
                sink.write(slice.data(), slice.size());
                return true;
            });
    });
    server.Start();
    const Outcome outcome = GetOnce(Copy::Cms, server.Url("/trickle"), json(), 2);
    ASSERT_TRUE(outcome.text) << (outcome.error ? outcome.error->description() : "");
    // The full length is compared, so an answer cut off after two seconds would fail even if the
    // part that came was reported as a success.
    EXPECT_EQ(*outcome.text, std::string(12 * 2048, 'x'));
}

TEST(TransferTransport, CurlResultTable) {
    using platform::URLErrorCodeForCurl;
    // Several curl results share one code: failed sending, failed receiving, an empty answer and a
    // partial one all count as a lost connection.
    const std::pair<CURLcode, long> table[] = {
        {CURLE_OPERATION_TIMEDOUT, -1001},
        {CURLE_COULDNT_RESOLVE_HOST, -1003},
        {CURLE_COULDNT_RESOLVE_PROXY, -1003},
        {CURLE_COULDNT_CONNECT, -1004},
        {CURLE_GOT_NOTHING, -1005},
        {CURLE_SEND_ERROR, -1005},
        {CURLE_RECV_ERROR, -1005},
        {CURLE_PARTIAL_FILE, -1005},
        {CURLE_URL_MALFORMAT, -1000},
        {CURLE_UNSUPPORTED_PROTOCOL, -1002},
        {CURLE_TOO_MANY_REDIRECTS, -1007},
        {CURLE_SSL_CONNECT_ERROR, -1200},
        {CURLE_PEER_FAILED_VERIFICATION, -1202},
        {CURLE_WRITE_ERROR, -3003},
        {CURLE_FILESIZE_EXCEEDED, -1103},
        {CURLE_BAD_CONTENT_ENCODING, -1},
    };
    for (const auto& [code, expected] : table)
        EXPECT_EQ(URLErrorCodeForCurl(code, 0), expected) << code;
    // The second argument is the system's error number. The same curl result gives -1004 with 0 in
    // the table and -1009 here, where the number says that the network cannot be reached.
    EXPECT_EQ(URLErrorCodeForCurl(CURLE_COULDNT_CONNECT, ENETUNREACH), -1009);
}

// Three TLS servers differ only in what they present: a certificate from the test authority, a
// self-signed one, and an old protocol version. The first shows that the client does connect when
// all is well, so the other two fail for their own reason.
TEST(TransferTls, TestCaAnswersSelfSignedAndOldTlsFail) {
    const auto& certs = dm_test::SharedCertificates();
    LoopbackHttpServer trusted(certs.serverCertFile, certs.serverKeyFile);
    LoopbackHttpServer selfSigned(certs.selfSignedCertFile, certs.selfSignedKeyFile);
    LoopbackHttpServer oldTls(certs.serverCertFile, certs.serverKeyFile, true);
    for (LoopbackHttpServer* server : {&trusted, &selfSigned, &oldTls}) {
        server->server().Get("/object", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("{\"ok\":true}", "application/json");
        });
        server->Start();
    }
    for (Copy copy : {Copy::Zcs, Copy::Cms}) {
        const Outcome good = GetOnce(copy, trusted.Url("/object"));
        ASSERT_TRUE(good.dictionary) << (good.error ? good.error->description() : "");
        const Outcome bad = GetOnce(copy, selfSigned.Url("/object"));
        ASSERT_TRUE(bad.error);
        // The code for a certificate that was not accepted, kept apart from the general TLS
        // failure -1200.
        EXPECT_EQ(bad.error->code, -1202);
        const Outcome old = GetOnce(copy, oldTls.Url("/object"));
        ASSERT_TRUE(old.error);
        EXPECT_EQ(old.error->domain, "NSURLErrorDomain");
        // A handshake without a common version may end as a TLS error or as a dropped connection,
        // so both codes are accepted.
        EXPECT_TRUE(old.error->code == -1200 || old.error->code == -1005) << old.error->code;
    }
    // The handshake fails before any HTTP is sent, so neither server may have seen a request, its
    // headers or its address.
    EXPECT_EQ(selfSigned.RequestCount(), 0u);
    EXPECT_EQ(oldTls.RequestCount(), 0u);
}

TEST(TransferCore, ResponseRuleEdges) {
    const auto& cms = cms_macos::TransferClient::kFlavor;
    // A status below 200 and one from 600 on are unexpected.
    for (long status : {100L, 199L, 301L, 600L, 999L}) {
        // The body is a JSON object, which would be a success at an accepted status. Only the
        // status can cause the failure here.
        const cloud::ResponseOutcome outcome = cloud::ApplyResponseRule(cms, status, "{}");
        EXPECT_TRUE(outcome.unexpectedStatus) << status;
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->code, status);
    }
    // 299 and, in the next check, 499 are the last values of the ranges in which a JSON object
    // counts as a success.
    EXPECT_TRUE(cloud::ApplyResponseRule(cms, 299, "{\"a\":1}").success);
    EXPECT_TRUE(cloud::ApplyResponseRule(cms, 499, "{\"a\":1}").success);
    // An array is not an object, so with a status of 400 it is a failure, while the same kind of
    // body with 200 is handed over as text.
    EXPECT_TRUE(cloud::ApplyResponseRule(cms, 400, "[1]").failure);
}

}  // namespace

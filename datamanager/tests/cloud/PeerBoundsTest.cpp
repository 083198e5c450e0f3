// The transfer layer's bounds against hostile loopback peers, through the clients' own calls:
// redirects that downgrade or change origin, answers that grow past their size bound (compressed
// or not), declared lengths beyond it, peers that trickle.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cloud/CloudTestMain.h"
#include "cloud/LibCMS.h"
#include "cloud/TransferClient.h"
#include "platform/HttpFetch.h"
#include "platform/HttpSession.h"

// POSIX leaves the declaration of this variable to the program; the memory test at the end walks
// it to build the environment of its child.
extern char** environ;

namespace {

using namespace pelor::ubodatamanager;
using cloud::ClientError;
using cloud::SessionTaskPtr;
using dm_test::Collector;
using dm_test::LoopbackHttpServer;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using MaybeError = std::optional<ClientError>;

// A 64-bit type, because the largest length built from it, 5 * 1024 * kMiB = 5,368,709,120, does
// not fit in 32 bits.
constexpr long long kMiB = 1LL << 20;

// 300 MB of zeros as gzip (about 300 KB on the wire), made once with zlib.
const std::string& GzipOfZeros() {
    // A local static is built once even when several server threads ask at the same moment: the
    // others wait for the first. The string is never deleted, so a handler still running at
    // process exit does not read freed memory.
    static const std::string* made = [] {
        auto* out = new std::string;
        z_stream z{};
        // Adding 16 to the window bits asks zlib for the gzip wrapper instead of its own, which is
        // what the "Content-Encoding: gzip" header of the "/gzip" route promises. If zlib cannot
        // start, the answer is an empty string.
        if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            return out;
        }
        std::vector<unsigned char> zeros(kMiB, 0);
        std::vector<unsigned char> buffer(256 * 1024);
        // The same 1 MiB of zeros is fed 300 times, so the unpacked data never exists as a whole.
        // Only round 299 passes Z_FINISH, which flushes what zlib still holds and writes the gzip
        // trailer.
        for (int i = 0; i < 300; ++i) {
            z.next_in = zeros.data();
            z.avail_in = static_cast<uInt>(zeros.size());
            const int flush = i == 299 ? Z_FINISH : Z_NO_FLUSH;
            // A completely filled buffer may mean that more output is waiting, so deflate runs
            // again on the same input until it leaves some room.
            do {
                z.next_out = buffer.data();
                z.avail_out = static_cast<uInt>(buffer.size());
                deflate(&z, flush);
                // Only the part that was written is kept: with 262,144 bytes of buffer and 262,000
                // still free, 144 bytes are appended. Many rounds append nothing, since zlib
                // gathers input before it writes.
                out->append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return out;
    }();
    return *made;
}

// Lists whatever lies in the folder under any name, so a partly written file with a temporary name
// is found too. The order is that of the file system; the tests here look only at how many names
// there are.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The content client, plain and TLS loopback services, and the peers' tricks as handlers.
class PeerBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client is one object for the whole process, so it is reset before each test as well
        // as after it; otherwise a set-up made by one test could reach the next.
        LibCMS::sharedInstance().resetForTesting();
        const auto& certs = dm_test::SharedCertificates();
        // The two TLS servers share a certificate and differ in the port they listen on. That
        // alone makes a redirect from one to the other a change of origin.
        m_Tls = std::make_unique<LoopbackHttpServer>(certs.serverCertFile, certs.serverKeyFile);
        m_OtherTls =
            std::make_unique<LoopbackHttpServer>(certs.serverCertFile, certs.serverKeyFile);
        // The three servers answer the same common paths. The redirects between servers are added
        // further down, each to the one server it starts from.
        for (LoopbackHttpServer* server : {&m_Plain, m_Tls.get(), m_OtherTls.get()}) {
            Serve(server->server());
        }
        m_Plain.Start();
        m_Tls->Start();
        m_OtherTls->Start();
        const std::string plain = m_Plain.Url("/main");
        const std::string tls = m_Tls->Url("/main");
        const std::string otherTls = m_OtherTls->Url("/echo");
        // The target is copied into the handler, because the handler runs long after the strings
        // of this method are gone. Without a status, set_redirect answers 302.
        auto redirect = [](std::string target) {
            return
                [target](const httplib::Request&, httplib::Response& r) { r.set_redirect(target); };
        };
        // Registered after Start: the targets name the ports.
        m_Tls->server().Get("/to-plain", redirect(plain));
        m_Tls->server().Get("/to-other-origin", redirect(otherTls));
        m_Tls->server().Get("/to-same-origin", redirect(m_Tls->Url("/echo")));
        // This chain has two hops: plain to TLS, then the TLS server's own "/to-plain" back to
        // plain. It tests that the rule looks at the hop before, not only at the first address.
        m_Plain.server().Get("/to-tls-then-plain", redirect(m_Tls->Url("/to-plain")));
        m_Plain.server().Get("/to-tls", redirect(tls));
    }
    // Handlers are released first, so that none sits out its full wait of up to twenty seconds.
    // Then the client's calls are cancelled, and only after a short pause is the client reset.
    void TearDown() override {
        {
            // The flag changes under the mutex that Hold waits with. Without the lock, the change
            // and its notification could fall between Hold's look at the flag and its sleep, and
            // the wake-up would be lost.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Cond.notify_all();
        LibCMS::sharedInstance().cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        LibCMS::sharedInstance().resetForTesting();
        // The bounds are static and outlive the test that set them. The test of the default bounds
        // relies on this line when it runs after one that lowered them to 1 MiB.
        platform::HttpSession::SetAnswerSizeBounds(0, 0);
    }

    // Waits until the test ends or the time has passed; false once released.
    bool Hold(std::chrono::milliseconds time) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate is looked at before the first sleep, so a handler that arrives after the
        // release returns at once, and a spurious wake-up does not end the wait early. wait_for
        // gives the predicate's value, hence the negation.
        return !m_Cond.wait_for(lock, time, [this] { return m_Released; });
    }

    void Serve(httplib::Server& s) {
        // An empty list is enough for the set-up to succeed, so the tests use this path whenever
        // they need a working client.
        s.Get("/main", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"content_list":[]})", "application/json");
        });
        // The request comes back as JSON, which lets a test read on the client's side what the
        // last server of a redirect chain received.
        auto echo = [](const httplib::Request& q, httplib::Response& r) {
            json headers = json::object();
            // The request may hold a name more than once; the JSON object keeps one value for it,
            // the later one.
            for (const auto& [name, value] : q.headers) headers[name] = value;
            r.set_content(json{{"method", q.method}, {"body", q.body}, {"headers", headers}}.dump(),
                          "application/json");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Delete("/echo", echo);
        for (const int status : {301, 302, 303, 307, 308}) {
            auto moved = [status](const httplib::Request&, httplib::Response& r) {
                // The target has no host, so the redirect stays on the server that was asked and
                // only the status decides what the second request looks like.
                r.set_redirect("/echo", status);
            };
            s.Post("/moved/" + std::to_string(status), moved);
            s.Delete("/moved/" + std::to_string(status), moved);
        }
        s.Get(R"(/hop/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
            // The number in the path is the count of redirects still to come. "/hop/2" leads to
            // "/hop/1" and "/hop/0", where the answer is: two redirects, three requests.
            const int left = std::stoi(q.matches[1]);
            if (left == 0) {
                r.set_content("{}", "application/json");
                return;
            }
            r.set_redirect("/hop/" + std::to_string(left - 1));
        });
        s.Get("/gzip", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "gzip");
            // The length declared here is that of the compressed body, about 300 KB. It lies under
            // the 1 MiB bound of the tests, so only counting the unpacked bytes can reveal the
            // real size.
            r.set_content(GzipOfZeros(), "application/octet-stream");
        });
        // Two MiB without a declared length, in slices.
        s.Get("/plain-chunked", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("application/octet-stream",
                                           [](size_t offset, httplib::DataSink& sink) {
                                               // The offset is the number of bytes sent so far.
                                               // After 32 slices of 64 KiB it reaches 2 MiB and the
                                               // answer ends; chunked coding means that no length
                                               // is announced at any time.
                                               if (offset >= 2 * kMiB) {
                                                   sink.done();
                                                   return true;
                                               }
                                               const std::string slice(64 * 1024, 'p');
                                               sink.write(slice.data(), slice.size());
                                               return true;
                                           });
        });
        s.Get("/half-mib", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(kMiB / 2, 'h'), "application/octet-stream");
        });
        // A declared length beyond the defaults (64 MiB in memory, 4 GiB to a file), then
        // nothing until the test ends.
        for (const auto& [path, length] :
             {std::pair<const char*, long long>{"/declares-100mib", 100 * kMiB},
              {"/declares-5gib", 5 * 1024 * kMiB}}) {
            // The capture is written as "length = length" because a structured binding cannot be
            // captured by its plain name before C++20.
            s.Get(path, [this, length = length](const httplib::Request&, httplib::Response& r) {
                // The given length goes out in the headers at once, and no body of that size is
                // ever built. The provider then only waits; its false breaks the connection off
                // without one byte of body.
                r.set_content_provider(static_cast<size_t>(length), "application/octet-stream",
                                       [this](size_t, size_t, httplib::DataSink&) {
                                           Hold(std::chrono::seconds(20));
                                           return false;
                                       });
            });
        }
        // Ten bytes a second, for up to twenty seconds.
        s.Get("/ten-bytes-a-second", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // The hold comes before each write, so the first bytes leave after one second
                    // and 200 bytes take twenty. A release ends the answer at the next look.
                    if (offset >= 200 || !Hold(std::chrono::milliseconds(1000))) {
                        sink.done();
                        return true;
                    }
                    sink.write("0123456789", 10);
                    return true;
                });
        });
        // 160 KiB a second, far above the stall bound, for up to thirty seconds.
        s.Get("/steady-trickle", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider(
                "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
                    // 300 slices of 16 KiB, one each 100 ms, make thirty seconds. Their sum of
                    // 4,915,200 bytes stays far below the default bound of 64 MiB, so size cannot
                    // be what ends this call.
                    if (offset >= 300 * 16384 || !Hold(std::chrono::milliseconds(100))) {
                        sink.done();
                        return true;
                    }
                    const std::string slice(16384, 's');
                    sink.write(slice.data(), slice.size());
                    return true;
                });
        });
    }

    // With no retries, a failure is reported after one attempt, and the tests that measure time
    // see one time-out and not a sum of several. The time-out is in milliseconds here, while the
    // transfer clients take seconds.
    static LibCMSConnectSettings Settings(std::int64_t timeoutMs = 5000) {
        LibCMSConnectSettings settings;
        settings.retryCount = 0;
        settings.retryInterval = 100;
        settings.connectionTimeout = timeoutMs;
        settings.logLevel = 0;
        return settings;
    }
    // Turns the asynchronous set-up into a blocking call; an empty result means success. The
    // callback writes into a local by reference, so the wait of 30 seconds has to be longer than
    // any call made here. If no callback came, the result is empty too, but the test has already
    // failed.
    static MaybeError Initialize(const std::string& url, std::int64_t timeoutMs = 5000) {
        Collector<MaybeError> done;
        LibCMS::sharedInstance().initialize(url, "TestAgent/1.0", "2.3.4", "UBOE_LIST", "R1", "JP",
                                            "ja", Settings(timeoutMs),
                                            [&](const MaybeError& e) { done.Add(e); });
        EXPECT_TRUE(done.Wait(1, std::chrono::seconds(30)));
        return done.Count() ? done.First() : MaybeError{};
    }
    // The tests call this after a set-up that succeeded. It takes no time-out of its own, so a
    // test that needs a short one gives it to Initialize before.
    static MaybeError Download(const std::string& url, const std::string& path) {
        Collector<MaybeError> done;
        LibCMS::sharedInstance().downloadFile(url, path, [&](const MaybeError& e) { done.Add(e); });
        EXPECT_TRUE(done.Wait(1, std::chrono::seconds(30)));
        return done.Count() ? done.First() : MaybeError{};
    }

    // The plain server needs no files and is built with the fixture; the TLS ones wait for SetUp,
    // which has the paths of the certificates.
    LoopbackHttpServer m_Plain;
    std::unique_ptr<LoopbackHttpServer> m_Tls;
    std::unique_ptr<LoopbackHttpServer> m_OtherTls;
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    // Guarded by m_Mutex. It goes to true once, in TearDown, and each test starts with a new
    // fixture and so with false.
    bool m_Released = false;
};

// A success that is not JSON, such as "/half-mib", leaves both dictionary and error empty. So an
// empty dictionary alone does not mean failure; a test has to look at the error.
struct DataOutcome {
    std::optional<json> dictionary;
    std::optional<ClientError> error;
    bool hadResponse = false;
};

// Blocks until one of the two callbacks has run. It takes the common base class, so the same
// helper serves both copies of the client.
DataOutcome Get(cloud::TransferClientCore& client, const std::string& url) {
    Collector<DataOutcome> sink;
    client.get(
        url, json(), nullptr,
        [&](const SessionTaskPtr& task, const cloud::SuccessValue& value) {
            DataOutcome outcome;
            if (const auto* d = std::get_if<json>(&value)) outcome.dictionary = *d;
            // The task is tested before it is used, so a callback without one counts as having had
            // no response.
            outcome.hadResponse = task && task->response();
            sink.Add(outcome);
        },
        [&](const SessionTaskPtr& task, const ClientError& error) {
            sink.Add({std::nullopt, error, task && task->response()});
        });
    EXPECT_TRUE(sink.Wait(1, std::chrono::seconds(30)));
    return sink.Count() ? sink.First() : DataOutcome{};
}

// One rule is checked through four callers: set-up, file download, the transfer client used
// directly, and the application's URL fetch. The plain server's own record then proves that no
// refused request was sent.
TEST_F(PeerBoundsTest, HttpsRedirectedToHttpEndsWithTheNetworkError) {
    // The content client's set-up (data client) and its download client.
    const MaybeError setUp = Initialize(m_Tls->Url("/to-plain"));
    ASSERT_TRUE(setUp);
    EXPECT_EQ(setUp->domain, "LibCMSErrorDomain");
    EXPECT_EQ(setUp->code, 1099);
    // The first set-up failed, so a good one has to follow before the download can be tried.
    ASSERT_FALSE(Initialize(m_Tls->Url("/main")));
    dm_test::TempFolder folder;
    const MaybeError download = Download(m_Tls->Url("/to-plain"), folder.Path("file.bin"));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->code, 1099);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
    // The cloud-connect copy of the transfer client: the platform's error, no status.
    zcs_macos::TransferClient client(5);
    const DataOutcome data = Get(client, m_Tls->Url("/to-plain"));
    ASSERT_TRUE(data.error);
    EXPECT_EQ(data.error->domain, "NSURLErrorDomain");
    EXPECT_EQ(data.error->code, -1022);
    // The redirect itself was an answer with a status, but it is not handed on as the response of
    // the call.
    EXPECT_FALSE(data.hadResponse);
    // Once over TLS, a later hop does not go back to plain http either.
    const DataOutcome chain = Get(client, m_Plain.Url("/to-tls-then-plain"));
    ASSERT_TRUE(chain.error);
    EXPECT_EQ(chain.error->code, -1022);
    // The URL fetch of the application layer keeps the rule too.
    EXPECT_EQ(platform::FetchUrlContents(m_Tls->Url("/to-plain"), 5), std::nullopt);
    // The plain server saw only the first request of the chain.
    const auto plainRequests = m_Plain.Requests();
    // The count is taken here because the calls below reach the plain server on purpose. The
    // "/main" requests so far went to the TLS server and do not show up in it.
    ASSERT_EQ(plainRequests.size(), 1u);
    EXPECT_EQ(plainRequests[0].path, "/to-tls-then-plain");
    // http may go on to https, and a download lands whole after its redirect.
    EXPECT_TRUE(Get(client, m_Plain.Url("/to-tls")).dictionary);
    EXPECT_FALSE(Download(m_Plain.Url("/to-tls"), folder.Path("file.bin")));
    // The text is that of "/main" at the end of the chain. The single entry below shows that no
    // temporary file stayed next to it.
    EXPECT_EQ(dm_test::ReadFile(folder.Path("file.bin")), R"({"content_list":[]})");
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
}

TEST_F(PeerBoundsTest, RedirectedRequestsFollowTheStatusRules) {
    // 303 asks for a GET, 301 and 302 turn a POST into a GET; 307 and 308 repeat the request.
    struct Case {
        int status;
        const char* method;
        const char* then;
        // True where the echo must return the parameters as sent. Where the request became a GET,
        // an empty body is expected. DELETE with 302 keeps both method and body, since 302
        // rewrites only a POST.
        bool keepsBody;
    } cases[] = {{301, "POST", "GET", false},     {302, "POST", "GET", false},
                 {303, "POST", "GET", false},     {307, "POST", "POST", true},
                 {308, "POST", "POST", true},     {303, "DELETE", "GET", false},
                 {302, "DELETE", "DELETE", true}, {307, "DELETE", "DELETE", true}};
    zcs_macos::TransferClient client(5);
    const json parameters = {{"name", "photo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        // Each row has a sink of its own, so a late answer of one row cannot be read as the result
        // of the next.
        Collector<DataOutcome> sink;
        auto success = [&](const SessionTaskPtr&, const cloud::SuccessValue& value) {
            DataOutcome outcome;
            if (const auto* d = std::get_if<json>(&value)) outcome.dictionary = *d;
            sink.Add(outcome);
        };
        auto failure = [&](const SessionTaskPtr&, const ClientError& error) {
            sink.Add({std::nullopt, error, false});
        };
        const std::string url = m_Plain.Url("/moved/" + std::to_string(c.status));
        if (std::string(c.method) == "POST") {
            client.post(url, parameters, nullptr, success, failure);
        } else {
            client.deleteWithEndpoint(url, parameters, success, failure);
        }
        ASSERT_TRUE(sink.Wait());
        ASSERT_TRUE(sink.First().dictionary);
        const json echo = *sink.First().dictionary;
        EXPECT_EQ(echo["method"], c.then);
        // The body is compared as text, {"name":"photo"}, so the repeated request must match the
        // first byte for byte.
        EXPECT_EQ(echo["body"], c.keepsBody ? parameters.dump() : "");
    }
}

TEST_F(PeerBoundsTest, AtMostFiveRedirects) {
    cms_macos::TransferClient client(5);
    EXPECT_TRUE(Get(client, m_Plain.Url("/hop/5")).dictionary);
    const DataOutcome six = Get(client, m_Plain.Url("/hop/6"));
    ASSERT_TRUE(six.error);
    EXPECT_EQ(six.error->domain, "NSURLErrorDomain");
    EXPECT_EQ(six.error->code, -1007);
    EXPECT_FALSE(six.hadResponse);
    // Six requests for each: "/hop/1" answers the sixth redirect, which is not followed.
    std::size_t hops = 0;
    // The comparison gives 0 or 1, and rfind from position 0 is a test for a prefix. The first
    // call counts "/hop/5" down to "/hop/0", the second "/hop/6" down to "/hop/1".
    for (const auto& r : m_Plain.Requests()) hops += r.path.rfind("/hop/", 0) == 0;
    EXPECT_EQ(hops, 6u + 6u);
}

TEST_F(PeerBoundsTest, ARedirectToAnotherOriginCarriesOnlyThreeOfOurHeaders) {
    zcs_macos::TransferClient client(5);
    const std::vector<std::pair<std::string, std::string>> ours = {
        {"User-Agent", "agent/1"},      {"Accept", "application/json"},
        {"Content-Type", "text/plain"}, {"Authorization", "Bearer secret-token"},
        {"Cookie", "session=secret"},   {"X-Custom", "custom-value"}};
    // The setter takes the value first and the name second.
    for (const auto& [name, value] : ours) client.setHTTPHeader(value, name);
    const DataOutcome other = Get(client, m_Tls->Url("/to-other-origin"));
    ASSERT_TRUE(other.dictionary) << (other.error ? other.error->description() : "");
    const json& seen = (*other.dictionary)["headers"];
    EXPECT_EQ(seen["User-Agent"], "agent/1");
    EXPECT_EQ(seen["Accept"], "application/json");
    EXPECT_EQ(seen["Content-Type"], "text/plain");
    for (const char* dropped : {"Authorization", "Cookie", "X-Custom"}) {
        // Asked with contains, because reading a missing key of a const json through [] is
        // undefined.
        EXPECT_FALSE(seen.contains(dropped)) << dropped;
    }
    // One request at the second server proves that the echo above came from there and not from the
    // first host.
    ASSERT_EQ(m_OtherTls->RequestCount(), 1u);
    // The first host had all of them; a redirect within the origin keeps them too.
    EXPECT_EQ(m_Tls->Requests().back().Header("X-Custom"), "custom-value");
    const DataOutcome same = Get(client, m_Tls->Url("/to-same-origin"));
    ASSERT_TRUE(same.dictionary);
    for (const auto& [name, value] : ours) {
        EXPECT_EQ((*same.dictionary)["headers"][name], value) << name;
    }
}

TEST_F(PeerBoundsTest, AnswersPastTheSizeBoundEndWithTheNetworkErrorAndLeaveNoFile) {
    // With both bounds at 1 MiB, the two-MiB answer and the unpacked zeros are too large and half
    // a MiB passes.
    platform::HttpSession::SetAnswerSizeBounds(kMiB, kMiB);
    // Made before any request: on a loaded machine, compressing 300 MB inside the handler can
    // take longer than the stall bound, and the call would end with the time-out instead.
    GzipOfZeros();
    ASSERT_FALSE(Initialize(m_Plain.Url("/main")));
    // Neither path declares a length above the bound: one declares its small compressed size, the
    // other nothing. The client can stop them only by counting what arrives.
    for (const char* path : {"/gzip", "/plain-chunked"}) {
        SCOPED_TRACE(path);
        // Held in memory: the main list.
        const MaybeError list = Initialize(m_Plain.Url(path));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->code, 1099);
        ASSERT_FALSE(Initialize(m_Plain.Url("/main")));
        // To a file: nothing stays, neither the file nor a part of it.
        dm_test::TempFolder folder;
        const MaybeError download = Download(m_Plain.Url(path), folder.Path("file.bin"));
        ASSERT_TRUE(download);
        EXPECT_EQ(download->code, 1099);
        EXPECT_TRUE(FolderEntries(folder.Path()).empty());
    }
    // Within the bound, both succeed.
    zcs_macos::TransferClient client(5);
    const DataOutcome half = Get(client, m_Plain.Url("/half-mib"));
    // The answer is text, so the dictionary stays empty and success shows only as the missing
    // error.
    EXPECT_FALSE(half.error);
    dm_test::TempFolder folder;
    EXPECT_FALSE(Download(m_Plain.Url("/half-mib"), folder.Path("file.bin")));
    EXPECT_EQ(std::filesystem::file_size(folder.Path("file.bin")), static_cast<size_t>(kMiB / 2));
}

TEST_F(PeerBoundsTest, ADeclaredLengthPastTheDefaultBoundIsRefusedBeforeTheBody) {
    // The peer sends nothing after its headers: only the declared length can end the call with
    // the network error rather than the time-out.
    ASSERT_FALSE(Initialize(m_Plain.Url("/main")));
    // 100 MiB is above the 64 MiB allowed in memory, and 5 GiB below is above the 4 GiB allowed
    // for a file. Both must give 1099; a client that waited for the body would report the
    // time-out, 1004.
    const MaybeError list = Initialize(m_Plain.Url("/declares-100mib"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->code, 1099);
    ASSERT_FALSE(Initialize(m_Plain.Url("/main")));
    dm_test::TempFolder folder;
    const MaybeError download = Download(m_Plain.Url("/declares-5gib"), folder.Path("file.bin"));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->code, 1099);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
    // 100 MiB is within the bound of a download.
    zcs_macos::TransferClient client(1);
    Collector<std::optional<ClientError>> sink;
    client.download({m_Plain.Url("/declares-100mib"), "GET", {}}, folder.Path("other.bin"), nullptr,
                    [&](const SessionTaskPtr&, const std::optional<std::string>&,
                        const std::optional<ClientError>& error) { sink.Add(error); });
    ASSERT_TRUE(sink.Wait(1, std::chrono::seconds(30)));
    ASSERT_TRUE(sink.First());
    // The same path that was refused in memory gets past the length check here and ends as a stall
    // after the one-second time-out. So the refusal above came from the bound and not from the
    // path.
    EXPECT_EQ(sink.First()->code, -1001);
}

TEST_F(PeerBoundsTest, APeerSendingTenBytesASecondEndsACallWithTheTimeOutError) {
    ASSERT_FALSE(Initialize(m_Plain.Url("/main"), 2000));
    auto started = Clock::now();
    const MaybeError list = Initialize(m_Plain.Url("/ten-bytes-a-second"), 2000);
    // The peer would go on for twenty seconds. Ending within ten shows that the client gave up,
    // although some bytes arrived each second and the line was never fully idle.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->code, 1004);

    // The client is set up again with the two-second time-out, which the download below then works
    // under.
    ASSERT_FALSE(Initialize(m_Plain.Url("/main"), 2000));
    dm_test::TempFolder folder;
    started = Clock::now();
    const MaybeError download = Download(m_Plain.Url("/ten-bytes-a-second"), folder.Path("f.bin"));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->code, 1004);
    EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST_F(PeerBoundsTest, AnAnswerHeldInMemoryEndsAfterTenTimesTheTimeOut) {
    // A steady flow above the stall bound: only the bound on the whole time ends it, at 10 s
    // for a time-out of 1 s (1999 ms cut to whole seconds).
    const auto started = Clock::now();
    const MaybeError list = Initialize(m_Plain.Url("/steady-trickle"), 1999);
    const auto took = Clock::now() - started;
    ASSERT_TRUE(list);
    EXPECT_EQ(list->code, 1004);
    // The lower limit shows that the stall bound did not end the call early. The upper one lies
    // below the thirty seconds of the flow, so it was the client that ended it and not the peer.
    EXPECT_GE(took, std::chrono::milliseconds(9500));
    EXPECT_LT(took, std::chrono::seconds(25));
}

// The growth of the process is read in a child started afresh, with the sanitizer's quarantine
// of freed memory off, so that the figure is the live memory of the call.
long long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon belongs to the prefix, so a field whose name merely begins with the same letters
    // does not match.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        // atoll skips the blanks before the number and stops at the unit: "VmRSS:    5120 kB"
        // gives 5120.
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
    }
    // No real figure is negative, so the caller can tell a missing field or an unreadable file
    // from a value.
    return -1;
}

// The prefix DISABLED_ keeps this test out of a normal run. The test below starts it alone in a
// new process, where earlier tests have not raised the memory figures.
TEST_F(PeerBoundsTest, DISABLED_GzipAnswerGrowthChild) {
    platform::HttpSession::SetAnswerSizeBounds(kMiB, kMiB);
    // Done before the first reading, so that the memory for compressing is not counted as growth
    // of the call. The set-up that follows does the same for what the client allocates on first
    // use.
    GzipOfZeros();
    ASSERT_FALSE(Initialize(m_Plain.Url("/main")));
    const long long before = StatusKiB("VmRSS");
    // The stream is a temporary and closes at the end of the statement, so the write has reached
    // the kernel before the request starts.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const MaybeError list = Initialize(m_Plain.Url("/gzip"));
    const long long peak = StatusKiB("VmHWM");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->code, 1099);
    ASSERT_GT(before, 0);
    ASSERT_GT(peak, 0);
    // The limit is 16,384 KiB, or 16 MiB. Unpacking the 300 MB into memory before checking the
    // bound would exceed it many times over.
    EXPECT_LT(peak - before, 16 * 1024) << "KiB before " << before << ", peak " << peak;
}

TEST(PeerBoundsMemory, GzipAnswerPastTheBoundKeepsTheProcessSmall) {
    std::vector<std::string> environment;
    std::string sanitizer = "quarantine_size_mb=0";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            // The name with its equals sign has 13 characters. Options already set are kept and
            // ours is put last, where it wins over an earlier one of the same name: "a=1" becomes
            // "a=1:quarantine_size_mb=0".
            sanitizer = entry.substr(13) + ":" + sanitizer;
        } else {
            environment.push_back(entry);
        }
    }
    environment.push_back("ASAN_OPTIONS=" + sanitizer);
    std::vector<char*> envp;
    // The pointers lead into the strings themselves, so the vector must not change from here until
    // the child has started. The list has to end with a null pointer.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[4096] = {};
    // readlink writes no terminator. The buffer starts as zeros and its last byte is never
    // offered, so the path is always terminated.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::vector<std::string> args = {self,
                                     "--gtest_filter=PeerBoundsTest.DISABLED_GzipAnswerGrowthChild",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so zero is success. The child runs the program
    // from its start and takes over none of this process's heap.
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The test program exits with 0 only if its tests passed. A child killed by a signal fails the
    // first half of the condition, where the exit status would mean nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

}  // namespace

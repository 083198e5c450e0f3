// The cloud-connect client beside bare libcurl, against a cpp-httplib server in the same
// process on 127.0.0.1:
//   zcs_contents_list_1000: a folder page of 1,000 children (about 250 KB of JSON) through
//     LibZCS getContentsList (run queue, data task, transfer client, decoding and completion)
//     beside curl_easy_perform on a reused handle plus nlohmann::json parsing of the same body.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "BenchHttpServer.h"
#include "BenchRatio.h"
#include "cloud/LibZCS.h"
#include "platform/CurlSetup.h"

namespace {

using namespace pelor::ubodatamanager;

struct Server : BenchHttpServer {
    std::string page;

    Server() {
        nlohmann::json children = nlohmann::json::array();
        for (int i = 0; i < 1000; ++i) {
            children.push_back(
                {{"entryId", "entry-" + std::to_string(i * 7919) + "-abcdefghijkl"},
                 {"name", "IMG_" + std::to_string(10000 + i) + ".JPG"},
                 {"mimeType", "image/jpeg"},
                 {"isFolder", false},
                 {"size", 1000000 + i * 31},
                 {"updateTime", "2024-05-0" + std::to_string(1 + i % 9) + "T10:20:30.000+09:00"},
                 {"thumbnailUrl",
                  "https://thumbs.example/t/" + std::to_string(i) + "?sig=0123456789abcdef"},
                 {"hasChildren", false}});
        }
        page = nlohmann::json{{"children", children}, {"hasNextPage", true}, {"nextToken", "n2"}}
                   .dump();
        server.Get(R"(/services/[^/]+/list)",
                   [this](const httplib::Request&, httplib::Response& r) {
                       // A type the server does not compress: its compression would dwarf both
                       // clients.
                       r.set_content(page, "application/x-zcs-page");
                   });
        Start();
    }
};

Server& TheServer() {
    static Server server;
    return server;
}

// The client set up against the loopback service without a token: the account service is a
// refused port, so the set-up ends quickly with its network error and the client runs on.
void SetUpClient(const Server& server) {
    static bool done = false;
    if (done) return;
    done = true;
    // No desktop session: the credential store fails at once instead of being looked for.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bench", 1);
    LibZCSServerConfig config;
    config.zcsServerUrl = server.Url("");
    config.nhbAuthRegistrationServerUrl = "http://127.0.0.1:1/";
    config.nhbAuthTokenServerUrl = "http://127.0.0.1:1/";
    LibZCSConnectSettings settings;
    settings.logLevel = -1;  // below errors: no console lines
    LibZCS::sharedInstance().initialize("BENCH1234567890123", "bench/1", "ja", config, settings,
                                        [](const std::optional<cloud::ClientError>&) {});
}

void BM_ours_contents_list_1000(benchmark::State& state) {
    Server& server = TheServer();
    SetUpClient(server);
    // The data client's console line per answer goes nowhere while measuring.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        std::size_t children = 0;
        LibZCS::sharedInstance().getContentsList(
            "0001", "root", 1, 1000,
            [&](const std::optional<cloud::SuccessValue>& value,
                const std::optional<cloud::ClientError>& error) {
                if (error || !value) {
                    state.SkipWithError("listing failed");
                } else {
                    children = std::get<nlohmann::json>(*value)["children"].size();
                }
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
                cond.notify_all();
            });
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return done; });
        benchmark::DoNotOptimize(children);
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
}

void BM_ref_contents_list_1000(benchmark::State& state) {
    Server& server = TheServer();
    platform::EnsureCurlGlobalInit();
    const std::string url = server.Url("/services/0001/list?entryId=root&page=1&count=1000");
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BenchAppendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
        const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        benchmark::DoNotOptimize(parsed["children"].size());
    }
    curl_easy_cleanup(easy);
}

BENCHMARK(BM_ours_contents_list_1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ref_contents_list_1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"zcs_contents_list_1000", "BM_ours_contents_list_1000", "BM_ref_contents_list_1000"}});
}

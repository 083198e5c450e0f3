// The transfer layer beside bare libcurl, against a cpp-httplib server in the same process on
// 127.0.0.1, both sides capped at 4 connections per host:
//   transfer_get_64x2k: 64 concurrent GETs of a 2 KB JSON object through TransferClient get
//     (decoding included) beside a libcurl multi loop that parses the bodies with nlohmann::json;
//   transfer_download_64m: a 64 MiB download to a file through download beside
//     curl_easy_perform writing with fwrite, made durable as a download is (flushed under a
//     partial name, renamed, its folder flushed).
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "BenchHttpServer.h"
#include "BenchRatio.h"
#include "cloud/TransferClient.h"
#include "platform/CurlSetup.h"

namespace {

using namespace pelor::ubodatamanager;

// Sets how many GETs one pass issues. A single server in this process answers both pairs of
// benchmarks from two bodies prepared in memory. The TransferClient side finishes through
// callbacks, so each pass blocks on a condition variable until they have all come in; the libcurl
// side drives its transfers on the benchmark thread.
constexpr int kRequests = 64;

// Prepares the bodies and routes, then starts listening. The handlers capture this and read the
// two strings without a lock, so the object must stay in place and the strings unchanged after
// Start.
struct Server : BenchHttpServer {
    std::string object;
    std::string large;

    Server() {
        nlohmann::json value = nlohmann::json::object();
        // Adds members until the serialised text reaches 2048 bytes, so the body ends at that size
        // or a few dozen bytes above it.
        for (int i = 0; value.dump().size() < 2048; ++i) {
            value["key" + std::to_string(i)] = "value number " + std::to_string(i * 7919);
        }
        object = value.dump();
        large.assign(64u << 20, 'd');
        // Writes the block number into the first byte of each 4096-byte block, so neighbouring
        // blocks differ. The number wraps at 256: block 257 starts with 1.
        for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>(i >> 12);
        // Eight workers exceed the four connections a client may open, so a connection does not
        // have to wait for a free worker. The server takes ownership of the returned pool.
        server.new_task_queue = [] { return new httplib::ThreadPool(8); };
        server.Get("/object", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(object, "application/json");
        });
        server.Get("/large", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(large, "application/octet-stream");
        });
        Start();
    }
};

// Starts the server on the first call. Each benchmark calls this before its loop, so the start is
// not timed.
Server& TheServer() {
    static Server server;
    return server;
}

std::string DownloadPath(const char* name) {
    return "/tmp/bench_dm_transfer_" + std::to_string(getpid()) + "_" + name;
}

void BM_ours_get_64x2k(benchmark::State& state) {
    Server& server = TheServer();
    cms_macos::TransferClient client(30);
    const std::string url = server.Url("/object");
    for (auto _ : state) {
        // These four belong to one pass and the callbacks hold references to them, so the pass may
        // not end before the last callback has run.
        std::mutex mutex;
        std::condition_variable cond;
        int done = 0;
        std::size_t members = 0;
        for (int i = 0; i < kRequests; ++i) {
            client.get(
                url, nlohmann::json(), nullptr,
                [&](const cloud::SessionTaskPtr&, const cloud::SuccessValue& value) {
                    std::lock_guard<std::mutex> lock(mutex);
                    members += std::get<nlohmann::json>(value).size();
                    ++done;
                    // Notifying under the lock keeps the waiting thread from returning and
                    // destroying cond while this call is still using it.
                    cond.notify_all();
                },
                [&](const cloud::SessionTaskPtr&, const cloud::ClientError&) {
                    // A failed request counts as done too; otherwise the wait below would never
                    // end.
                    std::lock_guard<std::mutex> lock(mutex);
                    ++done;
                    cond.notify_all();
                });
        }
        // Locked only after all requests are issued, so early callbacks can finish meanwhile. The
        // predicate looks at the count first, which covers the case where all of them are already
        // done.
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return done == kRequests; });
        benchmark::DoNotOptimize(members);
    }
}

void BM_ref_get_64x2k(benchmark::State& state) {
    Server& server = TheServer();
    platform::EnsureCurlGlobalInit();
    CURLM* multi = curl_multi_init();
    // Transfers beyond the fourth wait inside the multi handle until a connection is free. The
    // handle outlives the passes, so later ones can reuse its open connections.
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
    const std::string url = server.Url("/object");
    for (auto _ : state) {
        // Created at full size because libcurl keeps the address of each element; growing the
        // vector would move the strings.
        std::vector<std::string> bodies(kRequests);
        std::vector<CURL*> handles;
        for (int i = 0; i < kRequests; ++i) {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BenchAppendBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        int running = 0;
        do {
            curl_multi_perform(multi, &running);
            // Sleeps until a socket is ready, or for one second at most, so the loop does not spin
            // while waiting for the server.
            if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        } while (running > 0);
        std::size_t members = 0;
        for (int i = 0; i < kRequests; ++i) {
            // The false argument turns exceptions off, so a malformed body yields a discarded
            // value and does not throw out of the benchmark.
            members += nlohmann::json::parse(bodies[i], nullptr, false).size();
            // An easy handle has to leave the multi handle before it is cleaned up.
            curl_multi_remove_handle(multi, handles[i]);
            curl_easy_cleanup(handles[i]);
        }
        benchmark::DoNotOptimize(members);
    }
    curl_multi_cleanup(multi);
}

void BM_ours_download_64m(benchmark::State& state) {
    Server& server = TheServer();
    cms_macos::TransferClient client(30);
    const std::string path = DownloadPath("ours");
    cloud::URLRequest request{server.Url("/large"), "GET", {}};
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        client.download(request, path, nullptr,
                        [&](const cloud::SessionTaskPtr&, const std::optional<std::string>&,
                            const std::optional<cloud::ClientError>& error) {
                            // The error is recorded before done is set, while this pass is still
                            // waiting. done is set in both cases, so a failed download cannot
                            // block the run.
                            if (error) state.SkipWithError("download failed");
                            std::lock_guard<std::mutex> lock(mutex);
                            done = true;
                            cond.notify_all();
                        });
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return done; });
    }
    ::unlink(path.c_str());
}

void BM_ref_download_64m(benchmark::State& state) {
    Server& server = TheServer();
    platform::EnsureCurlGlobalInit();
    const std::string path = DownloadPath("ref");
    const std::string partial = path + ".partial";
    const std::string url = server.Url("/large");
    // One handle serves all passes, which lets libcurl keep the connection open between downloads.
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        FILE* file = std::fopen(partial.c_str(), "wb");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // fwrite has the parameter order libcurl expects of a write callback. libcurl passes an
        // item size of 1, so the returned item count equals the bytes written.
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &std::fwrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("download failed");
        // Durable as a finished download is: flushed under its partial name, renamed into
        // place, the folder flushed.
        std::fflush(file);
        ::fsync(::fileno(file));
        std::fclose(file);
        std::rename(partial.c_str(), path.c_str());
        // The rename is a change to the folder, so the folder needs its own flush. It must be the
        // one DownloadPath puts its files in.
        const int folder = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(folder);
        ::close(folder);
    }
    curl_easy_cleanup(easy);
    ::unlink(path.c_str());
}

// The benchmark thread mostly sleeps while other threads do the transfer, so its CPU time would
// say little; wall time covers the whole exchange.
BENCHMARK(BM_ours_get_64x2k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ref_get_64x2k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ours_download_64m)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ref_download_64m)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Each entry gives a label, the measured benchmark and its reference, both by function name.
    return RunWithRatios(
        argc, argv,
        {{"transfer_get_64x2k", "BM_ours_get_64x2k", "BM_ref_get_64x2k"},
         {"transfer_download_64m", "BM_ours_download_64m", "BM_ref_download_64m"}});
}

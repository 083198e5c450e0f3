// A loopback HTTP server and a libcurl write callback for the transfer benchmarks.
#pragma once

// A cpp-httplib server on a free port of 127.0.0.1 for the transfer benchmarks, and the libcurl
// write callback that appends a body to a text.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

class BenchHttpServer {
public:
    BenchHttpServer() {
        server.set_tcp_nodelay(true);
        server.set_keep_alive_max_count(100000);
    }
    ~BenchHttpServer() {
        server.stop();
        if (m_Thread.joinable()) m_Thread.join();
    }
    // Serves the routes set up so far on its own thread.
    void Start() {
        port = server.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server server;
    int port = 0;

private:
    std::thread m_Thread;
};

inline size_t BenchAppendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Private HTTP and HTTPS servers on 127.0.0.1 for the cloud clients' tests.
#pragma once

// Private HTTP and HTTPS servers on 127.0.0.1 for the cloud clients' tests: cpp-httplib servers
// (plain, TLS with a test CA, self-signed, limited to TLS 1.1), raw sockets for what no HTTP
// server produces, and certificates made at run time with OpenSSL.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dm_test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target;  // path with its raw query
    std::string body;
    httplib::Headers headers;
    std::chrono::steady_clock::time_point at;
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

// A test CA, a server certificate for IP 127.0.0.1 signed by it, and a self-signed
// certificate for the same address, as PEM files in a folder.
struct TestCertificates {
    explicit TestCertificates(const std::string& folder);
    std::string caFile;
    std::string serverCertFile;
    std::string serverKeyFile;
    std::string selfSignedCertFile;
    std::string selfSignedKeyFile;
};

class LoopbackHttpServer {
public:
    // Plain HTTP.
    LoopbackHttpServer();
    // TLS with the given certificate and key; maxTls11 limits the server to TLS 1.1.
    LoopbackHttpServer(const std::string& certFile, const std::string& keyFile,
                       bool maxTls11 = false);
    ~LoopbackHttpServer();

    httplib::Server& server() { return *m_Server; }
    // Binds to a free port of 127.0.0.1 and waits (with a deadline) until it serves.
    void Start();
    int port() const { return m_Port; }
    std::string Url(const std::string& path = "/") const;

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;

private:
    void Configure();
    std::unique_ptr<httplib::Server> m_Server;
    bool m_Tls = false;
    int m_Port = 0;
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::vector<RecordedRequest> m_Requests;
};

// A listening socket that accepts and then closes (the peer sees a lost connection) or accepts
// and never answers (the peer times out).
class RawSocketServer {
public:
    enum class Mode { AcceptAndClose, AcceptAndHold };
    explicit RawSocketServer(Mode mode);
    ~RawSocketServer();
    int port() const { return m_Port; }
    std::string Url(const std::string& path = "/") const;
    int Accepted() const { return m_Accepted.load(); }
    std::vector<std::chrono::steady_clock::time_point> AcceptTimes() const;

private:
    void Run();
    Mode m_Mode;
    int m_Listen = -1;
    int m_Wake[2] = {-1, -1};
    int m_Port = 0;
    std::atomic<int> m_Accepted{0};
    mutable std::mutex m_Mutex;
    std::vector<std::chrono::steady_clock::time_point> m_Times;
    std::vector<int> m_Held;
    std::thread m_Thread;
};

// A port of 127.0.0.1 that was bound and closed again: connecting is refused.
int ClosedLoopbackPort();

}  // namespace dm_test

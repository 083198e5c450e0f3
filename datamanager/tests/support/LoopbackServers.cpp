// Private HTTP and HTTPS servers on 127.0.0.1 for the cloud clients' tests.
#include "support/LoopbackServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace dm_test {

namespace {

using Clock = std::chrono::steady_clock;

// Returns a new key on each call, which the caller must release with EVP_PKEY_free.
EVP_PKEY* MakeKey() {
    return EVP_EC_gen("P-256");
}

// Builds the extension from OpenSSL's text syntax and appends it to cert. The context carries both
// certificates because some values are derived from them: "hash" is computed from the subject's
// public key, so that key must already be set. A value that cannot be parsed fails the running
// test and leaves cert without the extension.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        ADD_FAILURE() << "extension " << value;
        return;
    }
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so the extension built here is still ours to free.
    X509_EXTENSION_free(ext);
}

// Creates a certificate for key that the caller must free. With a null issuer and issuerKey it is
// self-signed: its own name becomes the issuer name and its own key signs it. Otherwise both must
// be given and belong together, or the signature will not verify against the issuer.
X509* MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca,
               long serial) {
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago until 24 hours from now, which leaves room for small clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : cert;
    if (ca) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        // Clients connect by address, and an address is matched against an IP entry here rather
        // than a DNS name.
        AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would invalidate it.
    X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

// Writes whichever of cert and key is not null, the key unencrypted so that a server can load it
// without a passphrase. If the file cannot be opened, the assertion fails the test but returns
// only from this function, so the caller carries on.
void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    if (cert != nullptr) PEM_write_X509(file, cert);
    if (key != nullptr) PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back into
// port. The socket is not listening yet, and the caller owns it. On failure the result is -1 and
// port keeps its old value.
int BoundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "bind";
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// A missing header and an empty one both give an empty string; HasHeader tells them apart.
std::string RecordedRequest::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
}

bool RecordedRequest::HasHeader(const std::string& name) const {
    return headers.find(name) != headers.end();
}

// Makes two server identities for the same address: one signed by the test CA and one signed by
// itself. A client that trusts only caFile can verify the first but not the second. The folder
// must already exist. The CA's private key is never written out, so no further certificates can be
// issued after this constructor.
TestCertificates::TestCertificates(const std::string& folder) {
    EVP_PKEY* caKey = MakeKey();
    X509* ca = MakeCert(caKey, "Loopback Test CA", nullptr, nullptr, true, 1);
    EVP_PKEY* serverKey = MakeKey();
    X509* server = MakeCert(serverKey, "127.0.0.1", ca, caKey, false, 2);
    EVP_PKEY* selfKey = MakeKey();
    X509* self = MakeCert(selfKey, "127.0.0.1", nullptr, nullptr, false, 3);
    caFile = folder + "/ca.pem";
    serverCertFile = folder + "/server.pem";
    serverKeyFile = folder + "/server.key";
    selfSignedCertFile = folder + "/self.pem";
    selfSignedKeyFile = folder + "/self.key";
    WritePem(caFile, ca, nullptr);
    WritePem(serverCertFile, server, nullptr);
    WritePem(serverKeyFile, nullptr, serverKey);
    WritePem(selfSignedCertFile, self, nullptr);
    WritePem(selfSignedKeyFile, nullptr, selfKey);
    X509_free(ca);
    X509_free(server);
    X509_free(self);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(selfKey);
}

LoopbackHttpServer::LoopbackHttpServer() : m_Server(std::make_unique<httplib::Server>()) {
    Configure();
}

// Serves HTTPS with the given PEM files; maxTls11 limits it to TLS 1.0 and 1.1, so a client that
// insists on 1.2 or later fails the handshake.
LoopbackHttpServer::LoopbackHttpServer(const std::string& certFile, const std::string& keyFile,
                                       bool maxTls11)
    : m_Tls(true) {
    if (!maxTls11) {
        m_Server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    } else {
        m_Server = std::make_unique<httplib::SSLServer>([certFile, keyFile](SSL_CTX& ctx) {
            // OpenSSL's higher security levels refuse these old protocol versions, so the level is
            // lowered before the range is set.
            SSL_CTX_set_security_level(&ctx, 0);
            SSL_CTX_set_min_proto_version(&ctx, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(&ctx, TLS1_1_VERSION);
            // The certificate is loaded first, so that loading the key also checks that the two
            // match.
            return SSL_CTX_use_certificate_file(&ctx, certFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                   SSL_CTX_use_PrivateKey_file(&ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
        });
    }
    Configure();
}

void LoopbackHttpServer::Configure() {
    m_Server->set_tcp_nodelay(true);
    m_Server->set_keep_alive_max_count(1000);
    // A kept-alive connection occupies a worker for as long as it is open, so 16 connections can
    // be served at once and further ones wait.
    m_Server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Runs ahead of routing, so requests that match no route are recorded too, and a request is
    // already listed when its client gets the answer. Returning Unhandled passes it on to the
    // registered handlers. Workers run in parallel, hence the lock around the push.
    m_Server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        RecordedRequest recorded;
        recorded.method = request.method;
        recorded.path = request.path;
        recorded.target = request.target;
        recorded.body = request.body;
        recorded.headers = request.headers;
        recorded.at = Clock::now();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Requests.push_back(std::move(recorded));
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

// Routes should be registered before this call, since requests can arrive as soon as it listens.
// The port is known once binding succeeds, before the thread starts.
void LoopbackHttpServer::Start() {
    m_Port = m_Server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_Port, 0);
    m_Thread = std::thread([this] { m_Server->listen_after_bind(); });
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Waits in 2 ms steps, for at most 10 seconds, until the accept loop runs; stop() has an
    // effect only on a running server, so the destructor relies on this.
    while (!m_Server->is_running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(m_Server->is_running());
}

LoopbackHttpServer::~LoopbackHttpServer() {
    m_Server->stop();
    // Not joinable when Start was never called or its bind failed. Otherwise the join keeps the
    // members alive until the listening thread has ended.
    if (m_Thread.joinable()) m_Thread.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

std::size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns; the backlog holds it until Run accepts. The thread starts last because it uses both the
// socket and the pipe.
RawSocketServer::RawSocketServer(Mode mode) : m_Mode(mode) {
    m_Listen = BoundLoopbackSocket(m_Port);
    ::listen(m_Listen, 16);
    if (::pipe2(m_Wake, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    m_Thread = std::thread([this] { Run(); });
}

RawSocketServer::~RawSocketServer() {
    const char byte = 1;
    // The byte makes the pipe readable, which ends the endless poll in Run. Descriptors are closed
    // only after the join, so the thread never polls a closed or reused one, and m_Held needs no
    // lock by then.
    if (::write(m_Wake[1], &byte, 1) != 1) ADD_FAILURE() << "wake";
    m_Thread.join();
    for (int fd : m_Held) ::close(fd);
    ::close(m_Listen);
    ::close(m_Wake[0]);
    ::close(m_Wake[1]);
}

void RawSocketServer::Run() {
    for (;;) {
        pollfd fds[2] = {{m_Listen, POLLIN, 0}, {m_Wake[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply tried again.
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listening socket, so shutdown wins over clients still waiting to be
        // accepted.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int client = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Times.push_back(Clock::now());
        }
        ++m_Accepted;
        if (m_Mode == Mode::AcceptAndHold) {
            // The client stays connected but gets no answer until the destructor closes the
            // socket, which lets a test run into its timeout.
            m_Held.push_back(client);
            continue;
        }
        // Read what the client sent (briefly), then close without an answer.
        pollfd in{client, POLLIN, 0};
        // Waits at most 200 ms and reads once, up to 4096 bytes. Taking the request off the socket
        // matters because closing with unread data resets the connection instead of ending it
        // normally. Other clients wait in the backlog meanwhile.
        if (::poll(&in, 1, 200) > 0) {
            char buffer[4096];
            [[maybe_unused]] const ssize_t n = ::read(client, buffer, sizeof buffer);
        }
        ::close(client);
    }
}

std::string RawSocketServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<std::chrono::steady_clock::time_point> RawSocketServer::AcceptTimes() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Times;
}

// Gives a port where a connection attempt is refused, by letting the kernel pick a free one and
// releasing it at once. Nothing reserves it afterwards, so use it promptly. The result is 0 if
// binding failed.
int ClosedLoopbackPort() {
    int port = 0;
    const int fd = BoundLoopbackSocket(port);
    ::close(fd);
    return port;
}

}  // namespace dm_test

// A loopback account service for the token provider's tests, with digest challenges.
#pragma once

// A loopback account service for the token provider's tests: every POST must carry an answer to
// its SHA-512 digest challenge, checked here with the RFC 7616 computation, before one of the
// scripted replies is played. The digest code under test is not used.
#include <openssl/evp.h>

#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "support/LoopbackServers.h"

namespace dm_test {

inline std::string Sha512Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The name="value" and name=value entries of a Digest Authorization value.
inline std::map<std::string, std::string> DigestEntries(const std::string& header) {
    std::map<std::string, std::string> entries;
    static const std::regex entry(R"re(([A-Za-z]+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]*)))re");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), entry);
         it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        entries[m[1].str()] = m[2].matched ? m[2].str() : m[3].str();
    }
    return entries;
}

struct ScriptedReply {
    ScriptedReply() = default;
    ScriptedReply(int status_, std::string body_,
                  std::string contentType_ = "application/json;charset=UTF-8",
                  std::vector<std::size_t> chunks_ = {})
        : status(status_),
          body(std::move(body_)),
          contentType(std::move(contentType_)),
          chunks(std::move(chunks_)) {}
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    // Sent in pieces of these sizes through a chunked reply when not empty.
    std::vector<std::size_t> chunks;
};

class AccountServiceGate {
public:
    // password: the bytes the digest is computed over (its ISO Latin-1 form).
    AccountServiceGate(std::string user, std::string password)
        : m_User(std::move(user)), m_Password(std::move(password)) {
        m_Server.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Handle(req, res);
        });
        m_Server.Start();
    }

    std::string BaseUrl() const { return m_Server.Url("/"); }
    LoopbackHttpServer& server() { return m_Server; }

    // The replies to the answered requests on path, in order; the last one repeats.
    void Script(const std::string& path, std::vector<ScriptedReply> replies) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Replies[path] = std::deque<ScriptedReply>(replies.begin(), replies.end());
    }
    void Script(const std::string& path, ScriptedReply reply) { Script(path, std::vector{reply}); }
    // Challenges carry no Www-Authenticate header.
    void OmitChallenge() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_OmitChallenge = true;
    }
    // The Www-Authenticate value of every challenge, in place of the standard one.
    void SetChallenge(std::string value) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ChallengeOverride = std::move(value);
    }
    // The next correct answer is refused with a fresh nonce and stale=true.
    void RefuseNextAnswerAsStale() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StaleNext = true;
    }
    // Every request with its body, in order.
    std::vector<RecordedRequest> Received() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }
    int AcceptedAnswers() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Accepted;
    }
    std::vector<std::string> AcceptedCnonces() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Cnonces;
    }
    std::string CurrentNonce() const {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return Nonce();
    }
    static constexpr const char* kRealm = "account@loopback";

private:
    std::string Nonce() const { return "nonce-" + std::to_string(m_NonceSerial); }

    std::string Challenge(bool stale) const {
        if (!m_ChallengeOverride.empty()) return m_ChallengeOverride;
        return std::string("Digest realm=\"") + kRealm +
               "\", qop=\"auth\", algorithm=SHA-512, nonce=\"" + Nonce() +
               "\", opaque=\"op,aque\"" + (stale ? ", stale=true" : "");
    }

    bool AnswerIsCorrect(const httplib::Request& req) {
        const std::string header = req.get_header_value("Authorization");
        if (header.rfind("Digest ", 0) != 0) return false;
        auto e = DigestEntries(header);
        // The server library hands header values over percent-decoded; the answer was computed
        // over the uri as sent, which is the request's target.
        if (e["uri"] != httplib::detail::decode_url(req.target, false) || e["nonce"] != Nonce() ||
            e["realm"] != kRealm || e["qop"] != "auth" || e["nc"] != "00000001" ||
            e["username"] != m_User)
            return false;
        const std::string ha1 = Sha512Hex(m_User + ":" + kRealm + ":" + m_Password);
        const std::string ha2 = Sha512Hex(req.method + ":" + req.target);
        const std::string expected =
            Sha512Hex(ha1 + ":" + e["nonce"] + ":" + e["nc"] + ":" + e["cnonce"] + ":auth:" + ha2);
        if (e["response"] != expected) return false;
        m_Cnonces.push_back(e["cnonce"]);
        return true;
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        RecordedRequest received;
        received.method = req.method;
        received.path = req.path;
        received.target = req.target;
        received.body = req.body;
        received.headers = req.headers;
        m_Received.push_back(std::move(received));
        // No connection outlives a test's server.
        res.set_header("Connection", "close");
        if (!AnswerIsCorrect(req)) {
            res.status = 401;
            if (!m_OmitChallenge) res.set_header("WWW-Authenticate", Challenge(false));
            return;
        }
        if (m_StaleNext) {
            m_StaleNext = false;
            ++m_NonceSerial;
            res.status = 401;
            res.set_header("WWW-Authenticate", Challenge(true));
            return;
        }
        ++m_Accepted;
        auto& queue = m_Replies[req.path];
        ScriptedReply reply;
        if (!queue.empty()) {
            reply = queue.front();
            if (queue.size() > 1) queue.pop_front();
        } else {
            reply.status = 500;
        }
        res.status = reply.status;
        if (reply.chunks.empty()) {
            res.set_content(reply.body, reply.contentType);
            return;
        }
        auto pieces = std::make_shared<std::vector<std::string>>();
        std::size_t at = 0;
        for (const std::size_t size : reply.chunks) {
            pieces->push_back(reply.body.substr(at, size));
            at += size;
        }
        if (at < reply.body.size()) pieces->push_back(reply.body.substr(at));
        res.set_chunked_content_provider(reply.contentType,
                                         [pieces](std::size_t, httplib::DataSink& sink) {
                                             for (const auto& piece : *pieces)
                                                 sink.write(piece.data(), piece.size());
                                             sink.done();
                                             return true;
                                         });
    }

    std::string m_User;
    std::string m_Password;
    LoopbackHttpServer m_Server;
    mutable std::mutex m_Mutex;
    std::map<std::string, std::deque<ScriptedReply>> m_Replies;
    std::string m_ChallengeOverride;
    bool m_StaleNext = false;
    bool m_OmitChallenge = false;
    int m_NonceSerial = 1;
    int m_Accepted = 0;
    std::vector<std::string> m_Cnonces;
    std::vector<RecordedRequest> m_Received;
};

}  // namespace dm_test

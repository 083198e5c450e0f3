// A loopback cloud-connect service for the cloud-connect client's tests.
#pragma once

// A loopback cloud-connect service for the cloud-connect client's tests: replies scripted per
// path and per request number (the last one repeats), every request recorded.
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackServers.h"

namespace dm_test {

struct CloudReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    // Sent as the "Location" header when not empty.
    std::string location = "";
    // The answer waits this long first.
    int delayMs = 0;
};

class CloudConnectFake {
public:
    CloudConnectFake() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            CloudReply reply;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                auto it = m_Replies.find(req.path);
                if (it == m_Replies.end() || it->second.empty()) {
                    reply = CloudReply{404, "no script", "text/plain"};
                } else {
                    reply = it->second.front();
                    if (it->second.size() > 1) it->second.pop_front();
                }
            }
            if (reply.delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            }
            res.status = reply.status;
            if (!reply.location.empty()) res.set_header("Location", reply.location);
            res.set_content(reply.body, reply.contentType);
        };
        auto& s = m_Server.server();
        s.Get(".*", handler);
        s.Post(".*", handler);
        s.Delete(".*", handler);
        s.Put(".*", handler);
        m_Server.Start();
    }
    void Script(const std::string& path, std::vector<CloudReply> replies) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Replies[path] = std::deque<CloudReply>(replies.begin(), replies.end());
    }
    // Base address without a trailing "/".
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Server.port()); }
    std::vector<RecordedRequest> Requests() const { return m_Server.Requests(); }

private:
    // The scripts outlive the server, which stops (and ends its handlers) first.
    mutable std::mutex m_Mutex;
    std::map<std::string, std::deque<CloudReply>> m_Replies;
    LoopbackHttpServer m_Server;
};

}  // namespace dm_test

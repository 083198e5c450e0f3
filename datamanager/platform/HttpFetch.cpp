// One blocking GET of an http or https address.
#include "platform/HttpFetch.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/HttpSession.h"

namespace pelor::ubodatamanager::platform {

std::optional<std::string> FetchUrlContents(const std::string& url, long timeoutSeconds) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        std::optional<std::string> body;
    };
    auto wait = std::make_shared<Wait>();
    {
        // The session's redirect, size and stall bounds hold here as for every other request.
        HttpSession::Options options;
        options.label = "url_fetch";
        options.timeoutSeconds = static_cast<double>(timeoutSeconds);
        HttpSession session(options, std::make_shared<SerialQueue>("url_fetch_delivery"));
        HttpRequest request;
        request.url = url;
        session.start(std::move(request), nullptr,
                      [wait](const std::shared_ptr<HttpTask>&, HttpResult result) {
                          std::lock_guard<std::mutex> lock(wait->mutex);
                          if (!result.error) wait->body = std::move(result.body);
                          wait->done = true;
                          wait->cond.notify_all();
                      });
        std::unique_lock<std::mutex> lock(wait->mutex);
        // Every request gets exactly one completion, and the session's bounds keep it finite.
        wait->cond.wait(lock, [&] { return wait->done; });
    }
    return wait->body;
}

}  // namespace pelor::ubodatamanager::platform

// The transfer layer's task, response, progress and error records.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "platform/CurlSetup.h"
#include "platform/HttpSession.h"

namespace pelor::ubodatamanager::cloud {

// The task of one request: cancel, resume, and the HTTP response once it has arrived.
using SessionTask = platform::HttpTask;
using SessionTaskPtr = std::shared_ptr<SessionTask>;
using HTTPURLResponse = platform::HttpResponse;

inline constexpr const char* kNSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kNSErrorFailingURLStringKey = "NSErrorFailingURLStringKey";
inline constexpr const char* kErrorDescriptionKey = "errorDescription";

// A client error record: domain, code and user information. Values are texts; the raw body of
// a failed answer is kept as its bytes under the response-body key.
struct ClientError {
    std::string domain;
    long code = 0;
    std::map<std::string, std::string> userInfo;

    // One line for logs: domain, code and the readable texts; never the raw body.
    std::string description() const;
};

// From the transfer platform's error.
ClientError ErrorFromHttpError(const platform::HttpError& error);

// A time-out, a refused connection or a lost connection: worth another attempt.
inline bool IsTransientTransportError(const std::optional<ClientError>& error) {
    if (!error || error->domain != platform::kURLErrorDomain) return false;
    return error->code == platform::kURLErrorTimedOut ||
           error->code == platform::kURLErrorCannotConnectToHost ||
           error->code == platform::kURLErrorNetworkConnectionLost;
}

// What a data request succeeds with: a dictionary (the body was a JSON object) or a text.
using SuccessValue = std::variant<nlohmann::json, std::string>;

// The value's textual description (the JSON text of a dictionary, a text as it is).
std::string DescribeValue(const SuccessValue& value);

struct Progress {
    std::int64_t completedUnitCount = 0;
    std::int64_t totalUnitCount = 0;
    double fractionCompleted() const {
        return totalUnitCount > 0 ? static_cast<double>(completedUnitCount) / totalUnitCount : 0.0;
    }
};

// A prepared request for downloads: address, method and its own headers.
struct URLRequest {
    std::string url;
    std::string method = "GET";
    platform::HeaderList headers;
    // Replaces a value already held for the field (names compare without case).
    void setValue(const std::string& value, const std::string& field);
};

using ProgressCallback = std::function<void(const Progress&)>;
// The value is handed over: a receiver may keep it without copying a large answer.
using SuccessCallback = std::function<void(const SessionTaskPtr&, SuccessValue&&)>;
using FailureCallback = std::function<void(const SessionTaskPtr&, const ClientError&)>;
// (task, value or none, error or none)
using UploadCompletion = std::function<void(
    const SessionTaskPtr&, const std::optional<SuccessValue>&, const std::optional<ClientError>&)>;
// (task, destination path or none, error or none)
using DownloadCompletion = std::function<void(
    const SessionTaskPtr&, const std::optional<std::string>&, const std::optional<ClientError>&)>;

}  // namespace pelor::ubodatamanager::cloud

// What tells the two copies of the transfer client apart.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/TransferTypes.h"
#include "platform/Dispatch.h"
#include "platform/OsVersion.h"

namespace pelor::ubodatamanager::cloud {

// What tells the two copies of the transfer client apart.
struct TransferFlavor {
    const char* rootQueueLabel;
    // The thread that runs the callbacks (never the session's driving thread).
    const char* deliveryQueueLabel;
    const char* errorDomain;
    const char* responseDataKey;
    // Domain of an error for a 500-599 answer.
    const char* serverErrorDomain;
    // Whether data answers write the "ResponseData: " console line.
    bool writesResponseDataLine;
};

// The outcome of the response rule for one data answer.
struct ResponseOutcome {
    std::optional<SuccessValue> success;
    std::optional<ClientError> failure;
    // The status was outside 200-599: the console gets "Unexpected HTTP status code: N".
    bool unexpectedStatus = false;
};

// The response rule of data requests for an HTTP answer (status, body bytes).
ResponseOutcome ApplyResponseRule(const TransferFlavor& flavor, long status,
                                  const std::string& body);

// The endpoint with the parameters form-encoded into its query (after a query it already has).
std::string EndpointWithQuery(const std::string& endpoint, const nlohmann::json& parameters);

// The shared body of both copies of TransferClient: one HTTP session whose callbacks run on
// the client's delivery queue, the header set of data requests and the system version.
class TransferClientCore {
public:
    TransferClientCore(const TransferFlavor& flavor, double timeoutSeconds, bool httpsOnly);
    virtual ~TransferClientCore();
    TransferClientCore(const TransferClientCore&) = delete;
    TransferClientCore& operator=(const TransferClientCore&) = delete;

    void setHTTPHeader(const std::string& value, const std::string& field);
    void invalidateSessionCancelingTasks();

    // GET with the parameters form-encoded into the query.
    SessionTaskPtr get(const std::string& endpoint, const nlohmann::json& parameters,
                       ProgressCallback progress, SuccessCallback success, FailureCallback failure);
    SessionTaskPtr download(const URLRequest& request, const std::string& destination,
                            ProgressCallback progress, DownloadCompletion completion);

    platform::HeaderList headers() const;
    platform::OperatingSystemVersion operatingSystemVersion() const { return m_OsVersion; }

protected:
    // Starts a request on the session with the progress callback in its platform form.
    SessionTaskPtr Start(platform::HttpRequest request, const ProgressCallback& progress,
                         platform::HttpSession::CompletionCallback completion);
    const TransferFlavor& flavor() const { return m_Flavor; }
    SessionTaskPtr dataRequest(const std::string& method, const std::string& endpoint,
                               const nlohmann::json& parameters, ProgressCallback progress,
                               SuccessCallback success, FailureCallback failure);

private:
    const TransferFlavor& m_Flavor;
    std::shared_ptr<platform::SerialQueue> m_Delivery;
    std::unique_ptr<platform::HttpSession> m_Session;
    mutable std::mutex m_Mutex;
    platform::HeaderList m_Headers;
    platform::OperatingSystemVersion m_OsVersion;
};

}  // namespace pelor::ubodatamanager::cloud

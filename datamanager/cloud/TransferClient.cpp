// The online clients' HTTP transfer client: requests, downloads, progress, cancel over libcurl.
#include "cloud/TransferClient.h"

#include <cstdio>

#include "core/util/PercentEncode.h"
#include "core/util/Utf8.h"
#include "platform/CurlSetup.h"

namespace pelor::ubodatamanager::cloud {

namespace {

// Turns get, post, delete, download and upload calls into platform HTTP requests, and their
// results into callbacks. JSON calls pass through dataRequest(), which builds the query or body,
// while file transfers fill in their own request; both end in Start(), which hands it to the one
// session of the client. ApplyResponseRule() then sorts the answers of JSON calls and uploads by
// status and body. The headers of the client are shared state under a mutex and go into JSON calls
// only. The two client classes differ mainly in the flavour they pass: labels, error domains and
// console output.
std::string ParameterText(const nlohmann::json& value) {
    // A string is taken as it is, because dump() would put it in quotes. Other values use their
    // JSON text, so 5 gives 5 and true gives true.
    if (value.is_string()) return value.get<std::string>();
    // The replace handler swaps invalid UTF-8 for the replacement character; the default handler
    // would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keeps the status as the error code and the raw body under the flavour's key, so a later stage
// can still read what the server said.
ClientError StatusError(const char* domain, const char* bodyKey, long status,
                        const std::string& body) {
    ClientError error{domain, status, {}};
    error.userInfo[bodyKey] = body;
    return error;
}

}  // namespace

// Fills exactly one of success and failure. A JSON object in a 4xx answer counts as success: 404
// with {"code":5} delivers the object, while 404 with plain text fails with code 404. Callers that
// care about the status must therefore check it themselves.
ResponseOutcome ApplyResponseRule(const TransferFlavor& flavor, long status,
                                  const std::string& body) {
    ResponseOutcome outcome;
    const bool success = status >= 200 && status <= 299;
    const bool clientError = status >= 400 && status <= 499;
    if (success || clientError) {
        // With exceptions off, a malformed or empty body gives a discarded value, for which
        // is_object() is false, so it falls through to the branches below.
        nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        if (parsed.is_object()) {
            outcome.success = std::move(parsed);
        } else if (success) {
            // Any other 2xx body is delivered as text, JSON arrays included: [1,2] arrives as
            // those five characters. A body that the UTF-8 conversion would alter becomes an empty
            // string, and the call still succeeds.
            outcome.success = util::ToValidUtf8(body) == body ? body : std::string();
        } else {
            outcome.failure = StatusError(flavor.errorDomain, flavor.responseDataKey, status, body);
        }
        return outcome;
    }
    // A 5xx answer fails even when its body is a JSON object, and it carries the server error
    // domain.
    if (status >= 500 && status <= 599) {
        outcome.failure =
            StatusError(flavor.serverErrorDomain, flavor.responseDataKey, status, body);
        return outcome;
    }
    // What remains is outside 2xx, 4xx and 5xx, such as 302. The flag lets dataRequest() print a
    // line about it.
    outcome.unexpectedStatus = true;
    outcome.failure = StatusError(flavor.errorDomain, flavor.responseDataKey, status, body);
    return outcome;
}

// Adds the parameters to whatever query is already there and keeps the fragment last: "a?x=1#top"
// with {"n":2} gives "a?x=1&n=2#top". Parameters that are empty or not an object leave the
// endpoint untouched.
std::string EndpointWithQuery(const std::string& endpoint, const nlohmann::json& parameters) {
    if (!parameters.is_object() || parameters.empty()) return endpoint;
    std::string query;
    // A JSON object is walked in key order, so the query does not depend on the order in which the
    // caller added the parameters.
    for (const auto& [key, value] : parameters.items()) {
        if (!query.empty()) query += '&';
        query += util::PercentEncode(key, util::kUnreservedMarks) + '=' +
                 util::PercentEncode(ParameterText(value), util::kUnreservedMarks);
    }
    // The fragment is cut off first, so that a '?' inside it is not taken for the start of a
    // query. Without a '#', substr() up to npos yields the whole endpoint.
    const std::size_t hash = endpoint.find('#');
    std::string base = endpoint.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : endpoint.substr(hash);
    if (base.find('?') == std::string::npos) {
        // An endpoint that already ends in '?' or '&' has its separator and gets no second one.
        base += '?';
    } else if (base.back() != '?' && base.back() != '&') {
        base += '&';
    }
    return base + query + fragment;
}

TransferClientCore::TransferClientCore(const TransferFlavor& flavor, double timeoutSeconds,
                                       bool httpsOnly)
    : m_Flavor(flavor),
      m_Delivery(std::make_shared<platform::SerialQueue>(flavor.deliveryQueueLabel)),
      m_OsVersion(platform::CurrentOsVersion()) {
    platform::HttpSession::Options options;
    options.label = flavor.rootQueueLabel;
    options.timeoutSeconds = timeoutSeconds;
    options.httpsOnly = httpsOnly;
    // Made last, because it takes the delivery queue and the finished options.
    m_Session = std::make_unique<platform::HttpSession>(options, m_Delivery);
}

TransferClientCore::~TransferClientCore() = default;

void TransferClientCore::setHTTPHeader(const std::string& value, const std::string& field) {
    // The lock spans both moves; between them the member list is emptied, and a concurrent
    // headers() call would otherwise read it in that state.
    std::lock_guard<std::mutex> lock(m_Mutex);
    URLRequest holder;
    holder.headers = std::move(m_Headers);
    holder.setValue(value, field);
    m_Headers = std::move(holder.headers);
}

// Returns a copy, so a later header change does not reach requests already built.
platform::HeaderList TransferClientCore::headers() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Headers;
}

void TransferClientCore::invalidateSessionCancelingTasks() {
    m_Session->invalidateAndCancel();
}

SessionTaskPtr TransferClientCore::Start(platform::HttpRequest request,
                                         const ProgressCallback& progress,
                                         platform::HttpSession::CompletionCallback completion) {
    platform::HttpSession::ProgressCallback onProgress;
    // A missing callback stays empty instead of being wrapped in a lambda that would then call
    // nothing.
    if (progress) {
        onProgress = [progress](const platform::HttpProgress& p) {
            progress(Progress{p.completed, p.total});
        };
    }
    return m_Session->start(std::move(request), std::move(onProgress), std::move(completion));
}

SessionTaskPtr TransferClientCore::dataRequest(const std::string& method,
                                               const std::string& endpoint,
                                               const nlohmann::json& parameters,
                                               ProgressCallback progress, SuccessCallback success,
                                               FailureCallback failure) {
    platform::HttpRequest request;
    request.method = method;
    request.headers = headers();
    // GET carries its parameters in the address; the other methods, DELETE included, send them as
    // a JSON body.
    if (method == "GET") {
        request.url = EndpointWithQuery(endpoint, parameters);
    } else {
        request.url = endpoint;
        // Null means no body and no content type, whereas an empty object is still sent as "{}".
        if (!parameters.is_null()) {
            request.body =
                parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            // The content type is set on this request's copy of the headers, so the client's own
            // list stays as it is.
            URLRequest holder;
            holder.headers = std::move(request.headers);
            holder.setValue("application/json", "Content-Type");
            request.headers = std::move(holder.headers);
        }
    }
    const TransferFlavor* flavor = &m_Flavor;
    return Start(std::move(request), progress,
                 [flavor, method, success, failure](const SessionTaskPtr& task,
                                                    platform::HttpResult result) {
                     // Without a response the line shows status 0 and the task's original address.
                     // The query is dropped before printing, which keeps GET parameters off the
                     // console.
                     if (flavor->writesResponseDataLine) {
                         const long status = result.response ? result.response->statusCode : 0;
                         const std::string url =
                             result.response ? result.response->url : task->originalUrl();
                         std::printf("ResponseData: %s %ld %s\n", method.c_str(), status,
                                     platform::UrlWithoutQuery(url).c_str());
                         std::fflush(stdout);
                     }
                     // Tested before anything else, because the code below reads the response
                     // without checking that there is one.
                     if (result.error) {
                         if (failure) failure(task, ErrorFromHttpError(*result.error));
                         return;
                     }
                     ResponseOutcome outcome =
                         ApplyResponseRule(*flavor, result.response->statusCode, result.body);
                     if (outcome.unexpectedStatus) {
                         std::printf("Unexpected HTTP status code: %ld\n",
                                     result.response->statusCode);
                         std::fflush(stdout);
                     }
                     if (outcome.success) {
                         if (success) success(task, std::move(*outcome.success));
                     } else if (failure) {
                         // The rule sets a failure whenever it sets no success, so this
                         // dereference has a value.
                         failure(task, *outcome.failure);
                     }
                 });
}

SessionTaskPtr TransferClientCore::get(const std::string& endpoint,
                                       const nlohmann::json& parameters, ProgressCallback progress,
                                       SuccessCallback success, FailureCallback failure) {
    return dataRequest("GET", endpoint, parameters, std::move(progress), std::move(success),
                       std::move(failure));
}

SessionTaskPtr TransferClientCore::download(const URLRequest& request,
                                            const std::string& destination,
                                            ProgressCallback progress,
                                            DownloadCompletion completion) {
    platform::HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;  // only the request's own headers
    http.downloadPath = destination;
    return Start(
        std::move(http), progress,
        [destination, completion](const SessionTaskPtr& task, platform::HttpResult result) {
            if (!completion) return;
            if (result.error) {
                completion(task, std::nullopt, ErrorFromHttpError(*result.error));
            } else {
                // The status is not judged here: when the session reports no error, the
                // destination is passed on whatever the server answered. A caller that needs the
                // status reads it from the task's response.
                completion(task, destination, std::nullopt);
            }
        });
}

}  // namespace pelor::ubodatamanager::cloud

namespace pelor::ubodatamanager::zcs_macos {

// Here 5xx answers are reported under the URL layer's domain, so a 503 arrives as code 503 in
// NSURLErrorDomain, while other status failures use the client's own domain.
const cloud::TransferFlavor TransferClient::kFlavor = {
    "libzcs_run_queue",           "libzcs_delivery",  "LibZCSErrorDomain",
    "LibZCSResponseDataErrorKey", "NSURLErrorDomain", true};

TransferClient::TransferClient() : TransferClient(0) {}

TransferClient::TransferClient(double timeoutSeconds, bool httpsOnly)
    : TransferClientCore(kFlavor, timeoutSeconds, httpsOnly) {}

cloud::SessionTaskPtr TransferClient::post(const std::string& endpoint,
                                           const nlohmann::json& parameters,
                                           cloud::ProgressCallback progress,
                                           cloud::SuccessCallback success,
                                           cloud::FailureCallback failure) {
    return dataRequest("POST", endpoint, parameters, std::move(progress), std::move(success),
                       std::move(failure));
}

// Takes no progress callback and passes null, which Start() leaves unset.
cloud::SessionTaskPtr TransferClient::deleteWithEndpoint(const std::string& endpoint,
                                                         const nlohmann::json& parameters,
                                                         cloud::SuccessCallback success,
                                                         cloud::FailureCallback failure) {
    return dataRequest("DELETE", endpoint, parameters, nullptr, std::move(success),
                       std::move(failure));
}

// Streams the source file as the body and sends only the given headers. The answer goes through
// the same rule as a JSON call, so a 4xx with a JSON object body also completes without an error.
cloud::SessionTaskPtr TransferClient::upload(const cloud::URLRequest& request,
                                             const std::string& source,
                                             cloud::ProgressCallback progress,
                                             cloud::UploadCompletion completion) {
    platform::HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;  // only the request's own headers
    http.uploadPath = source;
    const cloud::TransferFlavor* flavor = &this->flavor();
    return Start(
        std::move(http), progress,
        [flavor, completion](const cloud::SessionTaskPtr& task, platform::HttpResult result) {
            if (!completion) return;
            if (result.error) {
                completion(task, std::nullopt, cloud::ErrorFromHttpError(*result.error));
                return;
            }
            const long status = result.response->statusCode;
            // An upload also counts a 300-399 answer as taken.
            const long ruled = status >= 300 && status <= 399 ? 200 : status;
            // Only the rule sees the substituted 200; the task's own response keeps the real
            // status, such as 304.
            cloud::ResponseOutcome outcome = cloud::ApplyResponseRule(*flavor, ruled, result.body);
            if (outcome.success) {
                completion(task, outcome.success, std::nullopt);
                return;
            }
            // Replaces the domain the rule chose, so a 503 on an upload is reported in the
            // client's own domain, unlike a 503 on a JSON call.
            outcome.failure->domain = flavor->errorDomain;
            completion(task, std::nullopt, outcome.failure);
        });
}

}  // namespace pelor::ubodatamanager::zcs_macos

namespace pelor::ubodatamanager::cms_macos {

// This flavour uses one domain for both kinds of status failure, so only the code tells a 5xx from
// the rest, and it prints no response line.
const cloud::TransferFlavor TransferClient::kFlavor = {
    "libcms_run_queue",           "libcms_delivery",   "LibCMSErrorDomain",
    "LibCMSResponseDataErrorKey", "LibCMSErrorDomain", false};

TransferClient::TransferClient(double timeoutSeconds, bool httpsOnly)
    : TransferClientCore(kFlavor, timeoutSeconds, httpsOnly) {}

}  // namespace pelor::ubodatamanager::cms_macos

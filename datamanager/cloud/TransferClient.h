// The HTTP transfer client, one copy for each online client.
#pragma once

#include "cloud/TransferClientCore.h"

// The two copies of the HTTP transfer client, one for each online client. They differ in their
// queue label, error domain, response-body key, the domain of a 500-599 answer, the console
// line of data answers and the operations they offer.

namespace pelor::ubodatamanager::zcs_macos {

class TransferClient : public cloud::TransferClientCore {
public:
    static const cloud::TransferFlavor kFlavor;

    // Without a time-out: the platform's default request time-out.
    TransferClient();
    explicit TransferClient(double timeoutSeconds, bool httpsOnly = false);

    cloud::SessionTaskPtr post(const std::string& endpoint, const nlohmann::json& parameters,
                               cloud::ProgressCallback progress, cloud::SuccessCallback success,
                               cloud::FailureCallback failure);
    cloud::SessionTaskPtr deleteWithEndpoint(const std::string& endpoint,
                                             const nlohmann::json& parameters,
                                             cloud::SuccessCallback success,
                                             cloud::FailureCallback failure);
    // Sends the source file as the body of the prepared request (its own headers only).
    // 200-399 answers succeed; a 500-599 answer fails in this client's domain.
    cloud::SessionTaskPtr upload(const cloud::URLRequest& request, const std::string& source,
                                 cloud::ProgressCallback progress,
                                 cloud::UploadCompletion completion);
};

}  // namespace pelor::ubodatamanager::zcs_macos

namespace pelor::ubodatamanager::cms_macos {

class TransferClient : public cloud::TransferClientCore {
public:
    static const cloud::TransferFlavor kFlavor;

    explicit TransferClient(double timeoutSeconds, bool httpsOnly = false);
};

}  // namespace pelor::ubodatamanager::cms_macos

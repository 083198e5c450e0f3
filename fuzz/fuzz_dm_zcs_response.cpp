// Arbitrary HTTP answers (status, body) of the cloud-connect service through the transfer
// layer's response rule, the body reading of failed answers, the repeat rule's body code, the
// job-status rule and the error mapping.
//
// Input: two bytes of status (modulo 1000), one byte of attempt number, then the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/LibZCS.h"
#include "cloud/LibZCSLog.h"
#include "cloud/TransferClient.h"

namespace {

using namespace pelor::ubodatamanager;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Below every level: the error lines of the mapping stay off the console.
std::optional<cloud::ClientLogSettings> Silent() {
    return cloud::ClientLogSettings{-1, std::nullopt};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const std::shared_ptr<LibZCSDataTask> task = [] {
        LibZCS& client = LibZCS::sharedInstance();  // installs its own log source first
        SetLibZCSLogSettingsSource(&Silent);
        return LibZCSDataTask::make(client);
    }();
    const long status = ((data[0] << 8) | data[1]) % 1000;
    const int attempt = data[2] % 8;
    const std::string body(reinterpret_cast<const char*>(data + 3), size - 3);

    const auto& flavor = zcs_macos::TransferClient::kFlavor;
    const cloud::ResponseOutcome outcome = cloud::ApplyResponseRule(flavor, status, body);
    Check(outcome.success.has_value() != outcome.failure.has_value());
    if (outcome.success) {
        const long job = LibZCSJobStatusOutcome(*outcome.success);
        Check(job == 0 || job == -1 || job == LIBZCS_ERROR_FAILED_UPLOAD_CONTENT ||
              job == LIBZCS_ERROR_NETWORK_ERROR);
        return 0;
    }
    const cloud::ClientError& error = *outcome.failure;
    const nlohmann::json response = LibZCSErrorResponse(error);
    Check(response.is_object());
    const long bodyCode = LibZCSBodyCode(response);

    // Repeats: 504, a 500 whose body code is 1000-1999, while attempts remain (3 by default).
    const bool again = task->needsRetry(status, error, attempt);
    const bool expected =
        attempt < 3 && (status == 504 || (status == 500 && bodyCode >= 1000 && bodyCode <= 1999));
    Check(again == expected);

    const cloud::ClientError mapped = LibZCS::errorWithHttpStatus(status, error);
    Check(mapped.domain == LIBZCS_ERROR_DOMAIN);
    if (error.domain == LIBZCS_ERROR_DOMAIN) {
        Check(mapped.code == error.code);
    } else if (status == 500 && bodyCode == 2401) {
        Check(mapped.code == LIBZCS_ERROR_AUTHORIZE_REQUIRED);
    } else if (status == 500 && bodyCode == 2403) {
        Check(mapped.code == LIBZCS_ERROR_RESOURCE_PERMISSION_DENIED);
    } else {
        Check(mapped.code == status);
    }
    if (error.domain != LIBZCS_ERROR_DOMAIN && status != 0) {
        const std::string& description = mapped.userInfo.at(cloud::kErrorDescriptionKey);
        Check(description.rfind("code=", 0) == 0);
    }
    // Without an answer the code says time-out or network.
    const cloud::ClientError lost = LibZCS::errorWithHttpStatus(0, error);
    Check(lost.code ==
          (error.domain == LIBZCS_ERROR_DOMAIN ? error.code : LIBZCS_ERROR_NETWORK_ERROR));
    return 0;
}

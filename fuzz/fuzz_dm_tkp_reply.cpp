// Arbitrary account-service replies through the token provider: the Www-Authenticate value
// through the challenge parser and the digest answer, the status and body through the analysis
// of both requests and their reply parsers.
//
// Input: two bytes of status (modulo 1000), then the Www-Authenticate value up to the first
// line break, then the body.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/ZCSTKPConstants.h"
#include "cloud/ZCSTKPDigest.h"
#include "cloud/ZCSTKPErrorInfo.h"
#include "cloud/ZCSTKPRequests.h"

namespace {

using namespace pelor::ubodatamanager::tkp;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The analysis as the request's guard runs it: a failure it raises is recorded, not passed on.
void Analyse(ZCSTKPAbstractTOLSProcess& request, int32_t status, const std::string& body) {
    ZCSTKPErrorInfo::resetErrors();
    ZCSTKPURLConnectionResponse response;
    response.code = status;
    response.message = body;
    try {
        request.analyse(response);
    } catch (const std::exception&) {
        ZCSTKPErrorInfo::setErrorWithCode(ZCS_RESULT_CODE_NG_TOLS_ACCESS);
    }
    // A success is a 200 whose parser recorded nothing; every failure leaves a record.
    if (response.successFlg) {
        Check(status == 200 && !ZCSTKPErrorInfo::isError());
    } else {
        Check(ZCSTKPErrorInfo::isError());
    }
    ZCSTKPErrorInfo::resetErrors();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t status = static_cast<int32_t>(((data[0] << 8) | data[1]) % 1000);
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const auto lineEnd = rest.find('\n');
    const std::string header = rest.substr(0, lineEnd);
    const std::string body =
        lineEnd == std::string::npos ? std::string() : rest.substr(lineEnd + 1);

    const auto challenges = ParseAuthenticateHeader(header);
    if (challenges) Check(!challenges->empty());
    const auto outcome =
        AnswerDigestChallenge(header, "user", "p\xc3\xa4ss", "POST", "/auth?realm=r", NewCNonce());
    if (outcome.authorization) {
        Check(challenges.has_value());
        Check(outcome.authorization->find("response=\"") != std::string::npos);
        Check(!outcome.stale);
    }
    (void)ChallengeIsStale(header);

    auto token =
        ZCSTKPTOLSTokenClientCredentials::initWithAuthorization("aWQ6c2VjcmV0", {"scope"}, "r");
    Check(token != nullptr);
    Analyse(*token, status, body);
    auto request = std::make_shared<ZCSTKPDeviceRegistrationRequest>();
    request->setRealm("r");
    ZCSTKPTOLSDeviceRegistration registration("0123456789ABCDEF0123456789ABCDEF", request);
    Analyse(registration, status, body);
    return 0;
}

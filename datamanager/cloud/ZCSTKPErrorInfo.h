// The token provider's process-wide list of the failures of one operation.
#pragma once

// The token provider's process-wide list of the failures of one operation: the operation's
// result is built from its first entry.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelor::ubodatamanager::tkp {

using ZCSUserInfo = std::map<std::string, std::string>;

struct ZCSTKPError {
    std::string domain;
    long code = 0;
    // "MESSAGE", "DESCRIPTION" and "HTTP_STATUS" (a decimal number) entries.
    ZCSUserInfo userInfo;
};

class ZCSTKPErrorInfo {
public:
    // Makes the list on first use (thread-safe).
    static void sharedInstance();
    // Appends a copy (none appends nothing) and answers the list's length.
    static std::size_t setError(const std::optional<ZCSTKPError>& error);
    static std::size_t setErrorWithCode(long code, const ZCSUserInfo& userInfo = {});
    // An empty domain records nothing.
    static std::size_t setErrorWithDomain(const std::string& domain, long code,
                                          const ZCSUserInfo& userInfo);
    // Records code with the one "MESSAGE" entry.
    static std::size_t setErrorWithMessage(long code, const std::string& message);
    static void resetErrors();
    static bool isError();
    static std::size_t errorCount();
    static std::optional<ZCSTKPError> firstError();
    static std::optional<ZCSTKPError> lastError();
    static std::optional<ZCSTKPError> errorAtIndex(std::size_t index);
    static long errorCodeAtFirst();
    static long errorCodeAtLast();
    static long errorCodeAtIndex(std::size_t index);
    // The user information of that error (empty when it has none); none when there is no such
    // error.
    static std::optional<ZCSUserInfo> userInfoAtFirst();
    static std::optional<ZCSUserInfo> userInfoAtLast();
    static std::optional<ZCSUserInfo> userInfoAIndex(std::size_t index);
    static std::optional<std::string> userInfoDataWithKey(const std::string& key,
                                                          std::size_t index);
    // Writes nothing: the list is read through the operations above.
    static void printAllErrors();
};

}  // namespace pelor::ubodatamanager::tkp

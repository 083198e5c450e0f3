// The token provider's process-wide list of the failures of one operation.
#include "cloud/ZCSTKPErrorInfo.h"

#include <mutex>

#include "cloud/ZCSTKPConstants.h"

namespace pelor::ubodatamanager::tkp {

namespace {
// Guards the list. It is not recursive, so a function that holds it must not call another one that
// locks; the wrappers below therefore call setError and errorAtIndex without holding it.
std::mutex g_Mutex;
std::vector<ZCSTKPError> g_Errors;
}  // namespace

// Nothing to create: the list is a namespace-scope object, so calling this is optional.
void ZCSTKPErrorInfo::sharedInstance() {}

std::size_t ZCSTKPErrorInfo::setError(const std::optional<ZCSTKPError>& error) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (error) g_Errors.push_back(*error);
    // Read under the same lock as the append, so the count includes this entry; another thread may
    // change it right afterwards.
    return g_Errors.size();
}

std::size_t ZCSTKPErrorInfo::setErrorWithCode(long code, const ZCSUserInfo& userInfo) {
    return setErrorWithDomain(ZCS_APP_DOMAIN, code, userInfo);
}

std::size_t ZCSTKPErrorInfo::setErrorWithDomain(const std::string& domain, long code,
                                                const ZCSUserInfo& userInfo) {
    // Callers still get the current length, so an unchanged count is the only sign that nothing
    // was recorded.
    if (domain.empty()) return errorCount();
    return setError(ZCSTKPError{domain, code, userInfo});
}

std::size_t ZCSTKPErrorInfo::setErrorWithMessage(long code, const std::string& message) {
    return setErrorWithCode(code, {{ZCS_USERINFO_MESSAGE, message}});
}

void ZCSTKPErrorInfo::resetErrors() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Errors.clear();
}

bool ZCSTKPErrorInfo::isError() {
    return errorCount() > 0;
}

std::size_t ZCSTKPErrorInfo::errorCount() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Errors.size();
}

std::optional<ZCSTKPError> ZCSTKPErrorInfo::errorAtIndex(std::size_t index) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (index >= g_Errors.size()) return std::nullopt;
    // A copy leaves the lock, so it stays valid after resetErrors.
    return g_Errors[index];
}

std::optional<ZCSTKPError> ZCSTKPErrorInfo::firstError() {
    return errorAtIndex(0);
}

std::optional<ZCSTKPError> ZCSTKPErrorInfo::lastError() {
    // Locks once for both the check and the read. Taking errorCount() - 1 as an index would wrap
    // on an empty list and could race with a reset in between.
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Errors.empty()) return std::nullopt;
    return g_Errors.back();
}

long ZCSTKPErrorInfo::errorCodeAtIndex(std::size_t index) {
    const auto error = errorAtIndex(index);
    // 0 also stands for an absent entry; use isError or errorAtIndex to tell the two apart.
    return error ? error->code : 0;
}

long ZCSTKPErrorInfo::errorCodeAtFirst() {
    return errorCodeAtIndex(0);
}

long ZCSTKPErrorInfo::errorCodeAtLast() {
    const auto error = lastError();
    return error ? error->code : 0;
}

std::optional<ZCSUserInfo> ZCSTKPErrorInfo::userInfoAIndex(std::size_t index) {
    const auto error = errorAtIndex(index);
    if (!error) return std::nullopt;
    return error->userInfo;
}

std::optional<ZCSUserInfo> ZCSTKPErrorInfo::userInfoAtFirst() {
    return userInfoAIndex(0);
}

std::optional<ZCSUserInfo> ZCSTKPErrorInfo::userInfoAtLast() {
    const auto error = lastError();
    if (!error) return std::nullopt;
    return error->userInfo;
}

std::optional<std::string> ZCSTKPErrorInfo::userInfoDataWithKey(const std::string& key,
                                                                std::size_t index) {
    const auto error = errorAtIndex(index);
    // No such error, no user information and an unknown key all give the same answer.
    if (!error || error->userInfo.empty()) return std::nullopt;
    const auto it = error->userInfo.find(key);
    if (it == error->userInfo.end()) return std::nullopt;
    return it->second;
}

void ZCSTKPErrorInfo::printAllErrors() {}

}  // namespace pelor::ubodatamanager::tkp

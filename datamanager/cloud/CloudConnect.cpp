#include "cloud/CloudConnect.h"

#include <nlohmann/json.hpp>

namespace pelor::ubodatamanager {

namespace {

// The cloud-connect client's codes for "not initialised" and "network error".
constexpr int kNotInitialized = 1001;
constexpr int kNetworkError = 1099;

std::string ErrorObject(const char* message) {
    nlohmann::json error = {{"errorCode", 10220000 + kNotInitialized}, {"errorMessage", message}};
    return error.dump();
}

}  // namespace

CloudConnect& CloudConnect::sharedInstance() {
    static CloudConnect instance;
    return instance;
}

bool CloudConnect::initialize() {
    m_InitializingErrorCode = kNetworkError;
    return false;
}

std::string CloudConnect::getCloudServiceList() {
    return ErrorObject("LibZCS getServiceList Failed.");
}

std::string CloudConnect::authorizeCloudService(const std::string&, const std::string&) {
    return ErrorObject("authorizeCloudService get auth url error");
}

std::string CloudConnect::getCloudDataList(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
    return ErrorObject("getCloudImageList error");
}

std::string CloudConnect::getCloudContent(const std::string&, const std::string&, std::int64_t,
                                          const std::string&) {
    return ErrorObject("getCloudContent error");
}

std::string CloudConnect::logoutCloudService(const std::string&) {
    return ErrorObject("logoutCloudService error");
}

std::string CloudConnect::getUserId(const std::string&) {
    return ErrorObject("getUserId error");
}

std::string CloudConnect::cancel() {
    return "{}";
}

std::string CloudConnect::getFilePickerUrl(const std::string&, const std::string&) {
    return ErrorObject("getFilePickerUrl get filePickerUrl error");
}

}  // namespace pelor::ubodatamanager

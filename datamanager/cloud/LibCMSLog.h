// The content client's log family.
#pragma once

// The content client's log family: "[libcms] " on the console, "libcms.log" in the client's
// log folder, settings of LibCMS's shared instance.
#include "cloud/ClientLog.h"

namespace pelor::ubodatamanager {

extern const cloud::ClientLogFamily kLibCMSLogFamily;

template <typename... Args>
void LibCMSLogD(fmt::format_string<Args...> format, Args&&... args) {
    cloud::ClientLogLine(kLibCMSLogFamily, cloud::ClientLogLevel::Debug,
                         fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LibCMSLogI(fmt::format_string<Args...> format, Args&&... args) {
    cloud::ClientLogLine(kLibCMSLogFamily, cloud::ClientLogLevel::Info,
                         fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LibCMSLogE(fmt::format_string<Args...> format, Args&&... args) {
    cloud::ClientLogLine(kLibCMSLogFamily, cloud::ClientLogLevel::Error,
                         fmt::format(format, std::forward<Args>(args)...));
}
void LibCMSoutputLogToFile(const std::string& message);
void LibCMSLogResponse(const std::string& name, const std::string& description);

}  // namespace pelor::ubodatamanager

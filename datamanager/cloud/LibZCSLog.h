// The cloud-connect client's log family.
#pragma once

// The cloud-connect client's log family: "[libzcs] " on the console, "libzcs.log" in the
// client's log folder, settings of the cloud-connect client once it is set up.
#include "cloud/ClientLog.h"

namespace pelor::ubodatamanager {

extern const cloud::ClientLogFamily kLibZCSLogFamily;

// The cloud-connect client installs the reader of its settings here; without one the family
// reads as before the client's set-up (level 0, no folder).
void SetLibZCSLogSettingsSource(std::optional<cloud::ClientLogSettings> (*source)());

template <typename... Args>
void LibZCSLogD(fmt::format_string<Args...> format, Args&&... args) {
    if (!cloud::ClientLogWants(kLibZCSLogFamily, cloud::ClientLogLevel::Debug)) return;
    cloud::ClientLogLine(kLibZCSLogFamily, cloud::ClientLogLevel::Debug,
                         fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LibZCSLogI(fmt::format_string<Args...> format, Args&&... args) {
    if (!cloud::ClientLogWants(kLibZCSLogFamily, cloud::ClientLogLevel::Info)) return;
    cloud::ClientLogLine(kLibZCSLogFamily, cloud::ClientLogLevel::Info,
                         fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void LibZCSLogE(fmt::format_string<Args...> format, Args&&... args) {
    if (!cloud::ClientLogWants(kLibZCSLogFamily, cloud::ClientLogLevel::Error)) return;
    cloud::ClientLogLine(kLibZCSLogFamily, cloud::ClientLogLevel::Error,
                         fmt::format(format, std::forward<Args>(args)...));
}
void LibZCSoutputLogToFile(const std::string& message);
void LibZCSLogResponse(const std::string& name, const std::string& description);
bool LibZCSWritesResponses();

}  // namespace pelor::ubodatamanager

// The online clients' log families: settings, console lines and log file lines.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace pelor::ubodatamanager::cloud {

// The log settings an online client holds once set up.
struct ClientLogSettings {
    std::int64_t logLevel = 0;
    std::optional<std::string> logPath;
};

// One log family: its console prefix, its file in the log folder and where its settings come
// from (none before the client's set-up: level 0 and no folder).
struct ClientLogFamily {
    const char* consolePrefix;  // "[libcms] "
    const char* fileName;       // "libcms.log"
    std::optional<ClientLogSettings> (*settings)();
};

enum class ClientLogLevel { Error = 0, Info = 1, Debug = 2 };

// Whether the family's level lets lines of this level through (callers skip formatting
// otherwise).
bool ClientLogWants(const ClientLogFamily& family, ClientLogLevel level);
// The console line and the log file line, when the level allows. Addresses in the message lose
// their query and fragment.
void ClientLogLine(const ClientLogFamily& family, ClientLogLevel level, const std::string& message);
// Appends "[time] message\n" to the family's log file when a folder is set.
void ClientOutputLogToFile(const ClientLogFamily& family, const std::string& message);
// Whether response files are written (level exactly 2 with a folder set), so that a caller
// describes a large answer only when it will be written.
bool ClientWritesResponses(const ClientLogFamily& family);
// Writes a response file "yyyy-MM-dd-HH-mm-ss-<name>" at level exactly 2 with a folder set.
void ClientLogResponse(const ClientLogFamily& family, const std::string& name,
                       const std::string& description);

// Every http(s) address in the text without its query and fragment.
std::string StripAddressQueries(const std::string& text);

}  // namespace pelor::ubodatamanager::cloud

// The distribution's release read from os-release.
#include "platform/OsVersion.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace pelor::ubodatamanager::platform {

namespace {

// Answers which release the system runs and remembers it. CurrentOsVersion returns the override if
// one is set, else the cached version, and reads the files only when neither exists, passing the
// VERSION_ID text to ParseVersionNumbers. g_Mutex guards the override, the cache and the file
// list, and stays held during the read, so concurrent first calls read once.
const std::vector<std::string> kSystemFiles = {"/etc/os-release", "/usr/lib/os-release"};

std::mutex g_Mutex;
std::optional<OperatingSystemVersion> g_Override;
std::optional<OperatingSystemVersion> g_Read;
std::vector<std::string> g_Files = kSystemFiles;

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

OperatingSystemVersion ReadFiles(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        std::ifstream file(path, std::ios::binary);
        if (!file) continue;
        std::ostringstream text;
        text << file.rdbuf();
        // The first file that exists decides, as the os-release rules say.
        const std::optional<std::string> id = OsReleaseVersionId(text.str());
        // A file that opens but has no VERSION_ID gives 0.0.0; the next path is not tried.
        return id ? ParseVersionNumbers(*id) : OperatingSystemVersion{};
    }
    return {};
}

}  // namespace

std::optional<std::string> OsReleaseVersionId(const std::string& text) {
    std::istringstream lines(text);
    std::optional<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        line = Trim(line);
        const std::string key = "VERSION_ID=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = Trim(line.substr(key.size()));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // A later line replaces an earlier one, as a repeated shell assignment would.
        found = value;
    }
    return found;
}

OperatingSystemVersion ParseVersionNumbers(const std::string& text) {
    OperatingSystemVersion version;
    long* parts[3] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
    const char* p = text.c_str();
    for (long* part : parts) {
        // strtol alone would accept leading spaces and signs, so a digit is required first. For
        // 22.04 the parts become 22 and 4, and the end of the text leaves the patch number at 0.
        if (*p < '0' || *p > '9') break;
        char* end = nullptr;
        *part = std::strtol(p, &end, 10);
        p = end;
        if (*p != '.') break;
        ++p;
    }
    return version;
}

OperatingSystemVersion CurrentOsVersion() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Override) return *g_Override;
    if (!g_Read) g_Read = ReadFiles(g_Files);
    return *g_Read;
}

void SetOsVersionOverride(std::optional<OperatingSystemVersion> version) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    // The cached version is kept, so clearing the override brings it back without another read.
    g_Override = version;
}

void SetOsReleaseFilesForTesting(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Files = paths.empty() ? kSystemFiles : paths;
    g_Read.reset();
}

void ResetOsVersionForTesting() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    // The file list and the override stay as they are.
    g_Read.reset();
}

}  // namespace pelor::ubodatamanager::platform

#include "platform/OsVersion.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <mutex>

namespace pelor::ubodatamanager::platform {

namespace {
std::mutex g_Mutex;
std::optional<OperatingSystemVersion> g_Override;

// Reads "6.1.0-18-amd64" as 6.1.0; missing numbers stay 0.
OperatingSystemVersion ParseRelease(const char* release) {
    OperatingSystemVersion version;
    long* parts[3] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
    const char* p = release;
    for (long* part : parts) {
        if (*p < '0' || *p > '9') break;
        char* end = nullptr;
        *part = std::strtol(p, &end, 10);
        p = end;
        if (*p != '.') break;
        ++p;
    }
    return version;
}
}  // namespace

OperatingSystemVersion CurrentOsVersion() {
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (g_Override) return *g_Override;
    }
    struct utsname name {};
    if (uname(&name) != 0) return {};
    return ParseRelease(name.release);
}

void SetOsVersionOverride(std::optional<OperatingSystemVersion> version) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Override = version;
}

}  // namespace pelor::ubodatamanager::platform

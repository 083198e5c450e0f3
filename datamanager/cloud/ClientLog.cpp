// The online clients' log families: console lines, log file lines, response files.
#include "cloud/ClientLog.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

namespace pelor::ubodatamanager::cloud {

namespace {

// One lock per log file, so lines appended from several threads stay whole.
std::mutex& LockFor(const std::string& path) {
    // registryMutex guards only the lookup. Each file's mutex sits behind a unique_ptr and its
    // entry is not erased, so the returned reference stays valid after this lock is released.
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> lock(registryMutex);
    auto& slot = locks[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

// An empty folder gives the bare name, which then resolves against the working directory. A folder
// that already ends in '/' does not get a second one.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// write() may take only part of the text, so the loop goes on from the first unwritten byte and
// repeats a call that a signal interrupted. Any other error, or a write of 0 bytes, ends it with
// false. Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FormatTime(const char* pattern, bool utc) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (utc) {
        gmtime_r(&now, &parts);
    } else {
        localtime_r(&now, &parts);
    }
    char text[64];
    // strftime returns 0 when the text does not fit the 64 bytes, which gives an empty string
    // here. The log line pattern needs 25 characters.
    const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, length);
}

// Missing settings count as level 0, so Error lines (0 >= 0) still pass before the client is set
// up while Info and Debug lines do not. A negative configured level blocks Error lines too.
bool LevelAllows(const std::optional<ClientLogSettings>& settings, ClientLogLevel level) {
    const std::int64_t configured = settings ? settings->logLevel : 0;
    return configured >= static_cast<std::int64_t>(level);
}

}  // namespace

// Copies the text byte by byte until an address starts, then takes the address up to white space,
// a quote or an angle bracket and keeps only what comes before its first '?' or '#'. An address
// ending in "/list?id=1#top" thus ends in "/list", and the text after it goes on unchanged.
std::string StripAddressQueries(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool http = strncasecmp(text.c_str() + i, "http://", 7) == 0;
        const bool https = strncasecmp(text.c_str() + i, "https://", 8) == 0;
        if (!http && !https) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() &&
               std::string(" \t\r\n\"'<>").find(text[end]) == std::string::npos) {
            ++end;
        }
        const std::string address = text.substr(i, end - i);
        out += address.substr(0, address.find_first_of("?#"));
        i = end;
    }
    return out;
}

bool ClientLogWants(const ClientLogFamily& family, ClientLogLevel level) {
    return LevelAllows(family.settings(), level);
}

void ClientLogLine(const ClientLogFamily& family, ClientLogLevel level,
                   const std::string& message) {
    // This check uses one copy of the settings. ClientOutputLogToFile fetches its own, so the
    // console line appears even when no log folder is set.
    const std::optional<ClientLogSettings> settings = family.settings();
    if (!LevelAllows(settings, level)) return;
    const std::string line = StripAddressQueries(message);
    std::fprintf(stderr, "%s%s\n", family.consolePrefix, line.c_str());
    ClientOutputLogToFile(family, line);
}

void ClientOutputLogToFile(const ClientLogFamily& family, const std::string& message) {
    const std::optional<ClientLogSettings> settings = family.settings();
    if (!settings || !settings->logPath) return;
    const std::string path = JoinPath(*settings->logPath, family.fileName);
    // Appended piece by piece: GCC 12 misreads "literal" + std::string&& as an overlapping copy.
    std::string line = "[";
    line += FormatTime("%Y-%m-%d %H:%M:%S +0000", true);
    line += "] ";
    line += message;
    line += '\n';
    // Held from open to close: WriteAll may need several writes for one line, and O_APPEND keeps
    // only each single write at the end of the file.
    std::lock_guard<std::mutex> lock(LockFor(path));
    // The folder is not created: without it the line is lost silently.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    WriteAll(fd, line);
    ::close(fd);
}

bool ClientWritesResponses(const ClientLogFamily& family) {
    const std::optional<ClientLogSettings> settings = family.settings();
    // The level must equal 2: a level of 3 still lets Debug lines through LevelAllows but writes
    // no response files.
    return settings && settings->logPath && settings->logLevel == 2;
}

void ClientLogResponse(const ClientLogFamily& family, const std::string& name,
                       const std::string& description) {
    const std::optional<ClientLogSettings> settings = family.settings();
    if (!settings || !settings->logPath || settings->logLevel != 2) return;
    // Calendar year and 24-hour clock, so names sort by time and never collide half a day apart.
    const std::string path =
        JoinPath(*settings->logPath, FormatTime("%Y-%m-%d-%H-%M-%S", false) + "-" + name);
    // The removal and the exclusive creation below belong together. Without the lock, another
    // thread using the same path could create the file between them, and O_EXCL would make this
    // open fail.
    std::lock_guard<std::mutex> lock(LockFor(path));
    // Created anew; a link left at the name is removed, not followed.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    WriteAll(fd, description);
    ::close(fd);
}

}  // namespace pelor::ubodatamanager::cloud

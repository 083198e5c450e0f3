#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace pelor::ubodatamanager::platform {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
// mkostemp's placeholder, replaced by six letters or digits.
constexpr std::string_view kTemporaryPlaceholder = "XXXXXX";

bool WriteAll(int fd, std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A new temporary file beside path; -1 when none can be made. name receives its path.
int OpenTemporary(const std::string& path, std::string& name) {
    std::string pattern = path;
    pattern += kTemporaryMark;
    pattern += kTemporaryPlaceholder;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd >= 0) {
        name = buffer.data();
    }
    return fd;
}

// Copies the rest of in to out: copy_file_range where the kernel offers it, else read and write.
bool CopyAll(int in, int out) {
    bool ranged = true;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n;
        if (ranged) {
            n = copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM)) {
                ranged = false;
                continue;
            }
        } else {
            n = read(in, buffer, sizeof buffer);
            if (n > 0 && !WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
                return false;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0;
    }
}

// Writes a temporary file beside path with fill, then renames it over path; flush also syncs
// the file and its folder.
template <typename Fill>
bool ReplaceThroughTemporary(const std::string& path, bool flush, Fill fill) {
    std::string name;
    const int fd = OpenTemporary(path, name);
    if (fd < 0) {
        return false;
    }
    const bool ok = fill(fd) && (!flush || fsync(fd) == 0);
    const bool closed = close(fd) == 0;
    if (!ok || !closed || rename(name.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(name.c_str());
        errno = error;
        return false;
    }
    if (flush) {
        SyncFolder(FolderOf(path));
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    return ReplaceThroughTemporary(path, true, [&](int fd) { return WriteAll(fd, data); });
}

bool WriteFileThroughTemporary(const std::string& path, const std::function<bool(int fd)>& fill) {
    return ReplaceThroughTemporary(path, false, fill);
}

bool CopyFileAtomically(const std::string& from, const std::string& path) {
    const int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        errno = EINVAL;
        return false;
    }
    const bool ok = ReplaceThroughTemporary(path, false, [&](int out) { return CopyAll(in, out); });
    const int error = errno;
    close(in);
    errno = error;
    return ok;
}

AtomicFileBatch::~AtomicFileBatch() {
    discard();
}

bool AtomicFileBatch::add(const std::string& path, std::string_view data) {
    return addWith(path, [data](int fd) { return WriteAll(fd, data); });
}

bool AtomicFileBatch::addCopy(int from, const std::string& path) {
    return addWith(path, [from](int fd) { return CopyAll(from, fd); });
}

template <typename Fill>
bool AtomicFileBatch::addWith(const std::string& path, Fill fill) {
    Pending pending{path, std::string()};
    const int fd = OpenTemporary(path, pending.temporary);
    if (fd < 0) {
        return false;
    }
    // No descriptor stays open: a package may hold more files than a process may open.
    bool ok = fill(fd);
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(pending.temporary.c_str());
        return false;
    }
    const auto earlier = std::find_if(m_Pending.begin(), m_Pending.end(),
                                      [&path](const Pending& p) { return p.target == path; });
    if (earlier != m_Pending.end()) {
        unlink(earlier->temporary.c_str());
        *earlier = std::move(pending);
    } else {
        m_Pending.push_back(std::move(pending));
    }
    return true;
}

bool AtomicFileBatch::commit() {
    bool ok = true;
    for (Pending& pending : m_Pending) {
        if (!ok || rename(pending.temporary.c_str(), pending.target.c_str()) != 0) {
            ok = false;
            unlink(pending.temporary.c_str());
        }
    }
    m_Pending.clear();
    return ok;
}

void AtomicFileBatch::discard() {
    for (const Pending& pending : m_Pending) {
        unlink(pending.temporary.c_str());
    }
    m_Pending.clear();
}

bool IsTemporaryFileName(std::string_view name) {
    const std::size_t tail = kTemporaryMark.size() + kTemporaryPlaceholder.size();
    if (name.size() <= tail ||
        name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) {
        return false;
    }
    return std::all_of(name.end() - static_cast<std::ptrdiff_t>(kTemporaryPlaceholder.size()),
                       name.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9');
                       });
}

void RemoveTemporaryFiles(const std::string& folder, bool recursive) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> leftovers;
    auto visit = [&leftovers](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) &&
            IsTemporaryFileName(entry.path().filename().string())) {
            leftovers.push_back(entry.path());
        }
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            visit(*it);
        }
    } else {
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            visit(*it);
        }
    }
    for (const fs::path& path : leftovers) {
        fs::remove(path, error);
    }
}

}  // namespace pelor::ubodatamanager::platform

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pelor::ubodatamanager::platform {

namespace {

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

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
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
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fill(fd) && (!flush || fsync(fd) == 0);
    const bool closed = close(fd) == 0;
    if (!ok || !closed || rename(name.data(), path.c_str()) != 0) {
        const int error = errno;
        unlink(name.data());
        errno = error;
        return false;
    }
    if (flush) {
        const std::size_t slash = path.rfind('/');
        SyncFolder(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data) {
    return ReplaceThroughTemporary(path, true, [&](int fd) { return WriteAll(fd, data); });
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

}  // namespace pelor::ubodatamanager::platform

/*
 * Reads a regular file into memory through one descriptor and, separately, checks text for UTF-8.
 */
#include "app/store/StoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/util/Utf8.h"

namespace pelor::ubodatamanager {

bool ReadRegularFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Tests the open descriptor, not the path, so the file checked is the file read.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    text.clear();
    // Read straight into the text, sized by the file; a file that grows meanwhile is read on.
    std::size_t filled = 0;
    // The spare byte leaves room for the read that meets the end: 10 bytes get a buffer of 11, and
    // doubling never starts from 0.
    if (ok) text.resize(static_cast<std::size_t>(info.st_size) + 1);
    while (ok) {
        if (filled == text.size()) text.resize(text.size() * 2);
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    ::close(fd);
    return ok;
}

bool IsUtf8(const std::string& text) {
    return util::IsValidUtf8(text);
}

}  // namespace pelor::ubodatamanager

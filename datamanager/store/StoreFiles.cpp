// Regular files of the store read whole without waiting on anything else.
#include "store/StoreFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "core/util/Utf8.h"

namespace pelor::ubodatamanager {

namespace {

void Resize(std::string& text, std::size_t size) {
    text.resize(size);
}

// Like the string's, a block that cannot be had throws.
void Resize(util::MallocText& text, std::size_t size) {
    if (!text.resize(size)) throw std::bad_alloc();
}

// A descriptor of the regular file at path with its status, -1 for anything else.
int OpenRegular(const std::string& path, struct stat& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

template <typename Text>
bool ReadInto(const std::string& path, Text& text,
              std::optional<FileIdentity>* identity = nullptr) {
    text.clear();
    if (identity != nullptr) identity->reset();
    struct stat info {};
    const int fd = OpenRegular(path, info);
    if (fd < 0) return false;
    // Closed also when a block cannot be had.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    bool ok = true;
    // Read straight into the text, sized by the file; a file that grows meanwhile is read on.
    std::size_t filled = 0;
    Resize(text, static_cast<std::size_t>(info.st_size) + 1);
    while (ok) {
        if (filled == text.size()) Resize(text, text.size() * 2);
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    Resize(text, filled);
    struct stat after {};
    if (ok && identity != nullptr && ::fstat(fd, &after) == 0 &&
        FileIdentity::Of(after) == FileIdentity::Of(info)) {
        *identity = FileIdentity::Of(after);
    }
    return ok;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

int OpenRegularFile(const std::string& path) {
    struct stat info {};
    return OpenRegular(path, info);
}

bool ReadRegularFile(const std::string& path, std::string& text) {
    return ReadInto(path, text);
}

bool ReadRegularFile(const std::string& path, util::MallocText& text) {
    return ReadInto(path, text);
}

bool ReadRegularFile(const std::string& path, util::MallocText& text,
                     std::optional<FileIdentity>& identity) {
    return ReadInto(path, text, &identity);
}

bool IsUtf8(std::string_view text) {
    return util::IsValidUtf8(text);
}

}  // namespace pelor::ubodatamanager

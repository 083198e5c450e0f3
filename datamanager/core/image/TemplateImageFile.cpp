// Template image files: regular files opened for reading, outputs renamed into place.
#include "core/image/TemplateImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace pelor::ubodatamanager::util {

namespace {

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
        }
    }
    return 022;
}

}  // namespace

std::FILE* openRegularFileForReading(const std::string& path) {
    // O_NONBLOCK keeps open() from waiting for a writer when the path names a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

AtomicOutputFile::AtomicOutputFile(std::string destination)
    : destination_(std::move(destination)) {}

AtomicOutputFile::~AtomicOutputFile() {
    discard();
}

bool AtomicOutputFile::open() {
    discard();
    std::vector<char> name(destination_.begin(), destination_.end());
    static const char kSuffix[] = ".XXXXXX";
    name.insert(name.end(), kSuffix, kSuffix + sizeof(kSuffix));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    temporary_.assign(name.data());
    // mkstemp creates the file readable by its owner only; give it the mode the destination has,
    // or that a newly created file would get.
    struct stat existing {};
    const mode_t mode = ::stat(destination_.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                     : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

bool AtomicOutputFile::commit() {
    if (file_ == nullptr) {
        return false;
    }
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok && ::rename(temporary_.c_str(), destination_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    discard();
    return false;
}

void AtomicOutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace pelor::ubodatamanager::util

// Files written under a temporary name, flushed and renamed into place.
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/FileSync.h"

namespace pelor::ubodatamanager::platform {

namespace {

// The temporary names of the library, in one place: a mark after the target's name, then
// mkostemp's six letters or digits. The next start removes what a killed process left.
struct TemporaryPattern {
    std::string_view mark;
};
// Writes of this file; downloads of the HTTP session name their partial files so.
constexpr TemporaryPattern kTemporaryPatterns[] = {{".tmp-"}, {".part"}};
constexpr std::string_view kWriteMark = kTemporaryPatterns[0].mark;
constexpr std::string_view kDownloadMark = kTemporaryPatterns[1].mark;
constexpr std::string_view kTemporaryPlaceholder = "XXXXXX";

// Files of a batch flushed side by side: flushes of one file system overlap in its journal.
constexpr std::size_t kFlushThreads = 4;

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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0) return "/";
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The folders from the one holding path up to root, root included when it lies above.
std::vector<std::string> FoldersUpTo(const std::string& path, const std::string& root) {
    std::vector<std::string> folders{FolderOf(path)};
    const bool above = !root.empty() && folders.front().size() > root.size() &&
                       folders.front().compare(0, root.size(), root) == 0 &&
                       folders.front()[root.size()] == '/';
    while (above && folders.back().size() > root.size()) {
        folders.push_back(FolderOf(folders.back()));
    }
    return folders;
}

// A new temporary file beside path; -1 when none can be made. name receives its path.
int OpenTemporary(const std::string& path, std::string& name) {
    std::string pattern = path;
    pattern += kWriteMark;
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

// Flushes the file of a batch by its name; 0 or an errno value.
int SyncByName(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = FileSync().SyncFile(fd, name);
    close(fd);
    return result;
}

// Writes a temporary file beside path with fill, flushes it, renames it over path and flushes
// the folders up to root.
template <typename Fill>
bool ReplaceThroughTemporary(const std::string& path, const std::string& root, Fill fill) {
    std::string name;
    const int fd = OpenTemporary(path, name);
    if (fd < 0) {
        return false;
    }
    int error = 0;
    if (!fill(fd)) {
        error = errno != 0 ? errno : EIO;
    } else {
        error = FileSync().SyncFile(fd, name);
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) error = FileSync().Rename(name, path);
    if (error != 0) {
        unlink(name.c_str());
        errno = error;
        return false;
    }
    error = SyncFoldersUpTo(path, root);
    errno = error;
    return error == 0;
}

}  // namespace

int SyncFoldersUpTo(const std::string& path, const std::string& root) {
    for (const std::string& folder : FoldersUpTo(path, root)) {
        if (const int error = FileSync().SyncFolder(folder); error != 0) return error;
    }
    return 0;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, const std::string& root) {
    return ReplaceThroughTemporary(path, root, [&](int fd) { return WriteAll(fd, data); });
}

bool WriteFileThroughTemporary(const std::string& path, const std::function<bool(int fd)>& fill,
                               const std::string& root) {
    return ReplaceThroughTemporary(path, root, fill);
}

bool CopyFileAtomically(const std::string& from, const std::string& path, const std::string& root) {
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
    const bool ok = ReplaceThroughTemporary(path, root, [&](int out) { return CopyAll(in, out); });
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

std::string AtomicFileBatch::reserve(const std::string& path) {
    Pending pending{path, std::string()};
    const int fd = OpenTemporary(path, pending.temporary);
    if (fd < 0) return "";
    close(fd);
    const std::string name = pending.temporary;
    keep(std::move(pending));
    return name;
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
    keep(std::move(pending));
    return true;
}

void AtomicFileBatch::keep(Pending pending) {
    const auto earlier =
        std::find_if(m_Pending.begin(), m_Pending.end(),
                     [&pending](const Pending& p) { return p.target == pending.target; });
    if (earlier != m_Pending.end()) {
        unlink(earlier->temporary.c_str());
        *earlier = std::move(pending);
    } else {
        m_Pending.push_back(std::move(pending));
    }
}

bool AtomicFileBatch::commit() {
    // Every file is flushed before any is renamed, so no final name ever stands for a file
    // whose content is not on disk yet.
    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{0};
    auto flush = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < m_Pending.size() && failure.load() == 0;) {
            if (const int error = SyncByName(m_Pending[i].temporary); error != 0) {
                failure.store(error);
            }
        }
    };
    const std::size_t helpers =
        std::min(kFlushThreads, m_Pending.size()) - (m_Pending.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(flush);
        } catch (const std::system_error&) {
            break;  // this thread flushes what the others would have
        }
    }
    flush();
    for (std::thread& thread : threads) thread.join();
    int error = failure.load();

    std::set<std::string> folders;
    std::size_t renamed = 0;
    for (; error == 0 && renamed < m_Pending.size(); ++renamed) {
        const Pending& pending = m_Pending[renamed];
        error = FileSync().Rename(pending.temporary, pending.target);
        if (error != 0) break;
        for (std::string& folder : FoldersUpTo(pending.target, m_Root)) {
            folders.insert(std::move(folder));
        }
    }
    for (std::size_t i = error == 0 ? m_Pending.size() : renamed; i < m_Pending.size(); ++i) {
        unlink(m_Pending[i].temporary.c_str());
    }
    m_Pending.clear();
    // Deepest first: a folder's entry in its parent is flushed after the folder's own names.
    for (auto it = folders.rbegin(); error == 0 && it != folders.rend(); ++it) {
        error = FileSync().SyncFolder(*it);
    }
    errno = error;
    return error == 0;
}

void AtomicFileBatch::discard() {
    for (const Pending& pending : m_Pending) {
        unlink(pending.temporary.c_str());
    }
    m_Pending.clear();
}

std::string PartialDownloadTemplate(const std::string& path) {
    std::string pattern = path;
    pattern += kDownloadMark;
    pattern += kTemporaryPlaceholder;
    return pattern;
}

bool IsTemporaryFileName(std::string_view name) {
    for (const TemporaryPattern& pattern : kTemporaryPatterns) {
        const std::size_t tail = pattern.mark.size() + kTemporaryPlaceholder.size();
        if (name.size() <= tail ||
            name.substr(name.size() - tail, pattern.mark.size()) != pattern.mark) {
            continue;
        }
        if (std::all_of(name.end() - static_cast<std::ptrdiff_t>(kTemporaryPlaceholder.size()),
                        name.end(), [](char c) {
                            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (c >= '0' && c <= '9');
                        })) {
            return true;
        }
    }
    return false;
}

void RemoveTemporaryFiles(const std::string& folder, bool recursive) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> leftovers;
    auto visit = [&leftovers](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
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

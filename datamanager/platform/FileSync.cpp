// The flushes and renames that make the library's files durable.
#include "platform/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace pelor::ubodatamanager::platform {

namespace {

// Passes each call to the matching POSIX function and turns a failure into its errno value, so
// callers see 0 or the cause. FileSync() chooses the target anew on every call: the object stored
// by SetFileSyncForTesting, or the one shared SystemSync, which holds no state, when the stored
// pointer is null.
class SystemSync : public IFileSync {
public:
    int SyncFile(int fd, const std::string&) override { return fsync(fd) == 0 ? 0 : errno; }
    int SyncFileData(int fd, const std::string&) override { return fdatasync(fd) == 0 ? 0 : errno; }
    int SyncFolder(const std::string& folder) override {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        // errno is read before close, which could overwrite it.
        const int result = fsync(fd) == 0 ? 0 : errno;
        close(fd);
        return result;
    }
    int Rename(const std::string& from, const std::string& to) override {
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
};

// Not owned: a stored object must outlive its use here.
std::atomic<IFileSync*> g_Replacement{nullptr};

}  // namespace

IFileSync& SystemFileSync() {
    static SystemSync sync;
    return sync;
}

IFileSync& FileSync() {
    IFileSync* replaced = g_Replacement.load();
    return replaced != nullptr ? *replaced : SystemFileSync();
}

void SetFileSyncForTesting(IFileSync* sync) {
    g_Replacement.store(sync);
}

}  // namespace pelor::ubodatamanager::platform

// The flushes and renames that make the library's files durable, behind one narrow interface.
#pragma once

#include <string>

namespace pelor::ubodatamanager::platform {

// The flushes and renames that make the library's files durable, behind one narrow interface:
// every file written into the store or handed to the host reaches its final name through it, so
// a test can watch their order or make one of them fail. Each call answers 0 or an errno value.
class IFileSync {
public:
    virtual ~IFileSync() = default;
    // fsync of an open file; path names it (for a record, never opened).
    virtual int SyncFile(int fd, const std::string& path) = 0;
    // fdatasync of an open file that is only appended to.
    virtual int SyncFileData(int fd, const std::string& path) = 0;
    // fsync of a folder, so that the names renamed or created in it stay.
    virtual int SyncFolder(const std::string& folder) = 0;
    virtual int Rename(const std::string& from, const std::string& to) = 0;
};

// The system's calls.
IFileSync& SystemFileSync();
// The implementation in use: the system's unless a test replaced it.
IFileSync& FileSync();
// Replaces the implementation (tests); null restores the system's.
void SetFileSyncForTesting(IFileSync* sync);

}  // namespace pelor::ubodatamanager::platform

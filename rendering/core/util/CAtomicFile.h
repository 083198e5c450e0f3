// A result file written under a temporary name and renamed into place on commit.
#pragma once

#include <cstdio>
#include <future>
#include <string>

#include "util/CFilePtr.h"

namespace pelor::sdk::rendering::util {

// A result file written under a temporary name in its own folder and renamed into place by
// Commit, so that a reader never sees half a file and a failed write leaves nothing behind.
// Without Commit the temporary file is removed when the object ends.
class CAtomicFile {
public:
    explicit CAtomicFile(std::string path);
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates the temporary file; false when the folder does not take it.
    bool Open();
    // The open temporary file, or null.
    FILE* File() const { return m_File.get(); }
    // The name the file is written under until Commit; empty when none is open.
    const std::string& TemporaryPath() const { return m_TemporaryPath; }
    // Hands what is buffered to the system, so that the whole file can be read under its
    // temporary name, and starts the flush to the disk on a thread of its own; Commit waits for
    // it. The file takes no more writes. False when the buffered bytes cannot be written (Commit
    // then fails).
    bool StartFlush();
    // Flushes (or waits for the flush StartFlush began) and closes the temporary file and renames
    // it onto the path; false on any failure, in which case nothing is left at the temporary name.
    bool Commit();

    // The call that flushes a descriptor to the disk (fsync unless replaced); null restores it.
    using FlushCall = int (*)(int);
    static void ReplaceFlushForTesting(FlushCall flush);

private:
    void Discard();

    std::string m_Path;
    std::string m_TemporaryPath;
    CFilePtr m_File;
    std::future<bool> m_Flush;  // the flush StartFlush began, until Commit or Discard
    bool m_BufferLost = false;  // StartFlush could not write the buffered bytes
};

}  // namespace pelor::sdk::rendering::util

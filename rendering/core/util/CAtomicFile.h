#pragma once

#include <cstdio>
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
    // Flushes and closes the temporary file and renames it onto the path; false on any failure,
    // in which case nothing is left at the temporary name.
    bool Commit();

private:
    void Discard();

    std::string m_Path;
    std::string m_TemporaryPath;
    CFilePtr m_File;
};

}  // namespace pelor::sdk::rendering::util

// Template image files: regular files opened for reading, outputs renamed into place.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace pelor::ubodatamanager::util {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading bytes. A missing path, a folder, a FIFO or a device gives
// null, and opening never waits for a writer on a FIFO.
std::FILE* openRegularFileForReading(const std::string& path);

// A file written beside its destination under a temporary name and renamed into place by
// commit(), so that a failed write leaves an existing destination as it was.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(std::string destination);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates the temporary file; false when the destination's folder cannot take it.
    bool open();
    std::FILE* file() const { return file_; }
    // Flushes and closes the temporary file and renames it onto the destination; false on any
    // write, close or rename error (the temporary file is then removed).
    bool commit();

private:
    void discard();

    std::string destination_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace pelor::ubodatamanager::util

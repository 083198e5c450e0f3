#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::ubodatamanager::platform {

// Replaces the file at path with data so that a reader (or a crash at any moment) sees either
// the old content or the new one: a temporary file in the same folder is written, flushed to
// disk and renamed over the target, then the folder itself is flushed. On failure the old file
// is untouched and false is answered.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// Replaces many files, each of them whole: add() writes the new content under a temporary name
// beside its target; commit() renames each over its target. A reader, or a process killed at any
// moment, sees every target with its old or its new content, and at worst temporary files, which
// RemoveTemporaryFiles clears. Nothing is flushed to disk: the files are copies of content that
// can be written again, and a flush per file would cost many times the copy itself. Temporary
// files not committed are removed when the batch ends.
class AtomicFileBatch {
public:
    AtomicFileBatch() = default;
    ~AtomicFileBatch();
    AtomicFileBatch(const AtomicFileBatch&) = delete;
    AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

    // False, leaving the target as it is, when the temporary file cannot be written. A target
    // added again takes the later content.
    bool add(const std::string& path, std::string_view data);
    // The same with the rest of the open file from as the content (copied in the kernel where
    // it can be); from stays open and is read from its current offset.
    bool addCopy(int from, const std::string& path);
    // False when a rename failed; the targets renamed before keep their new content, the others
    // their old one.
    bool commit();

private:
    struct Pending {
        std::string target;
        std::string temporary;
    };
    template <typename Fill>
    bool addWith(const std::string& path, Fill fill);
    void discard();

    std::vector<Pending> m_Pending;
};

// Whether a file name is that of a temporary file of the writes above.
bool IsTemporaryFileName(std::string_view name);

// Removes the temporary files that interrupted writes left in folder (and its subfolders when
// recursive).
void RemoveTemporaryFiles(const std::string& folder, bool recursive);
// Copies the regular file from (symbolic links followed) to path through a temporary file in the
// target's folder and a rename, without flushing to disk: a reader or a killed process never
// sees a part of the copy under its final name. Anything but a regular file is refused unopened
// (a FIFO never blocks). On failure nothing is left and false is answered, errno telling why.
bool CopyFileAtomically(const std::string& from, const std::string& path);

// Writes path through a temporary file in its folder that fill writes to the descriptor it is
// given (and must not close), renamed over path only when fill answered true; not flushed to
// disk. On failure nothing is left, the old file is untouched and false is answered.
bool WriteFileThroughTemporary(const std::string& path, const std::function<bool(int fd)>& fill);

}  // namespace pelor::ubodatamanager::platform

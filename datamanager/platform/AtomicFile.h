// Files that reach their final name whole: temporary name, flush, rename.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::ubodatamanager::platform {

// Every file of the library reaches its final name the same way, so that neither a reader nor a
// crash or power cut at any moment sees part of it: it is written under a temporary name in its
// own folder, flushed, renamed over the target, and the folder is flushed; only then may anything
// that names the file be written. The flushes and renames go through FileSync() (FileSync.h).
//
// root, where given, is a folder above the target: every folder from the target's up to root is
// flushed as well, so that folders created for the file since are on disk with it.

// Replaces the file at path with data. On failure the old file is untouched, no temporary file
// stays and false is answered, errno telling why.
bool WriteFileAtomically(const std::string& path, std::string_view data,
                         const std::string& root = "");

// The same for a copy of the regular file from (symbolic links followed). Anything but a regular
// file is refused unopened (a FIFO never blocks).
bool CopyFileAtomically(const std::string& from, const std::string& path,
                        const std::string& root = "");

// The same with the content that fill writes to the descriptor it is given (and must not close);
// nothing is renamed when fill answers false.
bool WriteFileThroughTemporary(const std::string& path, const std::function<bool(int fd)>& fill,
                               const std::string& root = "");

// Many files made durable together: add() writes each under a temporary name beside its target;
// commit() flushes them all (on a few threads), renames each over its target and flushes their
// folders once each. Temporary files not committed are removed when the batch ends.
class AtomicFileBatch {
public:
    explicit AtomicFileBatch(std::string root = "") : m_Root(std::move(root)) {}
    ~AtomicFileBatch();
    AtomicFileBatch(const AtomicFileBatch&) = delete;
    AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;

    // False, leaving the target as it is, when the temporary file cannot be written. A target
    // added again takes the later content.
    bool add(const std::string& path, std::string_view data);
    // The same with the rest of the open file from as the content (copied in the kernel where
    // it can be); from stays open and is read from its current offset.
    bool addCopy(int from, const std::string& path);
    // An empty temporary file beside path that another writer fills by its name (answered; empty
    // when none can be made); it is committed like the others.
    std::string reserve(const std::string& path);
    // False when a flush or a rename failed: then nothing more is renamed and the remaining
    // temporary files are removed; targets renamed before keep their new content, but only a
    // true answer says that they are on disk.
    bool commit();
    bool empty() const { return m_Pending.empty(); }

private:
    struct Pending {
        std::string target;
        std::string temporary;
    };
    template <typename Fill>
    bool addWith(const std::string& path, Fill fill);
    void keep(Pending pending);
    void discard();

    std::string m_Root;
    std::vector<Pending> m_Pending;
};

// Flushes every folder from the one holding path up to root (only that one when root is empty
// or not above it); 0 or the first errno value.
int SyncFoldersUpTo(const std::string& path, const std::string& root);

// Whether a file name is one of the temporary names the library gives (or gave) files that are
// not yet whole: <name>.tmp-XXXXXX of the writes above and <name>.partXXXXXX of downloads.
bool IsTemporaryFileName(std::string_view name);

// The mkstemp template of a download's partial file beside path (<path>.partXXXXXX).
std::string PartialDownloadTemplate(const std::string& path);

// Removes the temporary files that interrupted writes left in folder (and its subfolders when
// recursive). Symbolic links are neither followed nor removed.
void RemoveTemporaryFiles(const std::string& folder, bool recursive);

}  // namespace pelor::ubodatamanager::platform

// Regular files of the store read whole, and the UTF-8 check of their texts.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/util/MallocText.h"

namespace pelor::ubodatamanager {

// Reads a regular file whole (symbolic links followed); false for anything else, which is
// never waited on (a FIFO does not block).
bool ReadRegularFile(const std::string& path, std::string& text);
bool ReadRegularFile(const std::string& path, util::MallocText& text);

// What tells one version of a file from another without reading it: the file itself (device and
// inode), its size and the times of its last content and status changes, to the nanosecond.
// Whoever writes, truncates, renames over, links or touches the file changes one of them.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity Of(const struct stat& info);
    bool operator==(const FileIdentity& other) const;
};

// The same read, with the identity of the file read: set only when the file showed the same
// identity before and after the read, so that the text is the content of that version.
bool ReadRegularFile(const std::string& path, util::MallocText& text,
                     std::optional<FileIdentity>& identity);

// A descriptor of the regular file at path (symbolic links followed), opened for reading
// without waiting on anything else; -1 for anything else, the descriptor closed again.
int OpenRegularFile(const std::string& path);

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace pelor::ubodatamanager

#pragma once

#include <string>
#include <string_view>

namespace pelor::ubodatamanager::platform {

// Replaces the file at path with data so that a reader (or a crash at any moment) sees either
// the old content or the new one: a temporary file in the same folder is written, flushed to
// disk and renamed over the target, then the folder itself is flushed. On failure the old file
// is untouched and false is answered.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// Copies the regular file from (symbolic links followed) to path through a temporary file in the
// target's folder and a rename, without flushing to disk: a reader or a killed process never
// sees a part of the copy under its final name. Anything but a regular file is refused unopened
// (a FIFO never blocks). On failure nothing is left and false is answered, errno telling why.
bool CopyFileAtomically(const std::string& from, const std::string& path);

}  // namespace pelor::ubodatamanager::platform

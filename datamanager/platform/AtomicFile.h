#pragma once

#include <string>
#include <string_view>

namespace pelor::ubodatamanager::platform {

// Replaces the file at path with data so that a reader (or a crash at any moment) sees either
// the old content or the new one: a temporary file in the same folder is written, flushed to
// disk and renamed over the target, then the folder itself is flushed. On failure the old file
// is untouched and false is answered.
bool WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace pelor::ubodatamanager::platform

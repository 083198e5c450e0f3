// Regular files of the store read whole, and the UTF-8 check of their texts.
#pragma once

#include <string>
#include <string_view>

#include "core/util/MallocText.h"

namespace pelor::ubodatamanager {

// Reads a regular file whole (symbolic links followed); false for anything else, which is
// never waited on (a FIFO does not block).
bool ReadRegularFile(const std::string& path, std::string& text);
bool ReadRegularFile(const std::string& path, util::MallocText& text);

// A descriptor of the regular file at path (symbolic links followed), opened for reading
// without waiting on anything else; -1 for anything else, the descriptor closed again.
int OpenRegularFile(const std::string& path);

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace pelor::ubodatamanager

#pragma once

#include <string>
#include <string_view>

#include "core/util/MallocText.h"

namespace pelor::ubodatamanager {

// Reads a regular file whole (symbolic links followed); false for anything else, which is
// never waited on (a FIFO does not block).
bool ReadRegularFile(const std::string& path, std::string& text);
bool ReadRegularFile(const std::string& path, util::MallocText& text);

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace pelor::ubodatamanager

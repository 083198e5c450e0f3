#pragma once

#include <string>

namespace pelor::ubodatamanager {

// Reads a regular file whole (symbolic links followed); false for anything else, which is
// never waited on (a FIFO does not block).
bool ReadRegularFile(const std::string& path, std::string& text);

// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace pelor::ubodatamanager

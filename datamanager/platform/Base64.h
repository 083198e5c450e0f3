#pragma once

#include <cstddef>
#include <string>

namespace pelor::ubodatamanager::platform {

// Standard Base64 (RFC 4648, with "=" padding) of size bytes. A lineLength above 0 breaks the
// text with CR LF after every lineLength characters; no break follows the last line.
std::string Base64Encode(const unsigned char* data, std::size_t size, std::size_t lineLength = 0);

}  // namespace pelor::ubodatamanager::platform

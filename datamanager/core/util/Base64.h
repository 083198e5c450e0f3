// Base64 encoding and decoding (RFC 4648 alphabet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelor::ubodatamanager::util {

// Appends the standard Base64 text (RFC 4648 alphabet, "=" padding) of size bytes to out. With a
// line length above 0 the text is cut into lines of that many characters (a multiple of 4), the
// separator written between two lines and never after the last one.
void AppendBase64(std::string& out, const uint8_t* data, std::size_t size,
                  std::size_t lineLength = 0, std::string_view separator = {});

// The Base64 text of the bytes on one line.
std::string Base64Encode(const uint8_t* data, std::size_t size);

// The Base64 text of the bytes in lines of 76 characters separated by CR LF, the layout of data
// URLs and of decoded template images.
std::string Base64EncodeLines(const uint8_t* data, std::size_t size);

// Characters that AppendBase64 adds for size bytes.
std::size_t Base64Length(std::size_t size, std::size_t lineLength = 0,
                         std::size_t separatorLength = 0);

}  // namespace pelor::ubodatamanager::util

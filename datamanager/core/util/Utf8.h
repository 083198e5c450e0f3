#pragma once

#include <string>
#include <string_view>

namespace pelor::ubodatamanager::util {

// The text with every byte that does not belong to a well-formed UTF-8 sequence (overlong
// forms, surrogates and values above U+10FFFF included) replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

// Whether every byte of text belongs to a well-formed UTF-8 sequence, as ToValidUtf8 judges it.
bool IsValidUtf8(std::string_view text);

}  // namespace pelor::ubodatamanager::util

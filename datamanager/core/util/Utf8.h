// UTF-8 checks and repair.
#pragma once

#include <string>
#include <string_view>

namespace pelor::ubodatamanager::util {

// The text with every byte that does not belong to a well-formed UTF-8 sequence (overlong
// forms, surrogates and values above U+10FFFF included) replaced by U+FFFD.
std::string ToValidUtf8(std::string_view text);

// Whether text is well-formed UTF-8 in the same sense, without copying it; runs of ASCII are
// passed over 64 bytes at a time.
bool IsValidUtf8(std::string_view text);

}  // namespace pelor::ubodatamanager::util

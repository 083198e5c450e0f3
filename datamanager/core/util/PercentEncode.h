// Percent-encoding of URL components, with the set of characters left as they are chosen by the
// caller.
#pragma once

#include <string>
#include <string_view>

namespace pelor::ubodatamanager::util {

// The marks that RFC 3986 counts as unreserved besides the ASCII letters and digits.
inline constexpr std::string_view kUnreservedMarks = "-._~";

// text with every byte written as "%" and two upper-case hexadecimal digits, except the ASCII
// letters and digits and the characters of kept, which stay as they are. Bytes of UTF-8
// sequences are always encoded, one by one.
std::string PercentEncode(std::string_view text, std::string_view kept);

}  // namespace pelor::ubodatamanager::util

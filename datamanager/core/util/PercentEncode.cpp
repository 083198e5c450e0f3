// Percent-encoding of URL components, with the set of characters left as they are chosen by the
// caller.
#include "core/util/PercentEncode.h"

namespace pelor::ubodatamanager::util {

std::string PercentEncode(std::string_view text, std::string_view kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        const bool alphanumeric =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alphanumeric || (c < 0x80 && kept.find(static_cast<char>(c)) != kept.npos)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace pelor::ubodatamanager::util

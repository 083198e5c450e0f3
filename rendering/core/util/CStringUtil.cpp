// Text splitting at separators.
#include "util/CStringUtil.h"

namespace pelor::sdk::rendering::util {

// Cuts a text in one left-to-right pass, resuming each search just past the last separator, so
// "a,,b" gives "a", "" and "b".
std::vector<std::string> CStringUtil::ConvertToArray(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            // After a trailing separator start equals size(), which substr accepts, so "a," ends
            // with an empty piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace pelor::sdk::rendering::util

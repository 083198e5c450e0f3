// Text splitting at separators.
#pragma once

#include <string>
#include <vector>

namespace pelor::sdk::rendering::util {

class CStringUtil {
public:
    // The pieces between the separators, empty ones included: n separators give n + 1 pieces.
    // An empty text gives no piece.
    static std::vector<std::string> ConvertToArray(const std::string& text, char separator);
};

}  // namespace pelor::sdk::rendering::util

// XML texts with nested entity declarations for the parse-limit tests.
#include "support/EntityBomb.h"

namespace ubo_test {

std::string NestedEntityDoctype(const std::string& root) {
    std::string text = "<!DOCTYPE " + root + " [\n<!ENTITY a0 \"xxxxxxxxxx\">\n";
    for (int i = 1; i <= 9; ++i) {
        text += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            text += "&a" + std::to_string(i - 1) + ";";
        }
        text += "\">\n";
    }
    return text + "]>\n";
}

}  // namespace ubo_test

#include "core/json/JsonText.h"

namespace pelor::ubodatamanager::json {

namespace {

// Whether the brackets outside strings nest deeper than the limit. Only texts that pass are
// handed to the parser; for a well-formed text the string tracking matches the parser's.
bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

bool ParseJsonText(std::string_view text, nlohmann::json& out) {
    if (NestsTooDeep(text)) {
        return false;
    }
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return false;
    }
    out = std::move(parsed);
    return true;
}

}  // namespace pelor::ubodatamanager::json

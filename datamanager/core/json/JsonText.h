// JSON text parsed with a nesting limit, and the fast check of a JSON object text.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace pelor::ubodatamanager::json {

// Deepest nesting of arrays and objects a JSON text may have. nlohmann-json copies and
// serialises values recursively, so a deeper text would overflow the stack later on.
constexpr int kMaxJsonDepth = 512;

// Parses one complete JSON text (standard JSON, nothing but white space after the value) into
// out. Answers false, leaving out untouched, for malformed text and for text nested deeper than
// kMaxJsonDepth. Never raises.
bool ParseJsonText(std::string_view text, nlohmann::json& out);

// Whether text is one complete JSON text (as ParseJsonText takes it, at most kMaxJsonDepth deep)
// whose value is an object. Checks the grammar without building anything, far faster than a
// parse; the bytes of strings are not checked for UTF-8 here.
bool IsJsonObjectText(std::string_view text);

}  // namespace pelor::ubodatamanager::json

// An 8-bit sRGB PNG written row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelor::sdk::rendering::OCWrapper {

// Writes an 8-bit sRGB PNG row by row: the rows come from the callback, top row first, as
// R,G,B (or R,G,B,A with alpha) bytes. The file is written under a temporary name in the target's
// folder and renamed into place; false, with nothing left behind, when any step fails.
bool PLWritePng(const std::string& path, uint64_t width, uint64_t height, bool alpha,
                const std::function<bool(uint64_t row, uint8_t* bytes)>& fillRow);

}  // namespace pelor::sdk::rendering::OCWrapper

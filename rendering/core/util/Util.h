// Identifiers, byte swaps and hexadecimal appends.
#pragma once

#include <cstdint>
#include <string>

namespace pelor::sdk {

// Identifiers, byte swaps and hexadecimal appends.
class Util {
public:
    // A random version-4 UUID: 36 lower-case characters, 8-4-4-4-12. Every bit comes from the
    // operating system's random source, as the ids name files that must not collide.
    static std::string CreateUUID();
    static uint32_t swap32(uint32_t value);
    static uint16_t swap16(uint16_t value);
    // Append 8, 4 or 2 lower-case hexadecimal digits, most significant first.
    static void appendHex(std::string& text, uint32_t value);
    static void appendHex(std::string& text, uint16_t value);
    static void appendHex(std::string& text, uint8_t value);
};

}  // namespace pelor::sdk

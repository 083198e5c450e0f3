// Small text and byte helpers of the data manager: leading integers, UUIDs, saturating numbers.
#include "core/util/Util.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/util/RandomBytes.h"

namespace pelor::ubodatamanager {

namespace {

// Builds and reads small pieces of text and bytes: fixed-width hexadecimal, UUIDs, leading decimal
// integers, literal replacement and whole files. The appendHex overloads go through AppendDigits,
// which writes the highest digit first and so keeps leading zeros. A UUID takes two steps, which
// uuid joins: RandomUuidBytes draws and marks the bytes, then FormatUuid turns them into text.
// Nothing is kept between calls.
void AppendDigits(std::string& text, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xF];
    }
}

}  // namespace

namespace util {

void RandomUuidBytes(unsigned char bytes[16]) {
    util::RandomBytes(bytes, 16);
    // The high half of byte 6 becomes 4 and the top two bits of byte 8 become 10, which leaves 122
    // random bits.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
}

std::string FormatUuid(const unsigned char bytes[16], bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

// The decimal integer at the start of text: leading white space, an optional sign, digits up
// to the first non-digit. False when there is no digit or the value leaves [low, high].
bool LeadingInteger(const std::string& text, long long low, long long high, long long& out) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude, so that the lowest 64-bit value is reachable.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(-(low + 1)) + 1
                                              : static_cast<unsigned long long>(high);
    unsigned long long magnitude = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
        digits = true;
    }
    if (!digits) {
        return false;
    }
    // The unsigned negation wraps modulo 2^64, so a magnitude of 2^63 turns into the lowest long
    // long without signed overflow.
    out = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

int SaturatingInt(long double value) {
    // NaN must be caught first: both comparisons below are false for it, and it would reach the
    // cast.
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= INT_MIN) {
        return INT_MIN;
    }
    if (value >= INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace util

std::string Util::strReplace(const std::string& text, const std::string& search,
                             const std::string& replacement) const {
    std::string result = text;
    // find matches an empty search at every position, so without this return the loop would never
    // end.
    if (search.empty()) {
        return result;
    }
    // Resuming behind the inserted text also lets the loop end when replacement contains search,
    // as when a is replaced by aa.
    for (std::size_t at = result.find(search); at != std::string::npos;
         at = result.find(search, at + replacement.size())) {
        result.replace(at, search.size(), replacement);
    }
    return result;
}

std::string Util::uuid() const {
    unsigned char bytes[16];
    util::RandomUuidBytes(bytes);
    return util::FormatUuid(bytes, false);
}

std::uint32_t Util::swap32(std::uint32_t value) const {
    return __builtin_bswap32(value);
}

std::uint16_t Util::swap16(std::uint16_t value) const {
    return __builtin_bswap16(value);
}

void Util::appendHex(std::string& text, std::uint32_t value) const {
    // The argument's type, not its value, sets the width: 0x2A gives 0000002a here, 002a as 16
    // bits and 2a as 8 bits.
    AppendDigits(text, value, 8);
}

void Util::appendHex(std::string& text, std::uint16_t value) const {
    AppendDigits(text, value, 4);
}

void Util::appendHex(std::string& text, std::uint8_t value) const {
    AppendDigits(text, value, 2);
}

std::string Util::readTextFile(const std::string& folder, const std::string& name) const {
    std::ifstream file(folder + name, std::ios::binary);
    if (!file) {
        return "";
    }
    std::ostringstream text;
    // For an empty file this insertion sets failbit on text, but str() still gives the empty
    // string, the same result as for a file that did not open.
    text << file.rdbuf();
    return text.str();
}

}  // namespace pelor::ubodatamanager

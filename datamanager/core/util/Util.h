// Small text and byte helpers of the data manager.
#pragma once

#include <cstdint>
#include <string>

namespace pelor::ubodatamanager {

// Small text and byte helpers of the data manager. Holds no state.
class Util {
public:
    Util() = default;
    ~Util() = default;

    // Every occurrence of search replaced by replacement, left to right; inserted text is not
    // searched again. An empty search text leaves the text unchanged.
    std::string strReplace(const std::string& text, const std::string& search,
                           const std::string& replacement) const;
    // A random version-4 UUID, 36 lower-case characters, from 16 bytes of the kernel's random
    // source.
    std::string uuid() const;
    std::uint32_t swap32(std::uint32_t value) const;
    std::uint16_t swap16(std::uint16_t value) const;
    void appendHex(std::string& text, std::uint32_t value) const;
    void appendHex(std::string& text, std::uint16_t value) const;
    void appendHex(std::string& text, std::uint8_t value) const;
    // The whole file at folder + name (no separator inserted); empty when it cannot be opened.
    std::string readTextFile(const std::string& folder, const std::string& name) const;
};

namespace util {

// The 16 bytes of a random version-4 UUID (RFC 4122 version and variant bits set).
void RandomUuidBytes(unsigned char bytes[16]);

// The decimal integer at the start of text: leading white space, an optional sign, digits up
// to the first non-digit. False, and out unchanged, when there is no digit or the value leaves
// [low, high].
bool LeadingInteger(const std::string& text, long long low, long long high, long long& out);

// A UUID's bytes as 8-4-4-4-12 hexadecimal digits, lower or upper case.
std::string FormatUuid(const unsigned char bytes[16], bool upperCase);

// The number cut toward zero and held within the range of int (NaN gives 0): a number beyond
// the range has no defined plain conversion.
int SaturatingInt(long double value);

}  // namespace util

}  // namespace pelor::ubodatamanager

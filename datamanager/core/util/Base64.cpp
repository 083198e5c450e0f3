// Base64 encoding and decoding.
#include "core/util/Base64.h"

#include <cstring>

namespace pelor::ubodatamanager::util {

namespace {

// Turns bytes into Base64 text, with optional line breaks. AppendBase64 grows the output once by
// the exact Base64Length and then fills it through a cursor, so the length formula and the writing
// loop must stay in agreement. EncodeGroups handles whole groups of 3 bytes, and EncodeRest pads
// what is left.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the 4 * (size / 3) characters of the whole groups of 3 bytes.
char* EncodeGroups(const uint8_t* data, std::size_t size, char* out) {
    for (const uint8_t* end = data + size / 3 * 3; data != end; data += 3, out += 4) {
        const uint32_t v = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
        // v has 24 bits, so the top index needs no mask. The bytes of "Man" give "TWFu".
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
    }
    return out;
}

// The last 1 or 2 bytes as a padded group of 4 characters.
char* EncodeRest(const uint8_t* data, std::size_t rest, char* out) {
    // Absent bytes count as zero bits: the single byte "M" gives "TQ==".
    uint32_t v = uint32_t{data[0]} << 16;
    if (rest == 2) v |= uint32_t{data[1]} << 8;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
    return out + 4;
}

}  // namespace

std::size_t Base64Length(std::size_t size, std::size_t lineLength, std::size_t separatorLength) {
    const std::size_t characters = (size + 2) / 3 * 4;
    // Also keeps characters - 1 from wrapping around when there is no text.
    if (lineLength == 0 || characters == 0) return characters;
    // With lines of 76 and a 2-character separator, 57 bytes give 76 characters and no separator;
    // 58 give 80 + 79 / 76 * 2 = 82.
    return characters + (characters - 1) / lineLength * separatorLength;
}

void AppendBase64(std::string& out, const uint8_t* data, std::size_t size, std::size_t lineLength,
                  std::string_view separator) {
    const std::size_t start = out.size();
    out.resize(start + Base64Length(size, lineLength, separator.size()));
    char* cursor = out.data() + start;
    const std::size_t lineBytes = lineLength / 4 * 3;  // bytes of one whole line
    std::size_t done = 0;
    // The strict comparison leaves a last full line to the code below, so no separator follows it.
    while (lineBytes > 0 && size - done > lineBytes) {
        cursor = EncodeGroups(data + done, lineBytes, cursor);
        done += lineBytes;
        std::memcpy(cursor, separator.data(), separator.size());
        cursor += separator.size();
    }
    const std::size_t last = size - done;
    cursor = EncodeGroups(data + done, last, cursor);
    if (last % 3 != 0) EncodeRest(data + done + last / 3 * 3, last % 3, cursor);
}

std::string Base64Encode(const uint8_t* data, std::size_t size) {
    std::string out;
    AppendBase64(out, data, size);
    return out;
}

std::string Base64EncodeLines(const uint8_t* data, std::size_t size) {
    std::string out;
    AppendBase64(out, data, size, 76, "\r\n");
    return out;
}

}  // namespace pelor::ubodatamanager::util

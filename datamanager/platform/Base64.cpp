/*
 * Encodes bytes as Base64 text in one pass: whole groups of three bytes first, then a padded group
 * for one or two left over, every character going through one helper that also breaks the lines.
 */
#include "platform/Base64.h"

namespace pelor::ubodatamanager::platform {

std::string Base64Encode(const unsigned char* data, std::size_t size, std::size_t lineLength) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t plain = (size + 2) / 3 * 4;
    // The minus one keeps a full last line from counting a break: 8 characters at lineLength 4
    // give 7 / 4 = 1.
    const std::size_t breaks = lineLength > 0 && plain > 0 ? (plain - 1) / lineLength : 0;
    std::string text;
    text.reserve(plain + 2 * breaks);
    std::size_t column = 0;
    auto put = [&](char c) {
        if (lineLength > 0 && column == lineLength) {
            text += "\r\n";
            column = 0;
        }
        text += c;
        ++column;
    };
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned value = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        put(kAlphabet[(value >> 18) & 63]);
        put(kAlphabet[(value >> 12) & 63]);
        put(kAlphabet[(value >> 6) & 63]);
        put(kAlphabet[value & 63]);
    }
    if (i < size) {
        const bool two = i + 1 < size;
        // A single last byte 0x4D gives "TQ==".
        const unsigned value = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
        put(kAlphabet[(value >> 18) & 63]);
        put(kAlphabet[(value >> 12) & 63]);
        put(two ? kAlphabet[(value >> 6) & 63] : '=');
        put('=');
    }
    return text;
}

}  // namespace pelor::ubodatamanager::platform

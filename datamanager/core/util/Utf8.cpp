// UTF-8 checks and repair.
#include "core/util/Utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelor::ubodatamanager::util {

namespace {

// Length of the well-formed sequence starting at text[i], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    // Reads without a bounds check: byte(0) relies on the caller passing i below the size, and the
    // later bytes are read only after the length test has shown that they exist.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // low and high bound the second byte only. The lead bytes E0, ED, F0 and F4 narrow them; third
    // and fourth bytes may use the full range 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Whether the 64 bytes at p are all ASCII.
bool IsAsciiBlock(const char* p) {
#if defined(__SSE2__)
    const auto load = [p](int k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    };
    // OR keeps the top bit of every byte, so a single test of the combined value answers for all
    // 64 bytes.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(load(0), load(1)), _mm_or_si128(load(2), load(3)));
    return _mm_movemask_epi8(any) == 0;
#else
    std::uint64_t words[8];
    std::memcpy(words, p, sizeof words);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) any |= word;
    return (any & 0x8080808080808080ULL) == 0;
#endif
}

}  // namespace

std::string ToValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            // Only one byte is given up, so the bytes after a broken lead are examined afresh: E2
            // 82 41 gives two replacement characters and then the letter A.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        while (i + 64 <= size && IsAsciiBlock(data + i)) i += 64;
        // Up to the next non-ASCII byte, or to the end of the text.
        while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
        // The ASCII skip may have reached the end, where SequenceLength would have no lead byte to
        // read.
        if (i == size) break;
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace pelor::ubodatamanager::util

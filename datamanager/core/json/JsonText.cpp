// JSON text parsed with a nesting limit, and the fast check of a JSON object text.
#include "core/json/JsonText.h"

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

using Byte = const unsigned char*;

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void SkipSpace(Byte& p, Byte end) {
    while (p < end && IsSpace(*p)) ++p;
}

// Whether c may follow a backslash alone (every escape but \uXXXX).
constexpr bool IsSimpleEscape(unsigned char c) {
    return c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' ||
           c == 't';
}

// Skips the bytes of a string that need no second look: plain bytes, 16 at a time where the
// processor compares so many at once, and the escapes of one character. Page texts of a work are
// long strings full of escaped quotes. Stops at a quote, a control character, a \u escape, a
// malformed escape or the end.
Byte SkipPlainStringBytes(Byte p, Byte end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
        const int mask = _mm_movemask_epi8(special);
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += __builtin_ctz(static_cast<unsigned>(mask));
        if (*p != '\\' || end - p < 2 || !IsSimpleEscape(p[1])) return p;
        p += 2;
    }
#endif
    while (p < end) {
        const unsigned char c = *p;
        if (c == '\\' && end - p >= 2 && IsSimpleEscape(p[1])) {
            p += 2;
        } else if (c == '"' || c == '\\' || c < 0x20) {
            return p;
        } else {
            ++p;
        }
    }
    return p;
}

int HexValue(unsigned char c) {
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The code unit of \uXXXX with p at its 'u'; p ends behind it. -1 when malformed.
int ScanEscapedUnit(Byte& p, Byte end) {
    if (end - p < 5 || !IsHexDigit(p[1]) || !IsHexDigit(p[2]) || !IsHexDigit(p[3]) ||
        !IsHexDigit(p[4])) {
        return -1;
    }
    const int unit =
        (HexValue(p[1]) << 12) | (HexValue(p[2]) << 8) | (HexValue(p[3]) << 4) | HexValue(p[4]);
    p += 5;
    return unit;
}

#if defined(__SSE2__)
// Per byte of a 64-byte block (bit i for byte i): quotes, backslashes, control characters and the
// characters that may follow a backslash alone.
struct BlockMasks {
    uint64_t quote = 0;
    uint64_t backslash = 0;
    uint64_t control = 0;
    uint64_t simpleEscape = 0;
};

BlockMasks MasksOf(Byte p) {
    const auto bits = [](__m128i m) {
        return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(m)));
    };
    BlockMasks masks;
    const __m128i control = _mm_set1_epi8(0x1F);
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i quote = is('"');
        const __m128i backslash = is('\\');
        const __m128i simple = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(is('/'), is('b'))),
            _mm_or_si128(_mm_or_si128(is('f'), is('n')), _mm_or_si128(is('r'), is('t'))));
        const int shift = 16 * i;
        masks.quote |= bits(quote) << shift;
        masks.backslash |= bits(backslash) << shift;
        masks.control |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, control), control)) << shift;
        masks.simpleEscape |= bits(simple) << shift;
    }
    return masks;
}

// Scans a string from p (behind its opening quote) in whole 64-byte blocks without a branch per
// escape: the escaped bytes of a block follow from its backslash runs (a byte is escaped when an
// odd run of backslashes ends just before it). True with p behind the closing quote; false with
// p where the byte-wise scan must go on (a block holding a \u escape, a malformed escape or a
// control character, or the last bytes).
bool ScanStringBlocks(Byte& p, Byte end) {
    constexpr uint64_t kEven = 0x5555555555555555ULL;
    uint64_t previousEscaped = 0;  // 1 when the block's first byte is escaped
    while (end - p >= 64) {
        const BlockMasks masks = MasksOf(p);
        const uint64_t escapes = masks.backslash & ~previousEscaped;
        const uint64_t followsEscape = (escapes << 1) | previousEscaped;
        const uint64_t oddStarts = escapes & ~kEven & ~followsEscape;
        uint64_t evenStarts = 0;
        const bool carry = __builtin_add_overflow(oddStarts, escapes, &evenStarts);
        const uint64_t escaped = (kEven ^ (evenStarts << 1)) & followsEscape;
        const uint64_t closing = masks.quote & ~escaped;
        const uint64_t before = closing != 0 ? (closing & (0 - closing)) - 1 : ~uint64_t{0};
        if (((masks.control | (escaped & ~masks.simpleEscape)) & before) != 0) break;
        if (closing != 0) {
            p += __builtin_ctzll(closing) + 1;
            return true;
        }
        previousEscaped = carry ? 1 : 0;
        p += 64;
    }
    // The byte-wise scan starts at the backslash that escapes the block's first byte.
    if (previousEscaped != 0) --p;
    return false;
}
#endif

// A string from its opening quote at p; p ends behind the closing quote.
bool ScanString(Byte& p, Byte end) {
    ++p;
#if defined(__SSE2__)
    if (ScanStringBlocks(p, end)) return true;
#endif
    for (;;) {
        p = SkipPlainStringBytes(p, end);
        if (p >= end || *p < 0x20) return false;
        if (*p == '"') {
            ++p;
            return true;
        }
        if (++p >= end) return false;
        switch (*p) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                ++p;
                break;
            case 'u': {
                // A high surrogate must be followed by an escaped low one; a low one alone is
                // refused, as the parser refuses both.
                const int unit = ScanEscapedUnit(p, end);
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
                    ++p;
                    const int low = ScanEscapedUnit(p, end);
                    if (low < 0xDC00 || low > 0xDFFF) return false;
                }
                break;
            }
            default:
                return false;
        }
    }
}

bool ScanDigits(Byte& p, Byte end) {
    const Byte start = p;
    while (p < end && IsDigit(*p)) ++p;
    return p > start;
}

// -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
bool ScanNumber(Byte& p, Byte end) {
    if (p < end && *p == '-') ++p;
    if (p < end && *p == '0') {
        ++p;
    } else if (!ScanDigits(p, end)) {
        return false;
    }
    if (p < end && *p == '.' && !ScanDigits(++p, end)) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!ScanDigits(p, end)) return false;
    }
    return true;
}

bool ScanWord(Byte& p, Byte end, std::string_view word) {
    if (static_cast<std::size_t>(end - p) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(p), word.size()) != word) {
        return false;
    }
    p += word.size();
    return true;
}

}  // namespace

bool IsJsonObjectText(std::string_view text) {
    Byte p = reinterpret_cast<Byte>(text.data());
    const Byte end = p + text.size();
    SkipSpace(p, end);
    if (p == end || *p != '{') return false;
    // The open containers, '{' or '['; what comes next depends on the state.
    std::vector<unsigned char> open;
    enum class Next { ObjectStart, Key, ArrayStart, Value, AfterValue } next = Next::Value;
    for (;;) {
        SkipSpace(p, end);
        if (next == Next::AfterValue && open.empty()) return p == end;
        if (p == end) return false;
        switch (next) {
            case Next::ObjectStart:
                if (*p == '}') {
                    ++p, open.pop_back(), next = Next::AfterValue;
                    continue;
                }
                [[fallthrough]];
            case Next::Key:
                if (*p != '"' || !ScanString(p, end)) return false;
                SkipSpace(p, end);
                if (p == end || *p != ':') return false;
                ++p, next = Next::Value;
                continue;
            case Next::ArrayStart:
                if (*p == ']') {
                    ++p, open.pop_back(), next = Next::AfterValue;
                    continue;
                }
                [[fallthrough]];
            case Next::Value: {
                const unsigned char c = *p;
                if (c == '{' || c == '[') {
                    if (open.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
                    open.push_back(c);
                    ++p, next = c == '{' ? Next::ObjectStart : Next::ArrayStart;
                    continue;
                }
                const bool ok = c == '"'                 ? ScanString(p, end)
                                : c == '-' || IsDigit(c) ? ScanNumber(p, end)
                                : c == 't'               ? ScanWord(p, end, "true")
                                : c == 'f'               ? ScanWord(p, end, "false")
                                                         : ScanWord(p, end, "null");
                if (!ok) return false;
                next = Next::AfterValue;
                continue;
            }
            case Next::AfterValue: {
                const unsigned char top = open.back();
                if (*p == ',') {
                    ++p, next = top == '{' ? Next::Key : Next::Value;
                } else if ((*p == '}' && top == '{') || (*p == ']' && top == '[')) {
                    ++p, open.pop_back();
                } else {
                    return false;
                }
                continue;
            }
        }
    }
}

}  // namespace pelor::ubodatamanager::json

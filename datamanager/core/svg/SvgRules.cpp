// The text rules of the SVG checker: references, CSS references and script names.
#include "core/svg/SvgRules.h"

#include <algorithm>
#include <cstring>

namespace svgcheck {

namespace {

// Judges links, CSS texts and script names held in byte ranges, and stops at the first violation.
// A single reference goes through check_script and then check_iri; that order makes a
// "javascript:" link report 1003 rather than the 2002 that check_iri gives other foreign schemes.
// A style text is first decoded by decode_css, then read by four scans in check_css, which find
// their targets with FindTarget or QuotedEnd and pass them to those two tests. Nothing is kept
// between calls, and the record is written only on a violation, so a pass leaves it as the caller
// set it.
bool Fail(error_info* info, int32_t code) {
    info->code = code;
    return false;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII only: a hyphen or a byte of a UTF-8 sequence ends a word, so "my-url(" still holds a url
// token for check_funciri.
bool IsWordChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsSlash(char c) {
    return c == '/' || c == '\\';
}
// The -1 for other characters doubles as decode_css's test for whether an escape is numeric.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool IsCssNewline(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}
bool IsCssWhitespace(char c) {
    return is_linear_whitespace(c) || c == '\f';
}

// Only the text is lowered, so the prefix must be given in lower case or it can never match.
bool StartsWithIgnoreCase(const char* p, const char* end, std::string_view prefix) {
    if (end - p < static_cast<std::ptrdiff_t>(prefix.size())) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(p[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Expects a code point of at most 0x10FFFF that is no surrogate; decode_css replaces the others
// before the call.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The target of a functional reference whose "(" ends just before p.
struct Target {
    const char* start;
    const char* stop;
    // Set when the closing quote or parenthesis is absent; check_iri accepts an empty reference
    // only in that case.
    bool atTextEnd;
    bool empty;  // url() or url( ): nothing between the parentheses
};

// A backslash takes the next character with it, so an escaped quote does not end the string. This
// relies on decode_css leaving decoded quotes and backslashes escaped. Without a closing quote the
// result is end.
const char* QuotedEnd(const char* p, const char* end, char quote) {
    while (p < end && *p != quote) {
        p += (*p == '\\' && p + 1 < end) ? 2 : 1;
    }
    return std::min(p, end);
}

// The target excludes its quotes: for url( 'a.png' ) it is a.png, and stop is on the closing
// quote. An unquoted target runs to the first ")" and may keep trailing spaces, which
// clean_reference strips later.
Target FindTarget(const char* p, const char* end) {
    p = skip_linear_whitespace(p, end);
    if (p < end && *p == ')') {
        return {p, p, false, true};
    }
    const char* start = p;
    const char* stop = nullptr;
    if (p < end && (*p == '"' || *p == '\'')) {
        start = p + 1;
        stop = QuotedEnd(start, end, *p);
    } else {
        stop = std::find(p, end, ')');
    }
    return {start, stop, stop == end, false};
}

// A reference that must be neither script nor outside the template.
bool CheckReference(const char* start, const char* stop, bool atTextEnd, error_info* info) {
    return check_script(start, stop, info, true) && check_iri(start, stop, atTextEnd, info);
}

// Visits each occurrence of the word (any case) with the position just after it. The visitor
// answers where the search goes on (past what it consumed, so that no text is scanned again for
// an occurrence inside it), or null after a violation.
template <typename Visit>
bool ForEachIgnoreCase(const char* begin, const char* end, std::string_view word, Visit visit) {
    // The visitor must return a position at or after the one it received; this guarantees progress
    // and one pass over the text. No word boundary is required, so "curl(" is visited for "url"
    // and "-webkit-image-set(" for "image-set".
    const char* p = begin;
    while (end - p >= static_cast<std::ptrdiff_t>(word.size())) {
        if (Lower(*p) == word[0] && StartsWithIgnoreCase(p, end, word)) {
            p = visit(p + word.size());
            if (p == nullptr) {
                return false;
            }
        } else {
            ++p;
        }
    }
    return true;
}

// Where the search goes on after a target.
const char* After(const Target& target, const char* end) {
    // Steps over the closing quote or parenthesis, but never beyond end when the target was
    // unclosed.
    return target.stop < end ? target.stop + 1 : end;
}

// Complements check_funciri, which looks at the first lower-case token only: here each url( in any
// case is tested, but for the script scheme alone.
bool CheckAllScriptSchemes(const char* begin, const char* end, error_info* info) {
    return ForEachIgnoreCase(begin, end, "url", [&](const char* p) -> const char* {
        p = skip_linear_whitespace(p, end);
        if (p >= end || *p != '(') {
            return p;
        }
        Target target = FindTarget(p + 1, end);
        if (!target.empty && !check_script(target.start, target.stop, info, true)) {
            return nullptr;
        }
        return After(target, end);
    });
}

// Handles both forms, a quoted string and url(...). The target must satisfy the image rules of
// check_iri, so @import "a.css" fails with 2003.
bool CheckImports(const char* begin, const char* end, error_info* info) {
    return ForEachIgnoreCase(begin, end, "@import", [&](const char* p) -> const char* {
        while (p < end && IsCssWhitespace(*p)) {
            ++p;
        }
        Target target{p, p, false, true};
        if (p < end && (*p == '"' || *p == '\'')) {
            const char* stop = QuotedEnd(p + 1, end, *p);
            target = {p + 1, stop, stop == end, false};
        } else if (StartsWithIgnoreCase(p, end, "url")) {
            const char* open = skip_linear_whitespace(p + 3, end);
            if (open >= end || *open != '(') {
                // "url" without a parenthesis is no target; the search resumes here.
                return open;
            }
            target = FindTarget(open + 1, end);
        } else {
            return p;
        }
        if (!target.empty && !CheckReference(target.start, target.stop, target.atTextEnd, info)) {
            return nullptr;
        }
        return After(target, end);
    });
}

bool CheckImageSets(const char* begin, const char* end, error_info* info) {
    return ForEachIgnoreCase(begin, end, "image-set", [&](const char* p) -> const char* {
        p = skip_linear_whitespace(p, end);
        if (p >= end || *p != '(') {
            return p;
        }
        // Counts nested parentheses so that the scan ends at the one closing image-set. Strings
        // are judged at any depth, including one inside a nested url("...").
        int depth = 1;
        for (++p; p < end && depth > 0;) {
            if (*p == '"' || *p == '\'') {
                const char* stop = QuotedEnd(p + 1, end, *p);
                if (!CheckReference(p + 1, stop, stop == end, info)) {
                    return nullptr;
                }
                // Jumps over the whole string, so a parenthesis inside it does not change the
                // depth.
                p = stop < end ? stop + 1 : end;
                continue;
            }
            depth += *p == '(' ? 1 : (*p == ')' ? -1 : 0);
            ++p;
        }
        return p;
    });
}

}  // namespace

bool is_linear_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

const char* skip_linear_whitespace(const char* p, const char* end) {
    while (p < end && is_linear_whitespace(*p)) {
        ++p;
    }
    return p;
}

const char* next_linear_whitespace(const char* p, const char* end) {
    while (p < end && !is_linear_whitespace(*p)) {
        ++p;
    }
    return p;
}

bool starts_with(const char* p, const char* end, std::string_view prefix) {
    return end - p >= static_cast<std::ptrdiff_t>(prefix.size()) &&
           std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

bool starts_with_scheme(const char* p, const char* end, std::string_view scheme, bool anyCase) {
    if (!(anyCase ? StartsWithIgnoreCase(p, end, scheme) : starts_with(p, end, scheme))) {
        return false;
    }
    p = skip_linear_whitespace(p + scheme.size(), end);
    return p < end && *p == ':';
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".", then ":". In "img/a:b.png"
// the slash comes before the colon, so the reference counts as relative.
bool is_absolute_iri(const char* p, const char* end) {
    p = skip_linear_whitespace(p, end);
    if (p >= end || !IsLetter(*p)) {
        return false;
    }
    ++p;
    while (p < end && (IsLetter(*p) || IsDigit(*p) || *p == '+' || *p == '-' || *p == '.')) {
        ++p;
    }
    p = skip_linear_whitespace(p, end);
    return p < end && *p == ':';
}

bool contains_absolute_iri(const char* p, const char* end) {
    while (true) {
        p = skip_linear_whitespace(p, end);
        if (p >= end) {
            return false;
        }
        if (is_absolute_iri(p, end)) {
            return true;
        }
        p = next_linear_whitespace(p, end);
    }
}

bool ends_with_ignore_case(const char* start, const char* end, std::string_view suffix) {
    if (end - start < static_cast<std::ptrdiff_t>(suffix.size())) {
        return false;
    }
    return StartsWithIgnoreCase(end - suffix.size(), end, suffix);
}

std::string clean_reference(const char* start, const char* end) {
    std::string out;
    out.reserve(static_cast<size_t>(end - start));
    // These three characters go first, wherever they are, so "java\nscript:" comes out as
    // "javascript:" and cannot hide its scheme.
    for (const char* p = start; p < end; ++p) {
        if (*p != '\t' && *p != '\n' && *p != '\r') {
            out += *p;
        }
    }
    // The unsigned cast keeps UTF-8 bytes from 0x80 up from comparing as negative, and so being
    // stripped, where char is signed.
    auto isControlOrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    size_t first = 0;
    while (first < out.size() && isControlOrSpace(out[first])) {
        ++first;
    }
    size_t last = out.size();
    while (last > first && isControlOrSpace(out[last - 1])) {
        --last;
    }
    return out.substr(first, last - first);
}

bool check_script(const char* start, const char* end, error_info* info, bool anyCase) {
    // The test of clean_reference's result, read as a stream: only the scheme's few characters
    // are looked at, however long the reference.
    const char* p = start;
    // Gives the next character that clean_reference would keep, or -1 at the end. Going through
    // unsigned char keeps a high byte from looking like that -1.
    auto next = [&]() -> int {
        while (p < end && (*p == '\t' || *p == '\n' || *p == '\r')) {
            ++p;
        }
        return p < end ? static_cast<unsigned char>(*p++) : -1;
    };
    int c = next();
    while (c >= 0 && c <= 0x20) {
        c = next();
    }
    for (char want : std::string_view("javascript")) {
        if (c < 0 || (anyCase ? Lower(static_cast<char>(c)) : static_cast<char>(c)) != want) {
            return true;
        }
        c = next();
    }
    // Spaces before the colon are tolerated: "javascript :" is refused too, while "javascript.png"
    // ends on "." and passes.
    while (c == ' ') {
        c = next();
    }
    return c == ':' ? Fail(info, kJavascriptReference) : true;
}

bool check_iri(const char* start, const char* end, bool atTextEnd, error_info* info) {
    const std::string ref = clean_reference(start, end);
    const char* p = ref.data();
    const char* stop = p + ref.size();
    if (ref.empty()) {
        // An empty reference passes only where the text itself ends: url('') does not.
        return atTextEnd ? true : Fail(info, kRelativeNotImage);
    }
    // A fragment points into the same document, so no further rule applies.
    if (ref[0] == '#') {
        return true;
    }
    // Must precede the test for a single leading slash below, which would report 2003 instead.
    // Backslashes count because URL parsers may read them as slashes.
    if (ref.size() >= 2 && IsSlash(ref[0]) && IsSlash(ref[1])) {
        return Fail(info, kOutsideReference);  // a network path: another host
    }
    if (is_absolute_iri(p, stop)) {
        // The scheme is compared in lower case only, so "DATA:" is refused as an outside
        // reference.
        if (!starts_with_scheme(p, stop, "data")) {
            return Fail(info, kOutsideReference);
        }
        // Only raster images: an HTML page or a nested SVG would escape the check.
        const char* type = skip_linear_whitespace(std::find(p, stop, ':') + 1, stop);
        const char* typeEnd = type;
        while (typeEnd < stop && *typeEnd != ';' && *typeEnd != ',') {
            ++typeEnd;
        }
        while (typeEnd > type && is_linear_whitespace(typeEnd[-1])) {
            --typeEnd;
        }
        std::string media;
        for (const char* c = type; c < typeEnd; ++c) {
            media += Lower(*c);
        }
        if (media == "image/png" || media == "image/jpeg" || media == "image/jpg" ||
            media == "image/gif") {
            return true;
        }
        return Fail(info, kOutsideReference);
    }
    if (ref.find('\\') != std::string::npos || ref[0] == '/') {
        return Fail(info, kRelativeNotImage);
    }
    // Compared in any case, so "logo.PNG" passes. The suffix must end the whole reference:
    // "a.png?x" fails.
    for (std::string_view suffix : {".gif", ".jpeg", ".jpg", ".vux", ".png"}) {
        if (ends_with_ignore_case(p, stop, suffix)) {
            return true;
        }
    }
    return Fail(info, kRelativeNotImage);
}

bool check_href(std::string_view value, error_info* info) {
    const char* begin = value.data();
    const char* end = begin + value.size();
    // The true lets an empty href pass. check_script compares exact case here, yet "JavaScript:x"
    // is still refused: check_iri sees a scheme other than data and gives 2002.
    return check_script(begin, end, info) && check_iri(begin, end, true, info);
}

bool check_funciri(const char* start, const char* end, error_info* info) {
    // Recognizes the token one character at a time. In "curl(" the c leads to kInWord, so the
    // following "url" does not count; white space between "url" and "(" is allowed.
    enum State { kBoundary, kInWord, kAfterU, kAfterUr, kAfterUrl } state = kBoundary;
    const char* p = start;
    for (; p < end; ++p) {
        const char c = *p;
        const bool white = is_linear_whitespace(c);
        bool found = false;
        switch (state) {
            case kBoundary:
                state = white           ? kBoundary
                        : c == 'u'      ? kAfterU
                        : IsWordChar(c) ? kInWord
                                        : kBoundary;
                break;
            case kInWord:
                state = white || !IsWordChar(c) ? kBoundary : kInWord;
                break;
            case kAfterU:
                state = white ? kBoundary : c == 'r' ? kAfterUr : kInWord;
                break;
            case kAfterUr:
                state = white ? kBoundary : c == 'l' ? kAfterUrl : kInWord;
                break;
            case kAfterUrl:
                found = c == '(';
                state = white ? kAfterUrl : kInWord;
                break;
        }
        // Leaves the loop before p advances, so p stays on the parenthesis; p at end therefore
        // means that no token was found.
        if (found) {
            break;
        }
    }
    if (p >= end) {
        return true;
    }
    Target target = FindTarget(p + 1, end);
    if (target.empty) {
        return true;
    }
    return check_script(target.start, target.stop, info) &&
           check_iri(target.start, target.stop, target.atTextEnd, info);
}

std::string decode_css(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t close = text.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A lone backslash at the very end is dropped.
        if (i + 1 >= n) {
            ++i;
            continue;
        }
        const char next = text[i + 1];
        if (IsCssNewline(next)) {  // a line continuation
            i += (next == '\r' && i + 2 < n && text[i + 2] == '\n') ? 3 : 2;
            continue;
        }
        // A non-hexadecimal character stands for itself: "u\rl(" becomes "url(".
        if (HexValue(next) < 0) {
            if (next == '"' || next == '\'' || next == '\\') {
                out += '\\';
            }
            out += next;
            i += 2;
            continue;
        }
        uint32_t cp = 0;
        size_t j = i + 1;
        // Takes at most six digits, which also keeps cp from overflowing. In "\75 rl(" the digits
        // give 7 * 16 + 5 = 117, the letter u; the one white space after them belongs to the
        // escape, so the result is "url(".
        for (int digits = 0; digits < 6 && j < n && HexValue(text[j]) >= 0; ++digits, ++j) {
            cp = cp * 16 + static_cast<uint32_t>(HexValue(text[j]));
        }
        if (j < n && IsCssWhitespace(text[j])) {
            j += (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ? 2 : 1;
        }
        // Zero, surrogates and values beyond Unicode become U+FFFD, which AppendUtf8 can encode.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = 0xFFFD;
        }
        if (cp == '"' || cp == '\'' || cp == '\\') {
            out += '\\';
        }
        AppendUtf8(out, cp);
        i = j;
    }
    return out;
}

bool check_css(std::string_view text, error_info* info) {
    // Must outlive the block below, because text becomes a view into it.
    std::string decoded;
    // Without a backslash or a comment opener decoding would change nothing, so the copy is saved.
    if (text.find('\\') != std::string_view::npos || text.find("/*") != std::string_view::npos) {
        decoded = decode_css(text);
        text = decoded;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    return check_funciri(begin, end, info) && CheckAllScriptSchemes(begin, end, info) &&
           CheckImports(begin, end, info) && CheckImageSets(begin, end, info);
}

}  // namespace svgcheck

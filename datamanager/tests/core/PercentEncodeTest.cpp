// Tests of the percent-encoder of URL components against hand-encoded texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/util/PercentEncode.h"

namespace {

using pelor::ubodatamanager::util::kUnreservedMarks;
using pelor::ubodatamanager::util::PercentEncode;

TEST(PercentEncode, KeepsLettersDigitsAndTheGivenSetOnly) {
    struct Row {
        std::string text;
        std::string_view kept;
        const char* encoded;
    };
    const Row rows[] = {
        {"", kUnreservedMarks, ""},
        {"Az09-._~", kUnreservedMarks, "Az09-._~"},
        {"a/b c&d=e?f#g", kUnreservedMarks, "a%2Fb%20c%26d%3De%3Ff%23g"},
        {"a/b c&d=e?f#g", "-._~!$&'()*+,;=:@/?", "a/b%20c&d=e?f%23g"},
        {"100%", "%", "100%"},
        {"100%", "", "100%25"},
        // Every byte of a UTF-8 sequence on its own, upper-case digits.
        {"\xc3\xa4\xe2\x82\xac", kUnreservedMarks, "%C3%A4%E2%82%AC"},
        // NUL, control bytes and DEL are never kept, whatever the set.
        {std::string("a\0b", 3), kUnreservedMarks, "a%00b"},
        {"\t\x7f\xff", "-", "%09%7F%FF"},
        // Marks outside the set are encoded even when they are harmless elsewhere.
        {"-._~", "", "%2D%2E%5F%7E"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PercentEncode(row.text, row.kept), row.encoded)
            << "text " << row.text << " kept " << row.kept;
    }
}

TEST(PercentEncode, BytesAboveAsciiAreEncodedEvenWhenListed) {
    // A kept set can only keep ASCII characters: a byte of a multi-byte sequence never stands
    // alone in a URL.
    EXPECT_EQ(PercentEncode("\xc3\xa4", "\xc3\xa4"), "%C3%A4");
}

}  // namespace

// The grammar check for JSON object texts, against hand-made cases and against nlohmann-json's
// own parser on cut and mutated texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/json/JsonText.h"
#include "core/util/Utf8.h"

namespace {

using pelor::ubodatamanager::json::IsJsonObjectText;
using pelor::ubodatamanager::util::IsValidUtf8;

// A table of texts and verdicts: the accepted objects come first, then texts of another type, cut
// texts and single grammar slips such as a leading zero or a trailing comma.
TEST(JsonObjectText, HandMadeCases) {
    struct Row {
        const char* text;
        bool object;
    };
    const Row rows[] = {
        {"{}", true},
        {" \r\n\t{ } \n", true},
        {R"({"a":[1,-0,2.5e-3,1E+9,true,false,null,"x\u00e9\n\"\\\/"],"b":{"c":{}}})", true},
        {R"({"a":"\ud83d\ude00"})", true},
        {"", false},
        {"   ", false},
        {"[]", false},
        {"\"text\"", false},
        {"null", false},
        {"{", false},
        {"{\"a\"", false},
        {"{\"a\":", false},
        {"{\"a\":1,}", false},
        {"{,}", false},
        {"{\"a\":01}", false},
        {"{\"a\":1.}", false},
        {"{\"a\":.5}", false},
        {"{\"a\":1e}", false},
        {"{\"a\":+1}", false},
        {"{\"a\":tru}", false},
        {"{\"a\":[1,2}", false},
        {"{\"a\":[1,2]]", false},
        {"{} {}", false},
        {"{}x", false},
        {"{a:1}", false},
        {"{\"a\":\"raw\ttab\"}", false},
        {R"({"a":"\x"})", false},
        {R"({"a":"\u12"})", false},
        {R"({"a":"\ud800"})", false},
        {R"({"a":"\udc00"})", false},
        {R"({"a":"\ud800\u0041"})", false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsJsonObjectText(row.text), row.object) << row.text;
    // The length of 3 keeps the NUL in the text. As a row it would end at the NUL and be judged as
    // plain {}, which is accepted.
    EXPECT_FALSE(IsJsonObjectText(std::string("{}\0", 3)));
}

bool Reference(const std::string& text) {
    // parse throws on malformed text, so accept has to turn it away first.
    if (!nlohmann::json::accept(text)) return false;
    return nlohmann::json::parse(text).is_object();
}

// Every cut of a work-like text, and many texts with one byte changed, judged as the parser does.
TEST(JsonObjectText, AgreesWithTheParserOnCutAndMutatedTexts) {
    const std::string text =
        R"({"workId":"W-1","pages":[{"pageData":"<svg a=\"1\">\u00e9\ud83d\ude00</svg>",)"
        R"("index":0,"scale":-1.25e-2,"flags":[true,false,null]},{}],"empty":[],)"
        R"("nested":{"a":{"b":[[],[{}]]}},"n":0,"m":10E+3})";
    ASSERT_TRUE(Reference(text));
    ASSERT_TRUE(IsJsonObjectText(text));
    // The cut stays below the full size, so each part lacks at least the closing brace, and the
    // first one is empty.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const std::string part = text.substr(0, cut);
        EXPECT_EQ(IsJsonObjectText(part), Reference(part)) << part;
    }
    // Both this alphabet and the text are pure ASCII, so a mutation can't break the UTF-8 and the
    // two verdicts compare directly.
    const std::string alphabet = "{}[]\":,\\u0123456789.eE+-tfnlrsa \n\x01";
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(17);
    for (int round = 0; round < 20000; ++round) {
        std::string mutated = text;
        const int changes = 1 + static_cast<int>(random() % 2);
        for (int i = 0; i < changes; ++i) {
            mutated[random() % mutated.size()] = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(IsJsonObjectText(mutated), Reference(mutated)) << mutated;
    }
}

// Long strings of escapes, backslash runs and quotes, at every offset to the blocks the check
// reads at once, whole and with one byte changed.
TEST(JsonObjectText, AgreesWithTheParserOnLongStringsOfEscapes) {
    // Each piece is whole inside a JSON string: "\\\\\\\"" is three backslashes and a quote, an
    // escaped backslash followed by an escaped quote. Only the later change or cut can spoil the
    // text.
    const char* const pieces[] = {"a",        "xyz",      "\\\\",     "\\\"",
                                  "\\n",      "\\/",      "\\u00e9",  "\\ud83d\\ude00",
                                  "\\\\\\\\", "\\\\\\\"", "\xc3\xa9", " "};
    std::mt19937 random(23);
    for (int round = 0; round < 4000; ++round) {
        std::string value;
        const int length = static_cast<int>(random() % 300);
        // The last piece may overshoot the length: 298 bytes plus a surrogate pair of 12 gives
        // 310.
        while (static_cast<int>(value.size()) < length)
            value += pieces[random() % std::size(pieces)];
        // Zero to 63 spaces after the brace shift the string's start.
        std::string text = "{" + std::string(random() % 64, ' ') + "\"k\":\"" + value + "\"}";
        if (random() % 3 == 0) {
            // The literal is split because "\x01a0" would take a0 as more hex digits of the same
            // escape.
            const std::string alphabet = std::string("\\\"u") + '\x01' + "a0";
            text[random() % text.size()] = alphabet[random() % alphabet.size()];
        }
        // The parser also refuses malformed UTF-8, which the work files are checked for apart.
        ASSERT_EQ(IsJsonObjectText(text) && IsValidUtf8(text), Reference(text)) << text;
        // A cut can fall between the two bytes of \xc3\xa9, so it needs the UTF-8 check as well.
        const std::string cut = text.substr(0, random() % text.size());
        ASSERT_EQ(IsJsonObjectText(cut) && IsValidUtf8(cut), Reference(cut)) << cut;
    }
}

TEST(JsonObjectText, NestingBeyondTheParsersLimitIsRefused) {
    using pelor::ubodatamanager::json::kMaxJsonDepth;
    // The object counts as one level: nested(3) gives {"a":[[]]}. Depth must be at least 2, as 1
    // leaves the key without a value.
    auto nested = [](int depth) {
        return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // Both texts are well formed, so the depth alone decides between them.
    EXPECT_TRUE(IsJsonObjectText(nested(kMaxJsonDepth)));
    EXPECT_FALSE(IsJsonObjectText(nested(kMaxJsonDepth + 1)));
}

}  // namespace

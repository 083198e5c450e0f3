// Tests of CStringUtil: text splitting at separators.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "util/CStringUtil.h"
#include "util/Util.h"

using pelor::sdk::Util;
using pelor::sdk::rendering::util::CStringUtil;

namespace {

// A text, its separator and the pieces expected in order.
struct SplitCase {
    const char* text;
    char separator;
    std::vector<std::string> pieces;
};

class ConvertToArray : public ::testing::TestWithParam<SplitCase> {};

// With n separators there are n + 1 pieces, empty ones included: "a,," would give a and two empty
// pieces. The exception is the empty text, which gives no piece at all. Blanks are not trimmed.
TEST_P(ConvertToArray, CutsAtEverySeparator) {
    const auto& c = GetParam();
    EXPECT_EQ(CStringUtil::ConvertToArray(c.text, c.separator), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertToArray,
                         ::testing::Values(SplitCase{"a,b,c", ',', {"a", "b", "c"}},
                                           SplitCase{"a,,b", ',', {"a", "", "b"}},
                                           SplitCase{"a,", ',', {"a", ""}},
                                           SplitCase{",a", ',', {"", "a"}},
                                           SplitCase{",", ',', {"", ""}}, SplitCase{"", ',', {}},
                                           SplitCase{"abc", ',', {"abc"}},
                                           SplitCase{"id1\nid2\n", '\n', {"id1", "id2", ""}},
                                           SplitCase{"a, b", ',', {"a", " b"}}));

TEST(CreateUUID, HasTheVersion4LayoutInLowerCase) {
    // The third group starts with the version digit 4, and the fourth with one of 8, 9, a or b,
    // whose top two bits are the fixed variant 10.
    const std::regex layout(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    for (int i = 0; i < 200; ++i) {
        const std::string id = Util::CreateUUID();
        ASSERT_EQ(id.size(), 36u);
        ASSERT_TRUE(std::regex_match(id, layout)) << id;
    }
}

TEST(CreateUUID, ManyIdsAreDistinctAndUseEveryRandomDigit) {
    std::set<std::string> ids;
    std::set<char> variants;
    std::set<char> digitsSeen;
    constexpr int kCount = 10000;
    for (int i = 0; i < kCount; ++i) {
        const std::string id = Util::CreateUUID();
        ids.insert(id);
        // Index 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three hyphens come
        // before it.
        variants.insert(id[19]);
        digitsSeen.insert(id[0]);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCount));
    // The variant digit keeps two random bits, the others four.
    EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
    // With 10000 ids, the chance that one of the 16 values never turns up by luck is negligible,
    // so a missing digit means the random bits are not all used.
    EXPECT_EQ(digitsSeen.size(), 16u);
}

TEST(ByteSwap, ReversesTheBytes) {
    EXPECT_EQ(Util::swap32(0x11223344u), 0x44332211u);
    // A value with the top bit set shows that no sign bits are dragged along when the bytes are
    // shifted.
    EXPECT_EQ(Util::swap32(0xFF000001u), 0x010000FFu);
    EXPECT_EQ(Util::swap32(Util::swap32(0xDEADBEEFu)), 0xDEADBEEFu);
    EXPECT_EQ(Util::swap16(0x1122u), 0x2211u);
    EXPECT_EQ(Util::swap16(0x00FFu), 0xFF00u);
}

// The width follows from the argument's type, two digits for each byte, with leading zeros kept.
// That is why the casts matter: 0x05 as uint8_t gives "05". The text already in the string stays
// in front.
TEST(AppendHex, AppendsFixedWidthLowerCaseDigits) {
    std::string text = "x";
    Util::appendHex(text, static_cast<uint16_t>(0x0AF0));
    EXPECT_EQ(text, "x0af0");
    Util::appendHex(text, static_cast<uint8_t>(0x05));
    EXPECT_EQ(text, "x0af005");
    Util::appendHex(text, static_cast<uint32_t>(0x00C0FFEE));
    EXPECT_EQ(text, "x0af00500c0ffee");
    std::string high;
    Util::appendHex(high, static_cast<uint32_t>(0xFFFFFFFF));
    Util::appendHex(high, static_cast<uint8_t>(0));
    EXPECT_EQ(high, "ffffffff00");
}

}  // namespace

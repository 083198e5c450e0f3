// Tests of the small text and byte helpers: UUIDs, leading integers, saturating numbers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/util/Utf8.h"
#include "core/util/Util.h"

namespace {

using pelor::ubodatamanager::Util;

TEST(Util, StrReplace) {
    // Matches are taken left to right without overlap, so "aaaa" holds "aa" twice. Inserted text
    // isn't searched again: "aaa" with "a" made "aa" ends at six letters. An empty search text
    // changes nothing.
    struct Row {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    const Row rows[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"aaaa", "aa", "b", "bb"},
        {"xAx", "A", "", "xx"},
        {"", "a", "b", ""},
        {"ID-1/ID-1", "ID-1", "ID-22", "ID-22/ID-22"},
    };
    const Util util;
    for (const Row& row : rows) {
        EXPECT_EQ(util.strReplace(row.text, row.search, row.replacement), row.expected)
            << row.text << " " << row.search;
    }
}

TEST(Util, AppendHexAndSwaps) {
    const Util util;
    std::string text = "x";
    // The argument's type sets the width, so the casts matter: 16 bits give 0a1b, 32 bits give
    // 00000001 and 8 bits give ff, zero-padded and in lower case.
    util.appendHex(text, static_cast<std::uint16_t>(0x0A1B));
    util.appendHex(text, static_cast<std::uint32_t>(1));
    util.appendHex(text, static_cast<std::uint8_t>(255));
    util.appendHex(text, static_cast<std::uint32_t>(0xDEADBEEF));
    EXPECT_EQ(text, "x0a1b00000001ffdeadbeef");
    // The swaps reverse the bytes, not the hex digits: 11 22 33 44 becomes 44 33 22 11.
    EXPECT_EQ(util.swap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(util.swap16(0x1122), 0x2211);
}

// Checks the 8-4-4-4-12 form, the version digit and the variant digit, in the given case.
void ExpectUuidForm(const std::string& id, bool upper) {
    // A wrong size leaves this helper at once, which guards the fixed indexes 14 and 19 below. The
    // calling test still goes on.
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        // Each hyphen follows its group: 8, then 8+1+4=13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(c, '-') << id;
        } else {
            const bool digit = c >= '0' && c <= '9';
            const bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
            EXPECT_TRUE(digit || letter) << id;
        }
    }
    EXPECT_EQ(id[14], '4') << id;
    // The variant's top two bits are 10, which leaves 8, 9, a or b as the digit.
    EXPECT_NE(std::string(upper ? "89AB" : "89ab").find(id[19]), std::string::npos) << id;
}

TEST(Util, UuidIsLowerCaseVersion4AndUnique) {
    const Util util;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = util.uuid();
        ExpectUuidForm(id, false);
        // insert reports false in second when the id was seen before.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(Util, FormatUuidOfKnownBytes) {
    // Bytes 6 and 8, 0x46 and 0x88, already carry the version and variant bits, so the expected
    // texts show all the bytes as given.
    const unsigned char bytes[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x46, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(pelor::ubodatamanager::util::FormatUuid(bytes, false),
              "00112233-4455-4677-8899-aabbccddeeff");
    EXPECT_EQ(pelor::ubodatamanager::util::FormatUuid(bytes, true),
              "00112233-4455-4677-8899-AABBCCDDEEFF");
    unsigned char random[16];
    pelor::ubodatamanager::util::RandomUuidBytes(random);
    ExpectUuidForm(pelor::ubodatamanager::util::FormatUuid(random, true), true);
}

TEST(Util, ReadTextFileJoinsWithoutSeparator) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/dm-util-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/a.txt") << "slash";
    // Without the slash this file lands beside the folder, not in it. Each temporary stream closes
    // at the end of its statement, so the text is on disk before it is read.
    std::ofstream(folder + "a.txt") << "glued";
    const Util util;
    EXPECT_EQ(util.readTextFile(folder + "/", "a.txt"), "slash");
    EXPECT_EQ(util.readTextFile(folder, "a.txt"), "glued");
    EXPECT_EQ(util.readTextFile(folder + "/", "missing.txt"), "");
    std::filesystem::remove_all(folder);
    // remove_all doesn't reach the file beside the folder, so that one is removed on its own.
    std::filesystem::remove(folder + "a.txt");
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    using pelor::ubodatamanager::util::ToValidUtf8;
    // U+FFFD in UTF-8. The cases below expect one for each bad byte, so the three bytes of the
    // surrogate give three.
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(ToValidUtf8("a\xC3\xA9z"), "a\xC3\xA9z");
    EXPECT_EQ(ToValidUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ToValidUtf8("a\xFFz"), "a" + fffd + "z");
    EXPECT_EQ(ToValidUtf8("\xC0\xAF"), fffd + fffd);             // overlong
    EXPECT_EQ(ToValidUtf8("\xED\xA0\x80"), fffd + fffd + fffd);  // surrogate
    EXPECT_EQ(ToValidUtf8("\xC3"), fffd);                        // cut short
}

}  // namespace

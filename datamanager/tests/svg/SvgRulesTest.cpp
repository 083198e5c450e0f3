// Tests of the SVG checker's text rules: references, CSS references and script names.
#include <gtest/gtest.h>

#include <string>

#include "core/svg/SvgRules.h"

namespace {

using namespace svgcheck;

// Hands the checker a begin and end pointer pair, so the text's length comes from the range and
// not from a terminator.
bool Absolute(const std::string& text) {
    return is_absolute_iri(text.data(), text.data() + text.size());
}

TEST(SvgRules, AbsoluteIri) {
    // White space before the scheme and between scheme and colon is tolerated, and one letter is
    // scheme enough.
    for (const char* yes : {"http://x", " ftp :x", "a+b-c.d:", "x1:", "data:", "\tZ:"}) {
        EXPECT_TRUE(Absolute(yes)) << yes;
    }
    // A scheme has to start with a letter, so a digit, a plus sign or a bare colon fails. White
    // space or an underscore inside it fails too.
    for (const char* no : {"", "1http://x", "a b:", "images/a.png", ":x", "+a:", "a_b:c"}) {
        EXPECT_FALSE(Absolute(no)) << no;
    }
    const std::string tokens = "urn:x a.xsd";
    EXPECT_TRUE(contains_absolute_iri(tokens.data(), tokens.data() + tokens.size()));
    const std::string relative = "a.xsd  b/c.xsd\tfile";
    EXPECT_FALSE(contains_absolute_iri(relative.data(), relative.data() + relative.size()));
    // The first token is relative, so the scan has to go on past the double space to find the
    // scheme in the second.
    const std::string second = "a.xsd  http://x/b.xsd";
    EXPECT_TRUE(contains_absolute_iri(second.data(), second.data() + second.size()));
}

TEST(SvgRules, SuffixAndCleaning) {
    const std::string name = "PHOTO.JpEg";
    EXPECT_TRUE(ends_with_ignore_case(name.data(), name.data() + name.size(), ".jpeg"));
    EXPECT_FALSE(ends_with_ignore_case(name.data(), name.data() + name.size(), ".jpg"));
    // The range holds just "PH", which is shorter than the suffix. The comparison must give false
    // without reading before the start.
    EXPECT_FALSE(ends_with_ignore_case(name.data(), name.data() + 2, ".jpeg"));
    // Control characters and blanks go at both ends, while line feed and carriage return also go
    // from the middle. The blanks around the colon stay.
    const std::string raw = "\x01 \tja\nva\rscript : x \x1f ";
    EXPECT_EQ(clean_reference(raw.data(), raw.data() + raw.size()), "javascript : x");
}

TEST(SvgRules, CssDecoding) {
    // Hex 75 is "u", and the escape ends at "r" because that is no hex digit. Zero and values
    // above 10FFFF become U+FFFD. A quote written as hex 27 comes out with a backslash, so it
    // can't be taken for the end of a string.
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"\\75rl(x)", "url(x)"},
             {"\\000075 rl(x)", "url(x)"},  // six digits, then one white space eaten
             {"\\75\r\nrl(x)", "url(x)"},
             {"u\\rl(x)", "url(x)"},
             {"ur/* c */l(x)", "url(x)"},
             {"a/* open", "a"},
             {"line\\\ncontinued", "linecontinued"},
             {"url('a\\'b')", "url('a\\'b')"},  // an escaped quote stays escaped
             {"\\27 ", "\\'"},
             {"\\0", "\xEF\xBF\xBD"},
             {"\\110000", "\xEF\xBF\xBD"},
             {"\\e9", "\xC3\xA9"},
             {"end\\", "end"}}) {
        EXPECT_EQ(decode_css(in), out) << in;
    }
}

TEST(SvgRules, ReferencesInCss) {
    struct Case {
        const char* text;
        int32_t code;
    };
    // A code of 0 means the text passes. The import of an absolute address ending in .css expects
    // 2002, not the 2003 of the relative style sheet, so the absolute target decides.
    for (const Case& c : std::vector<Case>{
             {"fill:url(#a) url(JAVASCRIPT:x)", 1003},
             {"fill:url(\"javascript:x\")", 1003},
             {"a:url('x.png'", 0},  // unterminated: the text ends the target
             {"a:url(", 0},
             {"a:url(  )", 0},
             {"a:xurl(ftp:x)", 0},  // not the url token
             {"a:url (ftp:x)", 2002},
             {"@IMPORT \"a.css\"", 2003},
             {"@import 'a.png'", 0},
             {"@import url( 'http://x/a.css' )", 2002},
             {"-webkit-image-set(url(a.png) 1x, 'b.gif' 2x, \"//x/c.png\" 3x)", 2002},
             {"image-set('a.png' 1x, 'b.jpg' 2x)", 0},
             {"b:url(#x) url(", 0},
         }) {
        // The code starts at 0, so a passing text must also leave no code behind.
        error_info info{0, -1};
        const bool passed = check_css(c.text, &info);
        EXPECT_EQ(passed, c.code == 0) << c.text;
        EXPECT_EQ(info.code, c.code) << c.text;
    }
}

}  // namespace

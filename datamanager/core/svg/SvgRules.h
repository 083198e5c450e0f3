// The text rules of the SVG checker.
#pragma once

// The text rules of the SVG checker: references, functional references in CSS and the script
// scheme. Each works on the byte range [start, end) and writes the code of a violation into the
// record, answering false.

#include <string>
#include <string_view>

#include "core/svg/SvgChecker.h"

namespace svgcheck {

enum Code : int32_t {
    kPassed = 0,
    kCannotOpen = -2000,
    kReaderError = -1000,
    kElementWithoutName = -1001,
    kAttributeWithoutName = -1101,
    kAttributeWithoutValue = -1102,
    kScriptElement = 1001,
    kEventAttribute = 1002,
    kJavascriptReference = 1003,
    kWebviewElement = 1004,
    kXhtmlElement = 1005,
    kAbsoluteSchemaLocation = 2001,
    kOutsideReference = 2002,
    kRelativeNotImage = 2003,
    kExternalEntity = 2004,
};

// Tab, line feed, carriage return and space.
bool is_linear_whitespace(char c);
const char* skip_linear_whitespace(const char* p, const char* end);
const char* next_linear_whitespace(const char* p, const char* end);
bool starts_with(const char* p, const char* end, std::string_view prefix);
// The scheme, optional white space, then ":"; letters of the scheme compared in any case when
// anyCase is set.
bool starts_with_scheme(const char* p, const char* end, std::string_view scheme,
                        bool anyCase = false);
bool is_absolute_iri(const char* p, const char* end);
bool contains_absolute_iri(const char* p, const char* end);
bool ends_with_ignore_case(const char* start, const char* end, std::string_view suffix);

// A reference as URL parsers read it: tab, line feed and carriage return removed anywhere,
// leading and trailing C0 controls and spaces stripped.
std::string clean_reference(const char* start, const char* end);

// The "javascript" scheme test (after leading white space): 1003.
bool check_script(const char* start, const char* end, error_info* info, bool anyCase = false);
// One reference. atTextEnd tells whether the range ends where the whole text ends: an empty
// reference passes only then (url('') is judged as a relative reference and fails).
bool check_iri(const char* start, const char* end, bool atTextEnd, error_info* info);
// The value of an href attribute (any namespace) or an xml-stylesheet href.
bool check_href(std::string_view value, error_info* info);
// The first url( token of a text and its target (the lower-case token only).
bool check_funciri(const char* start, const char* end, error_info* info);
// A style value, a url property or a text: CSS escapes and comments decoded, then the first
// url( token judged whole, the script scheme refused in every url( of any case, and @import
// targets and image-set() strings judged as references.
bool check_css(std::string_view text, error_info* info);
// CSS escapes and comments decoded; an escape that yields a quote or a backslash stays escaped
// so that quoted targets still end where CSS ends them.
std::string decode_css(std::string_view text);

}  // namespace svgcheck

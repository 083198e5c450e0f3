// Reads an XML text back with plain libxml2, independently of the library's document class.
#pragma once

#include <string>
#include <vector>

namespace ubo_test {

// Reads an XML text back with plain libxml2, independently of the library's document class:
// the attribute (or, with an empty attribute name, the content) of every node the expression
// selects, "<none>" for a node without the attribute. Prefixes: s (SVG), xlink.
std::vector<std::string> XPathValues(const std::string& xml, const std::string& expression,
                                     const std::string& attribute = "");

}  // namespace ubo_test

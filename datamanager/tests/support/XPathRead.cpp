// Reads an XML text back with plain libxml2, independently of the library's document class.
#include "support/XPathRead.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <mutex>

#include "core/xml/XmlLibrary.h"

namespace ubo_test {

// Parses the text, evaluates the expression and copies one string for each selected node, in a
// single pass under the library's own libxml2 mutex. Text that does not parse records a test
// failure and answers an empty list; an expression that selects nothing or cannot be evaluated
// answers an empty list without one.
std::vector<std::string> XPathValues(const std::string& xml, const std::string& expression,
                                     const std::string& attribute) {
    std::lock_guard<std::recursive_mutex> lock(pelor::ubodatamanager::Xml::LibraryMutex());
    std::vector<std::string> values;
    xmlDocPtr doc =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (doc == nullptr) {
        ADD_FAILURE() << "not XML: " << xml.substr(0, 200);
        return values;
    }
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // XPath 1.0 has no default namespace: a plain "rect" misses SVG elements, "s:rect" finds them.
    xmlXPathRegisterNs(ctx, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
    xmlXPathRegisterNs(ctx, BAD_CAST "xlink", BAD_CAST "http://www.w3.org/1999/xlink");
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), ctx);
    for (int i = 0;
         result != nullptr && result->nodesetval != nullptr && i < result->nodesetval->nodeNr;
         ++i) {
        xmlNodePtr node = result->nodesetval->nodeTab[i];
        // xmlGetProp ignores namespaces, so "href" also finds xlink:href. Both calls return a copy
        // that is freed below.
        xmlChar* value = attribute.empty() ? xmlNodeGetContent(node)
                                           : xmlGetProp(node, BAD_CAST attribute.c_str());
        values.push_back(value != nullptr ? reinterpret_cast<char*>(value) : "<none>");
        xmlFree(value);
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return values;
}

}  // namespace ubo_test

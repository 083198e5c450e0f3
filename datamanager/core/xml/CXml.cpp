// The data manager's XML document class over libxml2: parsing, XPath queries and edits.
#include "core/xml/CXml.h"

#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/xml/XmlLibrary.h"

namespace pelor::ubodatamanager::Xml {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Holds one libxml2 document at a time, answers XPath queries on it and edits it in place. Queries
// such as GetString load their own text over whatever was held, copy the answer into strings and
// end with FinishParser, while setXmlString and CopyDocumentOf keep a document for later edits and
// for getXmlString. Node pointers lead into that document and die with it. Edits find their
// elements through an index from id to elements, built at the first lookup. Locking uses one
// recursive mutex, so a method that holds it can call others that take it again.
constexpr const char* kXLinkNamespace = "http://www.w3.org/1999/xlink";

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}
const xmlChar* X(const std::string& text) {
    return X(text.c_str());
}

// Takes ownership of a string allocated by libxml2: copies it, then frees it. Null becomes an
// empty string, so callers that must tell absent from empty need a separate check.
std::string Take(xmlChar* owned) {
    if (owned == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(owned));
    xmlFree(owned);
    return text;
}

// The qualified name as written, which is what XPath's name() compares.
std::string QualifiedName(const xmlNode* node) {
    std::string name;
    // An element written as svg:g gives svg:g and so does not match the name g, while a g under a
    // default namespace has no prefix and does.
    if (node->ns != nullptr && node->ns->prefix != nullptr) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(node->name);
    return name;
}

bool IsElementNamed(const xmlNode* node, const std::string& name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && QualifiedName(node) == name;
}

// The attribute that XPath's @name selects: that local name, in no namespace.
xmlAttrPtr FindAttribute(const xmlNode* node, const char* name) {
    // node must be an element: libxml2's attribute and namespace structures have no properties
    // field to read here.
    for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->ns == nullptr &&
            std::strcmp(reinterpret_cast<const char*>(attr->name), name) == 0) {
            return attr;
        }
    }
    return nullptr;
}

std::string AttributeValue(const xmlAttr* attr) {
    return Take(xmlNodeListGetString(attr->doc, attr->children, 1));
}

// The attribute's value with entity references replaced; has tells whether it exists.
std::string Attribute(const xmlNode* node, const char* name, bool* has = nullptr) {
    xmlAttrPtr attr = FindAttribute(node, name);
    if (has != nullptr) {
        *has = attr != nullptr;
    }
    return attr != nullptr ? AttributeValue(attr) : std::string();
}

std::string Content(const xmlNode* node) {
    return Take(xmlNodeGetContent(node));
}

// Leading decimal integer: white space skipped, optional sign, digits up to the first other
// character; 0 without digits, clamped to the int range.
int LeadingInteger(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' ||
                                 text[pos] == '\r' || text[pos] == '\f' || text[pos] == '\v')) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // Capping at one above INT_MAX after each digit keeps value from overflowing on long input
        // and still lets -2147483648 through; 99999999999 ends as 2147483647.
        value = std::min<long long>(value * 10 + (text[pos] - '0'), 1LL + INT_MAX);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Copies the pointers out of the result, so the list outlives the freeing of the result object.
// The elements themselves stay the document's property and must not be used after FinishParser.
std::vector<xmlNodePtr> Nodes(xmlXPathObjectPtr result) {
    std::vector<xmlNodePtr> nodes;
    if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            nodes.push_back(result->nodesetval->nodeTab[i]);
        }
    }
    return nodes;
}

bool HasNodes(xmlXPathObjectPtr result) {
    return result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr &&
           result->nodesetval->nodeNr > 0;
}

// Stands in for libxml2's default handler, which prints XPath errors to stderr. A malformed
// expression therefore shows itself only as a missing result.
void SilentXPathError(void*, xmlErrorPtr) {}

// The search starts at the parent, so a node does not count as its own ancestor.
bool IsAncestor(const xmlNode* ancestor, const xmlNode* node) {
    for (const xmlNode* up = node->parent; up != nullptr; up = up->parent) {
        if (up == ancestor) {
            return true;
        }
    }
    return false;
}

// Element descendants named name, in document order (iterative: documents may nest deeply).
void CollectDescendants(xmlNodePtr root, const std::string& name, std::vector<xmlNodePtr>& out) {
    xmlNodePtr node = xmlFirstElementChild(root);
    while (node != nullptr) {
        if (IsElementNamed(node, name)) {
            out.push_back(node);
        }
        // Descends even into an element that has just matched, so matches nested in other matches
        // are collected too.
        if (xmlNodePtr child = xmlFirstElementChild(node)) {
            node = child;
            continue;
        }
        // Climbs until some level has a next element sibling. Stopping at root keeps the walk from
        // going on into root's own siblings.
        while (node != root && xmlNextElementSibling(node) == nullptr) {
            node = node->parent;
        }
        node = node == root ? nullptr : xmlNextElementSibling(node);
    }
}

// Looks at direct children only, unlike CollectDescendants, which goes to any depth.
std::vector<xmlNodePtr> ElementChildren(xmlNodePtr node, const std::string& name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, name)) {
            out.push_back(child);
        }
    }
    return out;
}

void SetText(xmlNodePtr node, const std::string& text) {
    // Literal text: special characters are escaped when serialised, never read as markup.
    xmlNodeSetContent(node, nullptr);
    if (!text.empty()) {
        xmlAddChild(node, xmlNewDocTextLen(node->doc, X(text), static_cast<int>(text.size())));
    }
}

void SetAttribute(xmlNodePtr node, const char* name, const std::string& value) {
    xmlSetProp(node, X(name), X(value));
}

bool IsXmlWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string XPathLiteral(const std::string& value) {
    if (value.find('\'') == std::string::npos) {
        return "'" + value + "'";
    }
    if (value.find('"') == std::string::npos) {
        return "\"" + value + "\"";
    }
    // XPath 1.0 literals have no escape character, so a value with both kinds of quote is cut at
    // its apostrophes and joined again by concat: a'b"c becomes concat('a', "'", 'b"c').
    std::string literal = "concat(";
    size_t start = 0;
    while (true) {
        size_t quote = value.find('\'', start);
        // For the last piece quote is npos, and the huge length npos - start makes substr run to
        // the end of value.
        literal += "'" + value.substr(start, quote - start) + "'";
        if (quote == std::string::npos) {
            break;
        }
        literal += ", \"'\", ";
        start = quote + 1;
    }
    return literal + ")";
}

CXml::CXml() {
    Lock lock(LibraryMutex());
    EnsureLibraryInitialised();
}

CXml::~CXml() {
    FinishParser();
}

void CXml::InitParser() {
    EnsureLibraryInitialised();
}

// Frees the result and the context before the document they refer to, then drops the index, whose
// node pointers have become invalid. Resetting each member makes a repeated call harmless, as when
// the destructor runs after a query has already cleaned up.
void CXml::FinishParser() {
    Lock lock(LibraryMutex());
    if (result_ != nullptr) {
        xmlXPathFreeObject(result_);
        result_ = nullptr;
    }
    if (context_ != nullptr) {
        xmlXPathFreeContext(context_);
        context_ = nullptr;
    }
    if (document_ != nullptr) {
        xmlFreeDoc(document_);
        document_ = nullptr;
    }
    idIndex_.clear();
    idIndexBuilt_ = false;
}

// Drops the previous document before parsing, so after a failure the object holds none. The
// callers take the library mutex first, because the lock inside FinishParser is released before
// ParseDocument runs.
bool CXml::Load(const std::string& text) {
    FinishParser();
    document_ = ParseDocument(text);
    return document_ != nullptr;
}

bool CXml::setXmlString(const std::string& text) {
    Lock lock(LibraryMutex());
    return Load(text);
}

bool CXml::CopyDocumentOf(const CXml& other) {
    Lock lock(LibraryMutex());
    // other must be a different object, since this one's document is freed before the other's is
    // read.
    FinishParser();
    if (other.document_ == nullptr) {
        return false;
    }
    // The 1 asks for a recursive copy, so edits to one document do not show in the other.
    document_ = xmlCopyDoc(other.document_, 1);
    return document_ != nullptr;
}

void CXml::getXmlString(std::string& out) {
    Lock lock(LibraryMutex());
    out.clear();
    if (document_ == nullptr) {
        return;
    }
    // xmlDocDumpMemory allocates the buffer and the caller frees it. If it stays null, out remains
    // empty, just as when no document is held. The dump starts with an XML declaration, even if
    // the parsed text had none.
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemory(document_, &buffer, &size);
    if (buffer != nullptr) {
        out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::max(size, 0)));
        xmlFree(buffer);
    }
}

std::string CXml::CreateXPath(const std::string& path) {
    std::string expression;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            expression += "/*[name()='" + path.substr(start, slash - start) + "']";
        }
        start = slash + 1;
    }
    return expression;
}

// Returns either a non-empty node set, which the caller must free or store in result_, or null. An
// expression that yields a number, string or boolean therefore also ends as null.
xmlXPathObjectPtr CXml::Evaluate(const std::string& expression) {
    if (document_ == nullptr) {
        return nullptr;
    }
    // Result objects do not depend on the context that made them, so replacing the context leaves
    // earlier results usable.
    if (context_ != nullptr) {
        xmlXPathFreeContext(context_);
    }
    context_ = xmlXPathNewContext(document_);
    if (context_ == nullptr) {
        return nullptr;
    }
    context_->error = &SilentXPathError;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expression), context_);
    if (HasNodes(result)) {
        return result;
    }
    xmlXPathFreeObject(result);
    // Retry with each namespace in scope at the root bound to nsTag<i>, one at a time.
    xmlNodePtr root = xmlDocGetRootElement(document_);
    xmlNsPtr* spaces = root != nullptr ? xmlGetNsList(document_, root) : nullptr;
    result = nullptr;
    for (int i = 0; spaces != nullptr && spaces[i] != nullptr; ++i) {
        // The number is the namespace's place in the list from xmlGetNsList. Each round has one
        // prefix bound, so an expression with nsTag1:image can find its elements only in the round
        // where i is 1.
        const std::string prefix = "nsTag" + std::to_string(i);
        if (xmlXPathRegisterNs(context_, X(prefix), spaces[i]->href) != 0) {
            continue;
        }
        result = xmlXPathEvalExpression(X(expression), context_);
        // Removes this round's binding before the next one; the result already obtained is
        // unaffected.
        xmlXPathRegisteredNsCleanup(context_);
        if (HasNodes(result)) {
            break;
        }
        xmlXPathFreeObject(result);
        result = nullptr;
    }
    // Only the array belongs to the caller; the namespaces it points to are part of the document.
    xmlFree(spaces);
    return result;
}

xmlXPathObjectPtr CXml::GetXPath(const std::string& text, const std::string& expression) {
    Lock lock(LibraryMutex());
    if (!Load(text)) {
        return nullptr;
    }
    // The object keeps this result and frees it in FinishParser, so the caller must not free it.
    // Loading another text ends its life as well.
    result_ = Evaluate(expression);
    return result_;
}

// Queries the document already held. Unlike with GetXPath, the result is not stored in result_, so
// freeing it falls to the caller.
xmlXPathObjectPtr CXml::GetXPathObject(const std::string& expression) {
    Lock lock(LibraryMutex());
    return Evaluate(expression);
}

xmlNodePtr CXml::GetChildNode(xmlNodePtr node, const std::string& name) {
    if (node == nullptr) {
        return nullptr;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (IsElementNamed(child, name)) {
            return child;
        }
    }
    return nullptr;
}

xmlNodePtr CXml::GetChildNode(xmlNodePtr node, const std::string& name,
                              const std::string& attribute, const std::string& value) {
    if (node == nullptr) {
        return nullptr;
    }
    // An empty value means no condition: the first child with the name is returned, whatever its
    // attribute holds.
    if (value.empty()) {
        return GetChildNode(node, name);
    }
    Lock lock(LibraryMutex());
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        bool has = false;
        if (IsElementNamed(child, name) && Attribute(child, attribute.c_str(), &has) == value &&
            has) {
            return child;
        }
    }
    return nullptr;
}

// Changes path itself and returns a reference to it, so callers that still need the full path pass
// a copy. The folder is cut before the dot is looked for, so dots in folder names do not matter:
// v1.2/photo.a.png gives photo.a.
std::string& CXml::LastPathComponent(std::string& path) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        path.erase(0, slash + 1);
    }
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        path.erase(dot);
    }
    return path;
}

std::string CXml::GetString(const std::string& text, const std::string& path,
                            const std::string& attribute) {
    Lock lock(LibraryMutex());
    std::string value;
    GetXPath(text, CreateXPath(path));
    for (xmlNodePtr match : Nodes(result_)) {
        // From each match the search goes on through the following element siblings, whatever
        // their names, to the first that has the attribute. The break leaves only this inner loop,
        // so a later match with a hit overwrites the value of an earlier one.
        for (xmlNodePtr node = match; node != nullptr; node = xmlNextElementSibling(node)) {
            if (node->type != XML_ELEMENT_NODE) {
                continue;
            }
            bool has = false;
            std::string found = Attribute(node, attribute.c_str(), &has);
            if (has) {
                value = found;
                break;
            }
        }
    }
    FinishParser();
    return value;
}

std::string CXml::getDisplayValue(const std::string& text, const std::string& key,
                                  const std::string& language) {
    Lock lock(LibraryMutex());
    const std::string list =
        "/*[name()='themeExInfo']/*[name()=" + XPathLiteral(key) + "]/*[name()='stringList']";
    std::string value;
    // The default entry is required: without one the result is empty, even if there is an entry
    // for the language.
    GetXPath(text, list + "/*[name()='string' and @default='yes']");
    std::vector<xmlNodePtr> defaults = Nodes(result_);
    if (!defaults.empty()) {
        value = Content(defaults.front());
        // Uses Evaluate because GetXPath would parse the text again and free the nodes in
        // defaults. This second result is not held in result_, hence the explicit free below.
        xmlXPathObjectPtr localised =
            Evaluate(list + "/*[name()='string' and @lang=" + XPathLiteral(language) + "]");
        std::vector<xmlNodePtr> entries = Nodes(localised);
        if (!entries.empty()) {
            value = Content(entries.front());
        }
        xmlXPathFreeObject(localised);
    }
    FinishParser();
    return value;
}

std::string CXml::GetThemeLayoutData(const std::string& text, const std::string& paperSize,
                                     const std::string& orientation) {
    Lock lock(LibraryMutex());
    std::string name;
    GetXPath(text, "/*[name()='theme']/*[name()='layoutInfo']");
    for (xmlNodePtr info : Nodes(result_)) {
        // With an empty paperSize this takes the first paperSize child, since GetChildNode then
        // ignores the attribute.
        xmlNodePtr paper = GetChildNode(info, "paperSize", "size", paperSize);
        if (paper == nullptr) {
            continue;
        }
        // Only the first layoutInfo with the paper size is looked at.
        xmlNodePtr layout = GetChildNode(
            GetChildNode(GetChildNode(paper, "paperOrientation", "orientation", orientation),
                         "layoutList"),
            "layout");
        // GetChildNode passes a null node through as null, so a level missing anywhere in the
        // chain ends here and leaves the name empty.
        if (layout != nullptr) {
            name = Attribute(layout, "data");
        }
        break;
    }
    FinishParser();
    return name;
}

int CXml::GetDefaultFontSize(const std::string& text, const std::string& paperSize,
                             const std::string& orientation) {
    Lock lock(LibraryMutex());
    int size = 0;
    GetXPath(text, "/*[name()='fontDefs']/*[name()='DefaultFontSize']/*[name()='size']");
    for (xmlNodePtr node : Nodes(result_)) {
        bool paperMatches = false;
        bool orientationMatches = false;
        for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
            const std::string value = AttributeValue(attr);
            // An empty attribute value ends the scan of this entry. A paperSize or
            // paperOrientation standing after it is not read and so counts as not matching.
            if (value.empty()) {
                break;
            }
            const char* name = reinterpret_cast<const char*>(attr->name);
            if (std::strcmp(name, "paperSize") == 0) {
                paperMatches = value == paperSize;
            } else if (std::strcmp(name, "paperOrientation") == 0) {
                orientationMatches = value == orientation;
            }
        }
        // Both attributes must be present and equal; the first such entry wins, and without one
        // the size stays 0.
        if (paperMatches && orientationMatches) {
            size = LeadingInteger(Content(node));
            break;
        }
    }
    FinishParser();
    return size;
}

int CXml::GetPrintSettings(const std::string& text, const std::string& attribute) {
    Lock lock(LibraryMutex());
    int value = 0;
    GetXPath(text,
             "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']/"
             "*[name()='PrintSettings']");
    for (xmlNodePtr node : Nodes(result_)) {
        bool has = false;
        const std::string found = Attribute(node, attribute.c_str(), &has);
        // The first PrintSettings that has the attribute decides, even if its value holds no
        // digits. A result of 0 can thus mean a missing attribute, a value without digits or a
        // real 0.
        if (has) {
            value = LeadingInteger(found);
            break;
        }
    }
    FinishParser();
    return value;
}

void CXml::GetDefaultSettingSlotList(const std::string& text, const std::string& path,
                                     std::vector<std::string>& out) {
    Lock lock(LibraryMutex());
    out.clear();
    GetXPath(text, CreateXPath(path));
    for (xmlNodePtr match : Nodes(result_)) {
        for (xmlNodePtr child = xmlFirstElementChild(match); child != nullptr;
             child = xmlNextElementSibling(child)) {
            bool has = false;
            std::string id = Attribute(child, "id", &has);
            // Children without an id are left out, while an id that is present but empty is kept
            // as an empty entry.
            if (has) {
                out.push_back(id);
            }
        }
    }
    FinishParser();
}

void CXml::GetTempalteImageObjectId(const std::string& text, const std::string& expression,
                                    std::vector<std::string>& out) {
    Lock lock(LibraryMutex());
    GetXPath(text, expression);
    for (xmlNodePtr match : Nodes(result_)) {
        bool has = false;
        // The expression comes from the caller and may select attributes or text, which Attribute
        // cannot read; such matches leave has false and are skipped. Ids are appended to out
        // without clearing it.
        std::string id =
            match->type == XML_ELEMENT_NODE ? Attribute(match, "objectid", &has) : std::string();
        if (has) {
            out.push_back(id);
        }
    }
    FinishParser();
}

void CXml::GetPrintImgList(const std::string& text, const std::vector<std::string>& ids,
                           std::vector<PrintImg>& out) {
    Lock lock(LibraryMutex());
    GetXPath(text, "/*[name()='theme']/*[name()='printImgList']/*[name()='printImg']");
    for (xmlNodePtr match : Nodes(result_)) {
        PrintImg image;
        image.viewImagePath = Attribute(match, "data");
        image.printImagePath = Attribute(match, "printData");
        // LastPathComponent edits its argument, so it works on a copy and viewImagePath keeps the
        // full path.
        std::string file = image.viewImagePath;
        // For images/photo1.png the id is templates_photo1, the same form that SetTempalteImageId
        // writes, so the ids reported there can be looked up here.
        image.id = "templates_" + LastPathComponent(file);
        if (std::find(ids.begin(), ids.end(), image.id) != ids.end()) {
            out.push_back(image);
        }
    }
    FinishParser();
}

void CXml::GetCalendarItemsList(const std::string& text,
                                std::vector<std::shared_ptr<CalendarItems>>& out) {
    Lock lock(LibraryMutex());
    GetXPath(text,
             "/*[name()='WorkSettings']/*[name()='PageSettings']/*[name()='Page']/"
             "*[name()='LayoutDefaultSettings']/*[name()='CalendarLayoutDefaultSettings']"
             "/*[name()='CalendarItems']");
    for (xmlNodePtr match : Nodes(result_)) {
        auto items = std::make_shared<CalendarItems>();
        items->basismonth = Attribute(match, "basismonth");
        for (xmlNodePtr child = xmlFirstElementChild(match); child != nullptr;
             child = xmlNextElementSibling(child)) {
            CalendarItem item{Attribute(child, "objectid"), Attribute(child, "itemtype")};
            // An item needs both attributes with a value; an absent one reads as empty and drops
            // the item.
            if (!item.objectid.empty() && !item.itemtype.empty()) {
                items->items.push_back(item);
            }
        }
        // Added even when no item qualified, so out gains one entry for each CalendarItems element
        // matched.
        out.push_back(items);
    }
    FinishParser();
}

const std::vector<xmlNodePtr>& CXml::ElementsWithId(const std::string& id) {
    if (!idIndexBuilt_ && document_ != nullptr) {
        // Set before the walk and independent of what it finds, so a document without ids is
        // walked only once. FinishParser resets it for the next document.
        idIndexBuilt_ = true;
        std::vector<xmlNodePtr> stack;
        for (xmlNodePtr node = xmlDocGetRootElement(document_); node != nullptr;) {
            if (xmlAttrPtr attr = FindAttribute(node, "id")) {
                idIndex_[AttributeValue(attr)].push_back(node);
            }
            if (xmlNodePtr child = xmlFirstElementChild(node)) {
                // The stack holds the ancestors of the current node, which avoids recursion on
                // deep documents. A parent is entered in the index before its children, so each
                // list is in document order, as OutermostWithId needs.
                stack.push_back(node);
                node = child;
                continue;
            }
            node = xmlNextElementSibling(node);
            // When a level is exhausted, goes back up until an ancestor has a next sibling; an
            // empty stack with no node left ends the walk.
            while (node == nullptr && !stack.empty()) {
                node = xmlNextElementSibling(stack.back());
                stack.pop_back();
            }
        }
    }
    // A shared empty list lets a miss return a reference too. References to found lists last only
    // until the index is cleared.
    static const std::vector<xmlNodePtr> kNone;
    auto found = idIndex_.find(id);
    return found != idIndex_.end() ? found->second : kNone;
}

// Leaves out groups nested in a kept group with the same id, because CollectDescendants on both
// would list the inner elements twice.
std::vector<xmlNodePtr> CXml::OutermostWithId(const std::string& id, const char* name) {
    // The matches come in document order, so one inside an earlier match is inside the last
    // match kept.
    std::vector<xmlNodePtr> matches;
    for (xmlNodePtr node : ElementsWithId(id)) {
        if (IsElementNamed(node, name) && (matches.empty() || !IsAncestor(matches.back(), node))) {
            matches.push_back(node);
        }
    }
    return matches;
}

std::string CXml::SetTempalteImageId(const std::string& svg, const std::vector<std::string>& ids,
                                     std::vector<std::string>& written) {
    // Without ids the text comes back exactly as given, neither parsed nor written out anew; text
    // that does not parse is returned unchanged as well.
    if (ids.empty()) {
        return svg;
    }
    Lock lock(LibraryMutex());
    if (!Load(svg)) {
        FinishParser();
        return svg;
    }
    for (const std::string& id : ids) {
        std::vector<xmlNodePtr> images;
        for (xmlNodePtr node : ElementsWithId(id)) {
            if (IsElementNamed(node, "image")) {
                images.push_back(node);
            }
        }
        // The id may stand on the image itself or on a group around it. Groups are searched only
        // when no image carries the id.
        if (images.empty()) {
            for (xmlNodePtr group : OutermostWithId(id, "g")) {
                CollectDescendants(group, "image", images);
            }
        }
        for (xmlNodePtr image : images) {
            // One entry is added per image, not per id, and an image without an xlink:href adds an
            // empty string.
            written.push_back(SetTempalteImageId(image));
        }
    }
    std::string marked;
    getXmlString(marked);
    FinishParser();
    return marked;
}

std::string CXml::SetTempalteImageId(xmlNodePtr image) {
    Lock lock(LibraryMutex());
    std::string href = Take(xmlGetNsProp(image, X("href"), X(kXLinkNamespace)));
    // An empty href and a missing one read the same, so presence is checked separately. Only a
    // missing href returns early; an empty one gives the id templates_.
    if (href.empty() && !xmlHasNsProp(image, X("href"), X(kXLinkNamespace))) {
        return std::string();
    }
    const std::string id = "templates_" + LastPathComponent(href);
    SetAttribute(image, "enc-image-id", id);
    // Replaces any class list the image had rather than adding to it.
    SetAttribute(image, "class", "enc_image");
    return id;
}

void CXml::setCalendarText(const std::string& id, const std::string& text, const std::string& fill,
                           const std::string& /*reserved*/, const std::string& font) {
    Lock lock(LibraryMutex());
    std::vector<xmlNodePtr> texts;
    for (xmlNodePtr group : OutermostWithId(id, "g")) {
        CollectDescendants(group, "text", texts);
    }
    for (xmlNodePtr node : texts) {
        SetAttribute(node, "fill", fill);
        // The whole style attribute is replaced, so other settings in it are lost.
        SetAttribute(node, "style", "font-family:" + font);
        SetText(node, text);
    }
}

void CXml::setCalendarText(const std::string& id, const std::string& text1,
                           const std::string& fill1, const std::string& /*reserved1*/,
                           const std::string& font1, const std::string& text2,
                           const std::string& fill2, const std::string& /*reserved2*/,
                           const std::string& font2, const std::string& separatorId) {
    Lock lock(LibraryMutex());
    std::vector<xmlNodePtr> cells;
    // Nested groups with the same id are kept here, unlike in the shorter overload, because only
    // direct children of each cell are gathered below.
    for (xmlNodePtr node : ElementsWithId(id)) {
        if (IsElementNamed(node, "g")) {
            cells.push_back(node);
        }
    }
    std::vector<xmlNodePtr> subGroups;
    for (xmlNodePtr cell : cells) {
        std::vector<xmlNodePtr> children = ElementChildren(cell, "g");
        subGroups.insert(subGroups.end(), children.begin(), children.end());
    }
    if (cells.size() > 1) {  // nested cells: the union in document order
        // xmlXPathCmpNodes gives 1 when its first node comes earlier in the document, so testing
        // for > 0 sorts in document order. The positions matter, since the first two groups are
        // treated differently.
        std::sort(subGroups.begin(), subGroups.end(),
                  [](xmlNodePtr a, xmlNodePtr b) { return xmlXPathCmpNodes(a, b) > 0; });
    }
    for (size_t k = 0; k < subGroups.size(); ++k) {
        xmlNodePtr sub = subGroups[k];
        // The first group is shown when only text1 is given and the second whenever text2 is
        // given; with both texts empty, both are hidden. Groups after the second keep their
        // display.
        if (k == 0) {
            SetAttribute(sub, "display",
                         !text2.empty() ? "none" : (!text1.empty() ? "inline" : "none"));
        } else if (k == 1) {
            SetAttribute(sub, "display", !text2.empty() ? "inline" : "none");
        }
        size_t j = 0;
        for (xmlNodePtr inner : ElementChildren(sub, "g")) {
            for (xmlNodePtr node : ElementChildren(inner, "text")) {
                // Text elements without attributes are passed over and not counted, so they do not
                // use up the place of the first text.
                if (node->properties == nullptr) {
                    continue;
                }
                // j runs on across all inner groups of sub: the first counted text gets the first
                // set of values and each later one the second.
                const bool first = j++ == 0;
                const std::string& font = first ? font1 : font2;
                SetAttribute(node, "fill", first ? fill1 : fill2);
                SetText(node, first ? text1 : text2);
                // An empty font leaves the existing style alone, whereas the shorter overload
                // always writes one.
                if (!font.empty()) {
                    SetAttribute(node, "style", "font-family:" + font);
                }
            }
        }
        if (!separatorId.empty()) {
            for (xmlNodePtr use : ElementChildren(sub, "use")) {
                // xmlSetProp resolves the xlink prefix through the namespaces in scope, so where
                // the document declares it an existing reference is replaced.
                SetAttribute(use, "xlink:href", "#" + separatorId);
            }
        }
    }
}

void CXml::setDiscLabelValue(const std::string& id, const std::string& attribute,
                             const std::string& value) {
    Lock lock(LibraryMutex());
    std::vector<xmlNodePtr> targets;
    for (xmlNodePtr node : ElementsWithId(id)) {
        xmlNodePtr group = node->parent;
        // Only an element directly inside a g qualifies, and that g's parent must carry the id
        // maskdisclabel_foreground; other elements with the same id are left as they are.
        if (!IsElementNamed(group, "g") || group->parent == nullptr ||
            group->parent->type != XML_ELEMENT_NODE) {
            continue;
        }
        bool has = false;
        if (Attribute(group->parent, "id", &has) == "maskdisclabel_foreground" && has) {
            targets.push_back(node);
        }
    }
    for (xmlNodePtr node : targets) {
        SetAttribute(node, attribute.c_str(), value);
    }
    // The index is keyed by id, so after such a change it is dropped and the next lookup builds it
    // again.
    if (attribute == "id" && !targets.empty()) {
        idIndex_.clear();
        idIndexBuilt_ = false;
    }
}

std::string CXml::addDoubleQuotationForFontfamily(const std::string& families) {
    std::vector<std::string> items;
    size_t start = 0;
    // A comma at the very end adds no item, so a,b, becomes a,b, while empty items between commas
    // are kept.
    while (start < families.size()) {
        size_t comma = families.find(',', start);
        if (comma == std::string::npos) {
            comma = families.size();
        }
        items.push_back(families.substr(start, comma - start));
        start = comma + 1;
    }
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        // Quotes an item only if it contains white space and ends in a digit: Foo,Foo Bar 3
        // becomes Foo,"Foo Bar 3". Items are not trimmed, so a space after the comma counts as
        // white space and ends up inside the quotes.
        const bool quote = std::any_of(item.begin(), item.end(), IsXmlWhiteSpace) &&
                           !item.empty() && item.back() >= '0' && item.back() <= '9';
        if (i > 0) {
            joined += ',';
        }
        joined += quote ? "\"" + item + "\"" : item;
    }
    // A lone comma gives one empty item and so an empty joined text; the input is then returned as
    // it was.
    return joined.empty() ? families : joined;
}

}  // namespace pelor::ubodatamanager::Xml

// The data manager's XML document class over libxml2.
#pragma once

// The data manager's XML document class over libxml2: queries that parse a text, evaluate one
// XPath expression and release everything again, and edits on one loaded SVG document that is
// serialised back to text.

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelor::ubodatamanager::Xml {

struct PrintImg {
    std::string id;              // "templates_" + file name of viewImagePath without extension
    std::string viewImagePath;   // attribute "data"
    std::string printImagePath;  // attribute "printData"
};

struct CalendarItem {
    std::string objectid;
    std::string itemtype;
};

struct CalendarItems {
    std::string basismonth;
    std::vector<CalendarItem> items;  // document order
};

// An XPath string literal that holds the value exactly and cannot end early, whatever quotes
// the value contains: '...', "..." or concat() of both kinds.
std::string XPathLiteral(const std::string& value);

class CXml {
public:
    CXml();
    ~CXml();
    CXml(const CXml&) = delete;
    CXml& operator=(const CXml&) = delete;

    void InitParser();
    // Frees the result, the context and the document; libxml2's process-wide state stays.
    void FinishParser();

    bool setXmlString(const std::string& text);
    // Takes a copy of the other parser's document: the tree that parsing its text again would
    // give, without the parse. False, holding nothing, when the other holds no document.
    bool CopyDocumentOf(const CXml& other);
    void getXmlString(std::string& out);

    // a/b/c -> /*[name()='a']/*[name()='b']/*[name()='c']; for the library's constant paths only
    // (components are not escaped).
    static std::string CreateXPath(const std::string& path);
    // Parses the text into this object and evaluates. The object keeps the result (it replaces
    // any earlier one) until FinishParser, which the caller runs when done with it.
    xmlXPathObjectPtr GetXPath(const std::string& text, const std::string& expression);
    // Evaluates on the loaded document with a new context; the caller frees the result.
    xmlXPathObjectPtr GetXPathObject(const std::string& expression);
    static xmlNodePtr GetChildNode(xmlNodePtr node, const std::string& name);
    static xmlNodePtr GetChildNode(xmlNodePtr node, const std::string& name,
                                   const std::string& attribute, const std::string& value);
    static std::string& LastPathComponent(std::string& path);

    std::string GetString(const std::string& text, const std::string& path,
                          const std::string& attribute);
    std::string getDisplayValue(const std::string& text, const std::string& key,
                                const std::string& language);
    std::string GetThemeLayoutData(const std::string& text, const std::string& paperSize,
                                   const std::string& orientation);
    int GetDefaultFontSize(const std::string& text, const std::string& paperSize,
                           const std::string& orientation);
    int GetPrintSettings(const std::string& text, const std::string& attribute);
    void GetDefaultSettingSlotList(const std::string& text, const std::string& path,
                                   std::vector<std::string>& out);
    void GetTempalteImageObjectId(const std::string& text, const std::string& expression,
                                  std::vector<std::string>& out);
    void GetPrintImgList(const std::string& text, const std::vector<std::string>& ids,
                         std::vector<PrintImg>& out);
    void GetCalendarItemsList(const std::string& text,
                              std::vector<std::shared_ptr<CalendarItems>>& out);

    std::string SetTempalteImageId(const std::string& svg, const std::vector<std::string>& ids,
                                   std::vector<std::string>& written);
    std::string SetTempalteImageId(xmlNodePtr image);
    void setCalendarText(const std::string& id, const std::string& text, const std::string& fill,
                         const std::string& reserved, const std::string& font);
    void setCalendarText(const std::string& id, const std::string& text1, const std::string& fill1,
                         const std::string& reserved1, const std::string& font1,
                         const std::string& text2, const std::string& fill2,
                         const std::string& reserved2, const std::string& font2,
                         const std::string& separatorId);
    void setDiscLabelValue(const std::string& id, const std::string& attribute,
                           const std::string& value);
    static std::string addDoubleQuotationForFontfamily(const std::string& families);

private:
    bool Load(const std::string& text);
    xmlXPathObjectPtr Evaluate(const std::string& expression);
    // Elements whose "id" attribute has the value, in document order; built once per document.
    const std::vector<xmlNodePtr>& ElementsWithId(const std::string& id);
    // Matches of //*[@id=id and name()=name], without those inside an earlier match.
    std::vector<xmlNodePtr> OutermostWithId(const std::string& id, const char* name);

    xmlDocPtr document_ = nullptr;
    xmlXPathContextPtr context_ = nullptr;
    xmlXPathObjectPtr result_ = nullptr;
    std::unordered_map<std::string, std::vector<xmlNodePtr>> idIndex_;
    bool idIndexBuilt_ = false;
};

}  // namespace pelor::ubodatamanager::Xml

// Tests of the data manager's XML document class, read back with plain libxml2.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <vector>

#include "core/xml/CXml.h"
#include "core/xml/XmlLibrary.h"
#include "support/EntityBomb.h"
#include "support/XPathRead.h"

namespace {

using pelor::ubodatamanager::Xml::CalendarItems;
using pelor::ubodatamanager::Xml::CXml;
using pelor::ubodatamanager::Xml::PrintImg;
using pelor::ubodatamanager::Xml::XPathLiteral;

std::vector<std::string> Read(const std::string& xml, const std::string& expression,
                              const std::string& attribute = "") {
    return ubo_test::XPathValues(xml, expression, attribute);
}

using Strings = std::vector<std::string>;

// Each non-empty step turns into a name() test, so the doubled and trailing slashes of
// "/theme//type/" add no steps. Comparing name() also finds elements in a default namespace, which
// a bare step name would miss in XPath.
TEST(CXmlPaths, CreateXPathAndLastPathComponent) {
    EXPECT_EQ(CXml::CreateXPath("/theme//type/"), "/*[name()='theme']/*[name()='type']");
    EXPECT_EQ(CXml::CreateXPath("a/b/c"), "/*[name()='a']/*[name()='b']/*[name()='c']");
    EXPECT_EQ(CXml::CreateXPath(""), "");
    for (auto [path, expected] : std::vector<std::pair<std::string, std::string>>{
             {"images/sub/photo.large.png", "photo.large"},
             {"photo", "photo"},
             {"dir.v2/photo", "photo"},
             {"a/", ""}}) {
        // LastPathComponent shortens its argument in place as well as returning the result, so it
        // gets a copy and the original path stays whole for the failure message. Only the last
        // extension goes ("photo.large.png" gives "photo.large"), and a dot in a folder name does
        // not count.
        std::string text = path;
        EXPECT_EQ(CXml::LastPathComponent(text), expected) << path;
        EXPECT_EQ(text, expected);
    }
}

TEST(CXmlPaths, XPathLiteralsHoldAnyValue) {
    EXPECT_EQ(XPathLiteral("ab"), "'ab'");
    EXPECT_EQ(XPathLiteral("a'b"), "\"a'b\"");
    // XPath 1.0 has no escape inside literals, so a value with both quote kinds is cut at each
    // apostrophe and joined by concat. The value ends in an apostrophe, which leaves the empty
    // last piece ''.
    EXPECT_EQ(XPathLiteral("a'b\"c'"), "concat('a', \"'\", 'b\"c', \"'\", '')");
    // Each literal evaluates to exactly its value.
    for (std::string value : {"plain", "it's", "say \"hi\"", "both ' and \"", "'", "\"'\"", ""}) {
        // The direct libxml2 calls run under the library's own mutex; the guard lives inside the
        // loop body, so it is released after each value.
        std::lock_guard<std::recursive_mutex> lock(pelor::ubodatamanager::Xml::LibraryMutex());
        // The length 4 is the byte count of "<a/>". The literals refer to no node; the document is
        // there only to build a context on.
        xmlDocPtr doc = xmlReadMemory("<a/>", 4, nullptr, nullptr, 0);
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        xmlXPathObjectPtr result =
            xmlXPathEvalExpression(BAD_CAST("string(" + XPathLiteral(value) + ")").c_str(), ctx);
        // Stops the test before a null result is read, which is what a literal with bad syntax
        // would give.
        ASSERT_NE(result, nullptr) << value;
        EXPECT_EQ(reinterpret_cast<const char*>(result->stringval), value);
        xmlXPathFreeObject(result);
        // The context points at the document but does not own it, so both are freed, the context
        // first.
        xmlXPathFreeContext(ctx);
        xmlFreeDoc(doc);
    }
}

TEST(CXmlQueries, GetXPathKeepsItsResultUntilFinishParser) {
    CXml xml;
    // This result stays with the CXml object, so the test does not free it, unlike the one from
    // GetXPathObject further down.
    xmlXPathObjectPtr result = xml.GetXPath("<a><b/><c/><b/></a>", "/a/b");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->nodesetval->nodeNr, 2);
    // On the loaded document; this result belongs to the caller.
    xmlXPathObjectPtr other = xml.GetXPathObject("//*[name()='c']");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->nodesetval->nodeNr, 1);
    // Must be freed while the document is still loaded: the node set holds pointers to its nodes,
    // and libxml2 looks at them when it frees the set.
    xmlXPathFreeObject(other);
    // No match comes back as null, not as an empty node set, and so does text that does not parse.
    // Callers need one null check before they touch nodesetval.
    EXPECT_EQ(xml.GetXPathObject("/a/missing"), nullptr);
    EXPECT_EQ(xml.GetXPath("<a>", "/a"), nullptr);
    xml.FinishParser();
}

TEST(CXmlQueries, GetString) {
    struct Case {
        const char* name;
        const char* xml;
        const char* path;
        const char* expected;
    };
    // Paths work with or without outer slashes. When several elements match, the last one wins:
    // categories 'a' and 'b' give "b". No match, broken XML and empty text all give the same empty
    // string, so a caller cannot tell them apart.
    for (const Case& c : std::vector<Case>{
             {"second match replaces the first",
              "<theme><type category='a'/><type category='b'/></theme>", "theme/type", "b"},
             {"a following sibling carries it",
              "<theme><type/><other/><info category='s'/></theme>", "/theme/type/", "s"},
             {"an earlier sibling does not count", "<theme><info category='s'/><type/></theme>",
              "theme/type", ""},
             {"no match", "<theme><type category='a'/></theme>", "theme/kind", ""},
             {"entity references replaced",
              "<!DOCTYPE theme [<!ENTITY c 'Cal'>]><theme><type category='&c;&amp;x'/></theme>",
              "theme/type", "Cal&x"},
             {"not XML", "<theme><type category='a'></theme>", "theme/type", ""},
             {"empty text", "", "theme/type", ""},
         }) {
        // A new object for each case keeps a document loaded by one case from answering the next.
        CXml xml;
        EXPECT_EQ(xml.GetString(c.xml, c.path, "category"), c.expected) << c.name;
    }
}

TEST(CXmlQueries, GetDisplayValue) {
    const std::string withDefault =
        "<themeExInfo><themeName><stringList>"
        "<string lang='en'>English</string><string default='yes'>Default</string>"
        "<string lang='jp'>Japanese</string><string lang='jp'>Second</string>"
        "<string lang=\"it's &quot;q&quot;\">Quoted</string>"
        "</stringList></themeName></themeExInfo>";
    const std::string noDefault =
        "<themeExInfo><themeName><stringList><string lang='jp'>J</string></stringList>"
        "</themeName></themeExInfo>";
    CXml xml;
    // Two strings carry lang 'jp' and the first is returned, the opposite of GetString, where the
    // last match wins.
    EXPECT_EQ(xml.getDisplayValue(withDefault, "themeName", "jp"), "Japanese");
    // No string has lang 'fr', so the one marked default='yes' is used. That fallback needs the
    // named element to exist and to hold a default; the next two checks lack one or the other and
    // get an empty string.
    EXPECT_EQ(xml.getDisplayValue(withDefault, "themeName", "fr"), "Default");
    EXPECT_EQ(xml.getDisplayValue(withDefault, "displayName", "jp"), "");
    EXPECT_EQ(xml.getDisplayValue(noDefault, "themeName", "jp"), "");
    // A language holding both quote kinds is matched as a value, never read as expression.
    EXPECT_EQ(xml.getDisplayValue(withDefault, "themeName", "it's \"q\""), "Quoted");
    // Pasted into the expression as it stands, this text would also select lang 'en' and return
    // "English". Compared as one value it matches no language, so the default is returned.
    EXPECT_EQ(xml.getDisplayValue(withDefault, "themeName", "x' or @lang='en"), "Default");
    // The same check for the element name: no element has this whole text as its name, so the
    // result is empty and not "English".
    EXPECT_EQ(xml.getDisplayValue(withDefault, "themeName' or name()='themeName", "en"), "");
}

TEST(CXmlQueries, GetThemeLayoutData) {
    // A4 is spread over two layoutInfo elements, one per orientation, so that a search going past
    // the first would return "late.qzr".
    const std::string theme =
        "<theme>"
        "<layoutInfo><paperSize size='A4'><paperOrientation orientation='landscape'>"
        "<layoutList><layout data='A4L.qzr'/></layoutList></paperOrientation></paperSize>"
        "</layoutInfo>"
        "<layoutInfo><paperSize size='A4'><paperOrientation orientation='portrait'>"
        "<layoutList><layout data='late.qzr'/></layoutList></paperOrientation></paperSize>"
        "</layoutInfo>"
        "<layoutInfo><paperSize size='L'><paperOrientation orientation='portrait'>"
        "<layoutList><layout data='LP1.qzr'/><layout data='LP2.qzr'/></layoutList>"
        "</paperOrientation></paperSize></layoutInfo>"
        "</theme>";
    CXml xml;
    EXPECT_EQ(xml.GetThemeLayoutData(theme, "A4", "landscape"), "A4L.qzr");
    // Only the first layoutInfo with the paper size is looked at.
    EXPECT_EQ(xml.GetThemeLayoutData(theme, "A4", "portrait"), "");
    // Two layouts fit and the first one's data is returned.
    EXPECT_EQ(xml.GetThemeLayoutData(theme, "L", "portrait"), "LP1.qzr");
    // Empty size and orientation do not lead to an empty result: the first layout in the document
    // is returned.
    EXPECT_EQ(xml.GetThemeLayoutData(theme, "", ""), "A4L.qzr");
    EXPECT_EQ(xml.GetThemeLayoutData(theme, "B5", "portrait"), "");
}

TEST(CXmlQueries, GetDefaultFontSize) {
    // The entry with 99 also names A4 and portrait, so reading it would show up at once as a wrong
    // size.
    const std::string fonts =
        "<fontDefs><DefaultFontSize>"
        "<size note='' paperSize='A4' paperOrientation='portrait'>99</size>"
        "<size paperSize='A4' paperOrientation='portrait'> -12px</size>"
        "<size paperSize='L' paperOrientation='portrait'>abc</size>"
        "<size paperSize='B5' paperOrientation='portrait'></size>"
        "<size paperSize='A3' paperOrientation='portrait'>99999999999</size>"
        "</DefaultFontSize></fontDefs>";
    CXml xml;
    // The number is read from the start of the text: the leading blank is passed over, the sign is
    // kept and "px" ends it, so " -12px" gives -12.
    EXPECT_EQ(xml.GetDefaultFontSize(fonts, "A4", "portrait"), -12);  // first skipped
    // Text without digits, empty text and a missing entry all give 0, so 0 cannot be told from
    // "not found".
    EXPECT_EQ(xml.GetDefaultFontSize(fonts, "L", "portrait"), 0);
    EXPECT_EQ(xml.GetDefaultFontSize(fonts, "B5", "portrait"), 0);
    // 99999999999 does not fit in an int and is held at the largest int value instead of wrapping
    // round.
    EXPECT_EQ(xml.GetDefaultFontSize(fonts, "A3", "portrait"), 2147483647);
    EXPECT_EQ(xml.GetDefaultFontSize(fonts, "A4", "landscape"), 0);
}

TEST(CXmlQueries, PrintSettingsSlotsObjectIdsPrintImagesCalendarItems) {
    const std::string work =
        "<WorkSettings><PageSettings><Page><PrintSettings height='10'/>"
        "<PrintSettings width='2480' height='20'/></Page></PageSettings></WorkSettings>";
    CXml xml;
    // The first PrintSettings has no width, so the search goes on to the second and finds 2480.
    // Both have a height, and there the first one's 10 is taken.
    EXPECT_EQ(xml.GetPrintSettings(work, "width"), 2480);
    EXPECT_EQ(xml.GetPrintSettings(work, "height"), 10);
    EXPECT_EQ(xml.GetPrintSettings(work, "paperwidth"), 0);

    // The slot list is replaced: "stale" is gone afterwards. GetTempalteImageObjectId below
    // appends instead and leaves "kept" in front.
    Strings slots{"stale"};
    // Ids are gathered across both ImageSlotList elements in document order, and the entry without
    // an id is left out.
    xml.GetDefaultSettingSlotList(
        "<a><ImageSlotList><s id='i1'/><s/><s id='i2'/></ImageSlotList>"
        "<ImageSlotList><s id='i3'/></ImageSlotList></a>",
        "a/ImageSlotList", slots);
    EXPECT_EQ(slots, (Strings{"i1", "i2", "i3"}));

    // The namespace retry: nsTag0 names the default namespace of the root.
    Strings ids{"kept"};
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg'><g objectid='a'/><g/><g objectid='b'/></svg>";
    xml.GetTempalteImageObjectId(svg, "//nsTag0:g", ids);
    EXPECT_EQ(ids, (Strings{"kept", "a", "b"}));
    // The same two ids are added again, as duplicates are not filtered: three entries become five.
    xml.GetTempalteImageObjectId(svg, "//*[name()='g']", ids);
    EXPECT_EQ(ids.size(), 5u);
    xml.GetTempalteImageObjectId(svg, "//nsTag1:g", ids);  // no second namespace
    EXPECT_EQ(ids.size(), 5u);

    std::vector<PrintImg> images;
    // Each image is matched by "templates_" plus its file name without folder and extension, so
    // "img/v/a.jpg" belongs to "templates_a". The results follow the document and not the order of
    // the requested ids. "b.png" was not asked for and is dropped, while "c.png" is kept with an
    // empty print path.
    xml.GetPrintImgList(
        "<theme><printImgList><printImg data='img/v/a.jpg' printData='img/p/a.jpg'/>"
        "<printImg data='b.png' printData='pb.png'/><printImg data='c.png'/></printImgList>"
        "</theme>",
        {"templates_c", "templates_a"}, images);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].id, "templates_a");
    EXPECT_EQ(images[0].viewImagePath, "img/v/a.jpg");
    EXPECT_EQ(images[0].printImagePath, "img/p/a.jpg");
    EXPECT_EQ(images[1].id, "templates_c");
    EXPECT_EQ(images[1].printImagePath, "");

    std::vector<std::shared_ptr<CalendarItems>> calendar;
    // An item needs both a non-empty objectid and an itemtype, which leaves two of the four. A
    // CalendarItems element without items still gets its own entry, so positions in the list match
    // the elements.
    xml.GetCalendarItemsList(
        "<WorkSettings><PageSettings><Page><LayoutDefaultSettings>"
        "<CalendarLayoutDefaultSettings><CalendarItems basismonth='0+1'>"
        "<i objectid='d1' itemtype='date'/><i objectid='' itemtype='date'/><i objectid='x'/>"
        "<i objectid='m1' itemtype='month'/></CalendarItems><CalendarItems/>"
        "</CalendarLayoutDefaultSettings></LayoutDefaultSettings></Page></PageSettings>"
        "</WorkSettings>",
        calendar);
    ASSERT_EQ(calendar.size(), 2u);
    EXPECT_EQ(calendar[0]->basismonth, "0+1");
    ASSERT_EQ(calendar[0]->items.size(), 2u);
    EXPECT_EQ(calendar[0]->items[0].objectid, "d1");
    EXPECT_EQ(calendar[0]->items[1].itemtype, "month");
    EXPECT_TRUE(calendar[1]->items.empty());
}

// Only the opening tag: each test adds its content and the closing tag. The default namespace
// applies to all unprefixed elements, which is why the expressions that read them back use the s:
// prefix.
constexpr const char* kSvgOpen =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>";

TEST(CXmlEdits, MarkingTemplateImages) {
    const std::string quoted = "a'b\"c";
    const std::string svg = std::string(kSvgOpen) +
                            "<image id='p1' xlink:href='img/sub/one.v2.png' class='old'/>"
                            "<g id='p1'><image xlink:href='inner.png'/></g>"
                            "<g id='p2'><image xlink:href='x/two.jpg'/><g><image/></g></g>"
                            "<image id='a&apos;b&quot;c' xlink:href='q.png'/></svg>";
    CXml xml;
    Strings written;
    // The written list gets one entry per requested id, in the order of the ids, with an empty
    // string where nothing was found. For p1 the image that carries the id itself is marked and
    // not the one inside the group of the same id. For p2, a group, its direct child image is
    // marked and the deeper one is left alone.
    const std::string marked = xml.SetTempalteImageId(svg, {"p1", "p2", quoted, "none"}, written);
    EXPECT_EQ(written, (Strings{"templates_one.v2", "templates_two", "", "templates_q"}));
    // Five images in document order. The extension is cut at the last dot only, so "one.v2.png"
    // gives "templates_one.v2".
    EXPECT_EQ(Read(marked, "//s:image", "enc-image-id"),
              (Strings{"templates_one.v2", "<none>", "templates_two", "<none>", "templates_q"}));
    // An existing class is overwritten, not extended: 'old' is gone from the first image.
    EXPECT_EQ(Read(marked, "//s:image", "class"),
              (Strings{"enc_image", "<none>", "enc_image", "<none>", "enc_image"}));

    Strings none;
    // Text that does not parse is handed back unchanged and adds nothing to the written list, with
    // or without ids.
    EXPECT_EQ(xml.SetTempalteImageId("<not xml", {}, none), "<not xml");
    EXPECT_EQ(xml.SetTempalteImageId("<not xml", {"p1"}, none), "<not xml");
    EXPECT_TRUE(none.empty());
}

TEST(CXmlEdits, CalendarTextWithFiveTexts) {
    CXml xml;
    // The edit calls work on the document loaded here, and getXmlString writes it out afterwards,
    // so a failed load must end the test.
    ASSERT_TRUE(xml.setXmlString(std::string(kSvgOpen) +
                                 "<g id='m1'><text>old</text><g><text fill='x'>o</text></g></g>"
                                 "<text id='m1'>not a group</text></svg>"));
    // The text goes into both text elements below the group, whatever their depth. It is given
    // unescaped, and reading it back unchanged shows that & and < were escaped on output.
    xml.setCalendarText("m1", "a & b <c>", "#f00", "", "");
    xml.setCalendarText("unknown", "zzz", "#000", "", "Serif");
    std::string out;
    xml.getXmlString(out);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the XML declaration.
    EXPECT_EQ(out.rfind("<?xml", 0), 0u);
    EXPECT_EQ(Read(out, "//s:g[@id='m1']//s:text"), (Strings{"a & b <c>", "a & b <c>"}));
    EXPECT_EQ(Read(out, "//s:g[@id='m1']//s:text", "fill"), (Strings{"#f00", "#f00"}));
    // An empty font family still writes a style here, just without a value. The call with ten
    // texts leaves the style out for an empty family.
    EXPECT_EQ(Read(out, "//s:g[@id='m1']//s:text", "style"),
              (Strings{"font-family:", "font-family:"}));
    EXPECT_EQ(Read(out, "//s:text[@id='m1']"), (Strings{"not a group"}));
    EXPECT_EQ(out.find("zzz"), std::string::npos);
}

TEST(CXmlEdits, CalendarCellWithTenTexts) {
    // The first sub-group has one text and is the layout for a single value; the second has three,
    // the outer two for a pair of values. The third has display 'keep' to show that further
    // sub-groups are not touched.
    const std::string cell = std::string(kSvgOpen) +
                             "<g id=\"d'1\"><g display='inline'><g><text x='1'>1</text></g></g>"
                             "<g display='inline'><g><text x='1'>1</text><text>skip</text>"
                             "<text x='2'>2</text></g><use xlink:href='#old'/></g>"
                             "<g display='keep'/></g></svg>";
    struct Case {
        std::string text1, text2;
        Strings display;
        Strings second;  // texts of the second sub-group
    };
    // An empty second text shows the first sub-group and hides the second, and a filled one does
    // the reverse. With both texts empty, both are hidden.
    for (const Case& c : std::vector<Case>{
             {"8", "", {"inline", "none", "keep"}, {"8", "skip", ""}},
             {"8", "15", {"none", "inline", "keep"}, {"8", "skip", "15"}},
             {"", "", {"none", "none", "keep"}, {"", "skip", ""}},
         }) {
        CXml xml;
        ASSERT_TRUE(xml.setXmlString(cell));
        // The second sub-group is filled even when it is hidden: in the first case its texts
        // become "8", "skip" and "". The apostrophe in the id checks that it is matched as a
        // value.
        xml.setCalendarText("d'1", c.text1, "#111", "", "Gothic", c.text2, "#222", "", "", "sep");
        std::string out;
        xml.getXmlString(out);
        SCOPED_TRACE(c.text1 + "/" + c.text2);
        EXPECT_EQ(Read(out, "/s:svg/s:g/s:g", "display"), c.display);
        EXPECT_EQ(Read(out, "/s:svg/s:g/s:g[2]/s:g/s:text"), c.second);
        EXPECT_EQ(Read(out, "/s:svg/s:g/s:g[2]/s:g/s:text", "fill"),
                  (Strings{"#111", "<none>", "#222"}));
        EXPECT_EQ(Read(out, "/s:svg/s:g/s:g[2]/s:g/s:text", "style"),
                  (Strings{"font-family:Gothic", "<none>", "<none>"}));
        // The last argument is an element id without "#"; the reference gets the "#" in front, so
        // "#old" becomes "#sep".
        EXPECT_EQ(Read(out, "//s:use", "href"), (Strings{"#sep"}));
    }
}

TEST(CXmlEdits, DiscLabelValue) {
    CXml xml;
    ASSERT_TRUE(xml.setXmlString(std::string(kSvgOpen) +
                                 "<g id='maskdisclabel_foreground'><g><circle id='outsidediameter'"
                                 " r='1'/></g><circle id='outsidediameter' r='2'/></g>"
                                 "<g id='other'><g><circle id='outsidediameter' r='3'/></g></g>"
                                 "</svg>"));
    // Only the circle in a sub-group of maskdisclabel_foreground changes. The one directly below
    // that group and the one in another group share the id but keep 2 and 3.
    xml.setDiscLabelValue("outsidediameter", "r", "58.5");
    std::string out;
    xml.getXmlString(out);
    EXPECT_EQ(Read(out, "//s:circle", "r"), (Strings{"58.5", "2", "3"}));
}

TEST(CXmlEdits, WithoutADocumentNothingHappens) {
    CXml xml;
    EXPECT_FALSE(xml.setXmlString("<svg>"));
    xml.setCalendarText("a", "b", "c", "", "d");
    xml.setDiscLabelValue("a", "r", "1");
    EXPECT_EQ(xml.GetXPathObject("/*"), nullptr);
    // Filled beforehand to show that getXmlString empties its output when no document is loaded,
    // so old text cannot pass for a result.
    std::string out = "stale";
    xml.getXmlString(out);
    EXPECT_EQ(out, "");
}

TEST(CXmlEdits, FontFamilyQuoting) {
    // Of these names, the quoted ones contain white space and end in a digit; "Font 3a" ends in a
    // letter and stays bare. Each part between commas is handled alone: empty parts and the
    // trailing comma survive, and the leading blank of " Mincho 5" stays inside the quotes.
    for (auto [in, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Arial,Sans W3", "Arial,\"Sans W3\""},
             {"Arial", "Arial"},
             {" Mincho 5,,Gothic W8,", "\" Mincho 5\",,\"Gothic W8\""},
             {"Sans\tB2", "\"Sans\tB2\""},
             {"Font 3a", "Font 3a"},
             {"", ""},
             {",", ","}}) {
        EXPECT_EQ(CXml::addDoubleQuotationForFontfamily(in), expected) << in;
    }
}

TEST(CXmlEntities, ExpansionBeyondTheBoundIsNotParsable) {
    // The type element is left open, so each text below adds its own entity use and the closing
    // tags.
    const std::string bomb = ubo_test::NestedEntityDoctype("theme") + "<theme><type category='a'>";
    // One object serves all the texts, which also shows that a refused document does not stop it
    // from reading a good one later.
    CXml xml;
    // Each reference alone is parsed lazily by libxml2; the bound counts the full expansion.
    for (const std::string& use : {std::string("&a9;"), std::string("<k v='&a8;'/>"),
                                   std::string("&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;&a6;")}) {
        const std::string text = bomb + use + "</type></theme>";
        // Loading, querying and editing each refuse the text in their usual way for unparsable
        // input: false, an empty string and the input unchanged. The uses cover element text, an
        // attribute value and many references in a row.
        EXPECT_FALSE(xml.setXmlString(text)) << use;
        EXPECT_EQ(xml.GetString(text, "theme/type", "category"), "") << use;
        Strings written;
        EXPECT_EQ(xml.SetTempalteImageId(text, {"x"}, written), text);
    }
    // Within the bound: 10^5 bytes.
    EXPECT_EQ(xml.GetString(bomb + "&a4;</type></theme>", "theme/type", "category"), "a");
    // A reference loop is not well formed.
    EXPECT_FALSE(xml.setXmlString("<!DOCTYPE a [<!ENTITY x '&y;'><!ENTITY y '&x;'>]><a>&x;</a>"));
}

}  // namespace

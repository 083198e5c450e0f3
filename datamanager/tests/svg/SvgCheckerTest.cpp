// Tests of the SVG checker: documents accepted and refused as template pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/svg/SvgChecker.h"
#include "core/xml/CXml.h"
#include "core/xml/XmlLibrary.h"
#include "support/EntityBomb.h"

namespace {

namespace fs = std::filesystem;

// Feeds SVG texts to the checker and compares the code and line it reports. Most cases are rows of
// a table that RunTable passes through check_svg_text and, from a temporary file, through
// check_svg, so both entry points must agree. An accepted text has code 0 and line -1; a refused
// one has the code of its first violation and the line where it stands. The other tests cover what
// a table cannot: files that are not regular, very long texts, entity expansion and proof that no
// other file is opened.
constexpr const char* kSvgOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";

// The body starts on line 2.
std::string Svg(const std::string& body) {
    return kSvgOpen + body + "\n</svg>\n";
}

error_info CheckText(const std::string& text) {
    // Both fields start with a value no case expects, so a checker that leaves one unset is
    // noticed.
    error_info info{12345, 12345};
    const bool passed = check_svg_text(text.data(), text.size(), &info);
    // The returned flag and the code must tell the same story, for each text that goes through
    // here.
    EXPECT_EQ(passed, info.code == 0);
    return info;
}

// A folder of the test's own, removed with everything in it when the object goes out of scope,
// also after a failed ASSERT.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/svgcheck-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = path_ + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when its path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One row of a table: the text and the code and line expected for it, 0 and -1 when it must pass.
// The name appears in the message of a failed check.
struct Case {
    const char* name;
    std::string text;
    int32_t code;
    int64_t line;
};

// Runs each row twice, from memory and from a file. The file t.svg is overwritten for each row, so
// one folder serves the whole table. The checks are EXPECTs, so a failing row does not hide those
// after it.
void RunTable(const std::vector<Case>& cases) {
    TempDir dir;
    for (const Case& c : cases) {
        // Adds the row's name to each failure below, also those raised inside CheckText; the line
        // of the failed check alone would not tell the rows apart.
        SCOPED_TRACE(c.name);
        error_info info = CheckText(c.text);
        EXPECT_EQ(info.code, c.code);
        EXPECT_EQ(info.line, c.line);
        // The file form reads the same bytes the same way.
        error_info fromFile{1, 1};
        // The flag is compared with the expected code, not with the result from memory, so the two
        // forms cannot be wrong together unnoticed.
        EXPECT_EQ(check_svg(dir.Write("t.svg", c.text).c_str(), &fromFile), c.code == 0);
        EXPECT_EQ(fromFile.code, c.code);
        EXPECT_EQ(fromFile.line, c.line);
    }
}

// Pins the borders of the rules, often in pairs: "onload" and even "one" count as event attributes
// while "opacity" does not; "file:" is refused as outside, a relative climb with ".." passes; an
// empty url() passes, an empty quoted one gives 2003. Elements and attributes outside the SVG
// namespace may pass where style text is still checked. A change that moves one of these borders
// should show up here first.
TEST(SvgChecker, EdgeCasesOfTheRules) {
    RunTable({
        {"no svg namespace: elements and attributes pass",
         "<svg>\n<script>alert(1)</script><a onload='x' href='http://x/'/></svg>", 0, -1},
        {"no svg namespace: text is still checked",
         "<svg>\n<style>\n.a{fill:url(javascript:x)}</style></svg>", 1003, 3},
        {"onload", Svg("<rect onload='x'/>"), 1002, 2},
        {"one", Svg("<rect one='x'/>"), 1002, 2},
        {"opacity", Svg("<rect opacity='1'/>"), 0, -1},
        {"fragment", Svg("<use href='#a'/>"), 0, -1},
        {"image with spaces and upper case", Svg("<image href='  pic.PNG  '/>"), 0, -1},
        {"query after extension", Svg("<image href='pic.png?x=1'/>"), 2003, 2},
        {"file scheme", Svg("<image href='file:/a.png'/>"), 2002, 2},
        {"JavaScript in other case is an outside scheme", Svg("<a href='JavaScript:x'/>"), 2002, 2},
        {"javascript with white space before colon", Svg("<a href='javascript : x'/>"), 1003, 2},
        {"png data", Svg("<image href='data:image/png;base64,iVBORw0KGgo='/>"), 0, -1},
        {"url to fragment", Svg("<rect style='fill:url(#g)'/>"), 0, -1},
        {"empty url", Svg("<rect style='fill:url()'/>"), 0, -1},
        {"empty quoted url", Svg("<rect style=\"fill:url('')\"/>"), 2003, 2},
        {"quoted url with white space", Svg("<rect style=\"fill:url( 'a.jpg' )\"/>"), 0, -1},
        {"ftp in url", Svg("<rect style='fill:url(ftp:x)'/>"), 2002, 2},
        {"upper-case URL token", Svg("<rect style='fill:URL(ftp:x)'/>"), 0, -1},
        {"only the first url is judged", Svg("<rect style='a:url(#x);b:url(file:/y)'/>"), 0, -1},
        {"fill property", Svg("<rect\n fill='url(http://x/y)'/>"), 2002, 3},
        {"style text with javascript",
         // libxml2 numbers a text by the line where its first piece ends
         Svg("<style>\n\n rect { fill: url(javascript:x) }</style>"), 1003, 4},
        {"xsi:schemaLocation absolute",
         Svg("<g xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
             "xsi:schemaLocation='urn:x a.xsd'/>"),
         2001, 2},
        {"schemaLocation outside the instance namespace",
         Svg("<g xmlns:o='urn:other' o:schemaLocation='urn:x a.xsd'/>"), 0, -1},
        {"script element", Svg("<g/>\n<script>x</script>"), 1001, 3},
        {"webview element", Svg("<webview/>"), 1004, 2},
        {"malformed", Svg("<g>"), -1000, 3},
        {"relative climb to a sibling folder", Svg("<image href='../common/a.jpg'/>"), 0, -1},
        {"DOCTYPE with an external DTD is never read",
         "<!DOCTYPE svg SYSTEM \"/nonexistent/svg.dtd\">\n" + Svg("<rect/>"), 0, -1},
    });
}

// A path that is absent, a folder and a FIFO all give -2000, and the absent one line -1, as no
// text was read that could have a line.
TEST(SvgChecker, MissingFileAndOtherKindsOfFile) {
    TempDir dir;
    error_info info{1, 1};
    EXPECT_FALSE(check_svg((dir.path() + "/absent.svg").c_str(), &info));
    EXPECT_EQ(info.code, -2000);
    EXPECT_EQ(info.line, -1);
    EXPECT_FALSE(check_svg(dir.path().c_str(), &info));
    EXPECT_EQ(info.code, -2000);
    const std::string fifo = dir.path() + "/pipe.svg";
    // Asserted, because the check after it means something only if the FIFO exists. It has no
    // writer, so a plain open for reading would wait forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(check_svg(fifo.c_str(), &info));  // would block in open or read
    EXPECT_EQ(info.code, -2000);
}

// The same rules against disguised spellings: other letter case, character references inside a
// scheme, CSS escapes and comments, animations that set an attribute later, other namespaces and
// entities. Each group holds the refused forms, and several add a harmless neighbour that must
// still pass, such as an animation of "x" or JPEG data, so that a stricter rule cannot refuse too
// much unnoticed.
TEST(SvgChecker, AttacksAreRefused) {
    // Used in two rows, once written out as the namespace and once through an entity; both must
    // give 1005, which shows that the namespace is compared after expansion.
    const std::string xhtml = "http://www.w3.org/1999/xhtml";
    RunTable({
        // letter case
        {"upper-case script", Svg("<SCRIPT>x</SCRIPT>"), 1001, 2},
        {"mixed-case script", Svg("<Script/>"), 1001, 2},
        {"SVG Tiny handler", Svg("<handler type='application/ecmascript'>x</handler>"), 1001, 2},
        {"upper-case webview", Svg("<WebView/>"), 1004, 2},
        {"upper-case event", Svg("<rect ONLOAD='x'/>"), 1002, 2},
        {"camel-case event", Svg("<rect onMouseOver='x'/>"), 1002, 2},
        {"event in another namespace", Svg("<rect xmlns:e='urn:e' e:onclick='x'/>"), 1002, 2},
        // javascript split by character references or white space
        {"tab in scheme", Svg("<a href='jav&#x09;ascript:alert(1)'/>"), 1003, 2},
        {"line feed in scheme", Svg("<a xlink:href='java&#10;script:alert(1)'/>"), 1003, 2},
        {"leading white space and a tab inside", Svg("<a href='&#x20;&#x09;java&#x09;script:x'/>"),
         1003, 2},
        {"colon as reference", Svg("<a href='javascript&#58;x'/>"), 1003, 2},
        {"split in url()", Svg("<rect fill='url(java&#x0D;script:x)'/>"), 1003, 2},
        // animation of references and handlers
        {"animate href to script", Svg("<animate attributeName='href' to='javascript:x'/>"), 1003,
         2},
        {"set xlink:href outside", Svg("<set attributeName=' xlink:HREF ' to='http://e/a.png'/>"),
         2002, 2},
        {"animate values on event", Svg("<animate attributeName='onclick' values='a;b'/>"), 1002,
         2},
        {"values entry with url",
         Svg("<animate attributeName='Fill' values='red;url(http://e/)'/>"), 2002, 2},
        {"animateTransform by", Svg("<animateTransform attributeName='style' by='fill:url(//e)'/>"),
         2002, 2},
        {"animation of a harmless attribute", Svg("<animate attributeName='x' to='javascript:x'/>"),
         0, -1},
        // CSS escapes and comments
        {"escaped url token", Svg("<rect style='fill:\\75rl(http://e/x)'/>"), 2002, 2},
        {"escaped scheme letter", Svg("<rect style='fill:url(\\6a avascript:x)'/>"), 1003, 2},
        {"comment inside the token", Svg("<rect style='fill:u/**/rl(ftp:x)'/>"), 2002, 2},
        {"upper-case URL with script", Svg("<rect style='fill:URL(javascript:x)'/>"), 1003, 2},
        {"second url with script", Svg("<rect style='a:url(#x);b:url(JavaScript:y)'/>"), 1003, 2},
        {"image-set string", Svg("<rect style=\"fill:image-set('http://e/a.png' 1x)\"/>"), 2002, 2},
        {"@import string", Svg("<style>\n@import 'http://e/a.css';</style>"), 2002, 3},
        {"@import url", Svg("<style>@import url(sheet.css);</style>"), 2003, 2},
        {"CDATA style", Svg("<style><![CDATA[\na{fill:url(javascript:x)}]]></style>"), 1003, 2},
        // outside references
        {"href outside", Svg("<image href='https://e/a.png'/>"), 2002, 2},
        {"xlink:href outside", Svg("<image xlink:href='http://e/a.png'/>"), 2002, 2},
        {"network path", Svg("<image href='//e/a.png'/>"), 2002, 2},
        {"backslash network path", Svg("<image href='\\\\e\\a.png'/>"), 2002, 2},
        {"mixed network path", Svg("<image href='/\\e/a.png'/>"), 2002, 2},
        {"root path", Svg("<image href='/etc/a.png'/>"), 2003, 2},
        {"backslash in a relative path", Svg("<image href='a\\b.png'/>"), 2003, 2},
        {"url() outside", Svg("<rect mask='url(http://e/m.svg#m)'/>"), 2002, 2},
        {"xml:base absolute", Svg("<g xml:base='http://e/'><image href='a.png'/></g>"), 2002, 2},
        {"xml:base relative", Svg("<g xml:base='sub/'/>"), 2003, 2},
        {"xml-stylesheet outside",
         "<?xml-stylesheet type=\"text/css\" href=\"http://e/a.css\"?>\n" + Svg(""), 2002, 1},
        {"xml-stylesheet to a fragment", "<?xml-stylesheet href='#s'?>\n" + Svg(""), 0, -1},
        // data: types
        {"html data", Svg("<image href='data:text/html;base64,PHNjcmlwdD4='/>"), 2002, 2},
        {"svg data", Svg("<image href='data:image/svg+xml;base64,PHN2Zz4='/>"), 2002, 2},
        {"data without type", Svg("<image href='data:,x'/>"), 2002, 2},
        {"jpeg data", Svg("<image href='data:image/jpeg;base64,/9j/'/>"), 0, -1},
        {"gif data in upper case", Svg("<image href='data:IMAGE/GIF;base64,R0lG'/>"), 0, -1},
        // namespaces
        {"XHTML inside foreignObject",
         Svg("<foreignObject>\n<div xmlns='" + xhtml + "'>x</div></foreignObject>"), 1005, 3},
        {"MathML script",
         Svg("<m:math xmlns:m='http://www.w3.org/1998/Math/MathML'><m:script/>"
             "</m:math>"),
         1001, 2},
        {"unknown namespace event", Svg("<u:thing xmlns:u='urn:unknown' onclick='x'/>"), 1002, 2},
        {"element in no namespace passes", Svg("<thing xmlns='' onclick='x'/>"), 0, -1},
        // entities
        {"external general entity",
         "<!DOCTYPE svg [\n<!ENTITY e SYSTEM 'file:///etc/passwd'>]>\n" + Svg("&e;"), 2004, 2},
        {"external parameter entity", "<!DOCTYPE svg [\n<!ENTITY % p SYSTEM 'x.dtd'>]>\n" + Svg(""),
         2004, 2},
        {"unparsed entity",
         "<!DOCTYPE svg [<!NOTATION n SYSTEM 'n'>\n<!ENTITY u SYSTEM 'a.png' NDATA n>]>\n" +
             Svg(""),
         2004, 2},
        {"entity in style text",
         "<!DOCTYPE svg [<!ENTITY u 'url(javascript:x)'>]>\n" + Svg("<style>\na{fill:&u;}</style>"),
         1003, 4},
        {"entity completing a token in text",
         "<!DOCTYPE svg [<!ENTITY r 'rl(http://e/)'>]>\n" + Svg("<style>a{fill:u&r;}</style>"),
         2002, 3},
        {"entity holding a script element",
         "<!DOCTYPE svg [<!ENTITY s '<script>x</script>'>]>\n" + Svg("<g>\n&s;</g>"), 1001, 4},
        {"entity in an attribute",
         "<!DOCTYPE svg [<!ENTITY j 'javascript'>]>\n" + Svg("<a href='&j;:x'/>"), 1003, 3},
        {"namespace written with an entity",
         "<!DOCTYPE svg [<!ENTITY x '" + xhtml + "'>]>\n" + Svg("<div xmlns='&x;'/>"), 1005, 3},
        // the first violation in document order decides
        {"attribute before a later script", Svg("<rect onclick='x'/>\n<script/>"), 1002, 2},
    });
}

// Guards against refusing ordinary templates: whole documents with what drawing programs add must
// pass, even where they contain web addresses.
TEST(SvgChecker, TemplatesAsEditorsWriteThemPass) {
    // Many addresses here are harmless because nothing loads them: the DOCTYPE's DTD, the
    // namespace names and the rdf:resource in the metadata. The references that count are
    // fragments, quoted and unquoted, relative image paths, one with an upper-case extension, and
    // PNG and JPEG data, one of them with a line feed inside its base64 text.
    const std::string inkscape =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!-- Created with a vector editor -->\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"\n"
        " xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
        " xmlns:sodipodi=\"http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd\"\n"
        " xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\"\n"
        " xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        " xmlns:cc=\"http://creativecommons.org/ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        " x=\"0px\" y=\"0px\" width=\"100mm\" height=\"148mm\" viewBox=\"0 0 283 420\" "
        "xml:space=\"preserve\" sodipodi:docname=\"card.svg\" inkscape:version=\"1.2\">\n"
        "<sodipodi:namedview id=\"base\" pagecolor=\"#ffffff\" bordercolor=\"#666666\" "
        "borderopacity=\"1.0\" inkscape:zoom=\"0.35\" inkscape:current-layer=\"layer1\" "
        "showgrid=\"false\"/>\n"
        "<metadata><rdf:RDF><cc:Work rdf:about=\"\"><dc:format>image/svg+xml</dc:format>"
        "<dc:type rdf:resource=\"http://purl.org/dc/dcmitype/StillImage\"/><dc:title/>"
        "</cc:Work></rdf:RDF></metadata>\n"
        "<defs><linearGradient id=\"g1\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
        "<stop offset=\"0\" style=\"stop-color:#fff;stop-opacity:1\"/>"
        "<stop offset=\"1\" stop-color=\"#000\"/></linearGradient>\n"
        "<clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>\n"
        "<style type=\"text/css\">.st0{fill:url(#g1);stroke:none;}</style></defs>\n"
        "<g inkscape:groupmode=\"layer\" id=\"layer1\" clip-path=\"url(#c)\">\n"
        "<rect class=\"st0\" fill=\"url(#g1)\" stroke=\"url('#g1')\" width=\"10\" height=\"10\"/>\n"
        "<image width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64,iVBORw0KGgo&#10;"
        "AAAANSUhEUgAA\"/>\n"
        "<image xlink:href=\"data:image/jpeg;base64,/9j/4AAQSkZJRg==\"/>\n"
        "<image xlink:href=\"images/photo01.jpg\" preserveAspectRatio=\"xMidYMid slice\"/>\n"
        "<image href=\"../common/frame.PNG\"/>\n"
        "<use xlink:href=\"#g1\"/><text font-family=\"'Sans W3'\">Hello &amp; &#x263A;</text>\n"
        "</g></svg>\n";
    error_info info = CheckText(inkscape);
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.line, -1);

    // The namespace entities an older editor declares in the internal subset.
    const std::string declared =
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
        "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
        "\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n]>\n"
        "<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\">\n"
        "<image xlink:href=\"a.jpg\"/>\n";
    // Internal entities that only name namespaces must not be mistaken for external ones, which
    // give 2004 in the table above.
    info = CheckText(declared + "</svg>");
    EXPECT_EQ(info.code, 0);
    // The expanded namespace is the SVG one, so the rules apply.
    info = CheckText(declared + "<script/></svg>");
    EXPECT_EQ(info.code, 1001);
    EXPECT_EQ(info.line, 7);
}

// libxml2 keeps a node's line in 16 bits, so beyond 65535 the plain field cannot hold it. The test
// asks for exact lines above that, once for an attribute and once for a text.
TEST(SvgChecker, LinesAbove65535AreExact) {
    std::string text = kSvgOpen;
    text.append(70000, '\n');
    text += "<rect onclick='x'/></svg>";
    error_info info = CheckText(text);
    EXPECT_EQ(info.code, 1002);
    EXPECT_EQ(info.line, 70002);

    text = kSvgOpen;
    // The same sum for style text: 2 + 80000 = 80002. A text node's line is checked separately
    // from an element's.
    text.append(80000, '\n');
    text += "<style>a{fill:url(javascript:x)}</style></svg>";
    info = CheckText(text);
    EXPECT_EQ(info.code, 1003);
    EXPECT_EQ(info.line, 80002);
}

// Puts the nested entity declarations in front of a document that uses them as given; the
// declarations alone expand nothing, so the use decides how much is expanded and where.
std::string Bomb(const std::string& use) {
    return ubo_test::NestedEntityDoctype("svg") + Svg(use);
}

// Checks both sides of the expansion bound: nested entities are stopped soon after it, and plain
// repeated use below it is accepted.
TEST(SvgChecker, EntityBombsAreRefusedWithinTheBound) {
    namespace Xml = pelor::ubodatamanager::Xml;
    // Expansion is tried in text, in an attribute value and spread over several smaller uses,
    // which must add up to one total for the document.
    for (const std::string& use :
         {std::string("<text>&a9;</text>"), std::string("<rect fill='&a9;'/>"),
          std::string("<text>&a7;&a7;</text><rect id='&a8;'/>")}) {
        SCOPED_TRACE(use);
        const std::string text = Bomb(use);
        error_info info = CheckText(text);
        // The code is the one malformed text gets too, so by itself it does not show why the text
        // was refused; the two checks of LastUse below do.
        EXPECT_EQ(info.code, -1000);
        // Expansion stopped within one entity of the bound of 1 MiB.
        EXPECT_LE(Xml::EntityGuard::LastUse(), Xml::ExpansionLimit(text.size()) + 200);
        // The use must have passed the bound, which shows that the bound ended the parse and not
        // some earlier error.
        EXPECT_GT(Xml::EntityGuard::LastUse(), Xml::ExpansionLimit(text.size()));
    }
    // Below the bound an entity used many times is fine.
    std::string text = "<!DOCTYPE svg [<!ENTITY e \"" + std::string(1000, 'y') + "\">]>\n";
    std::string body = "<text>";
    // 500 uses of 1000 characters expand to 500,000, under the 1,048,576 of 1 MiB.
    for (int i = 0; i < 500; ++i) {
        body += "&e;";
    }
    EXPECT_EQ(CheckText(text + Svg(body + "</text>")).code, 0);
}

// A document that names a FIFO as its external DTD and as an external entity: an open would
// block, so a watchdog releases such a reader and the test fails.
TEST(SvgChecker, NothingButTheInputIsOpened) {
    TempDir dir;
    // Opening a FIFO for reading blocks until a writer comes, so any attempt to load it is caught,
    // even one whose result would be ignored.
    const std::string fifo = dir.path() + "/block";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Both flags are shared with the watchdog thread, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        // Waits up to 300 times 100 ms, 30 seconds, and looks at done on each turn so that a
        // passing test ends quickly.
        for (int i = 0; i < 300 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!done) {
            // A non-blocking open for writing succeeds only if someone has the FIFO open for
            // reading or waits to; otherwise it fails. Success therefore proves a reader, and the
            // open and close let that reader go on to the end of the file instead of hanging the
            // test.
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                close(fd);
            }
        }
    });
    const std::string dtdOnly =
        "<!DOCTYPE svg SYSTEM \"" + fifo + "\">\n" + Svg("<image href='a.png'/>");
    // Names the FIFO twice, as DTD and as the entity that the text then uses, so there are two
    // occasions to open it.
    const std::string withEntity = "<!DOCTYPE svg SYSTEM \"" + fifo + "\" [<!ENTITY e SYSTEM \"" +
                                   fifo + "\">]>\n" + Svg("<text>&e;</text>");
    const std::string file = dir.Write("t.svg", dtdOnly);
    error_info info{1, 1};
    // An external DTD alone is no violation: the text passes and the DTD is left unread.
    EXPECT_TRUE(check_svg(file.c_str(), &info));
    // The declared external entity is refused with 2004, and it too must not be opened to find
    // that out.
    EXPECT_EQ(CheckText(withEntity).code, 2004);
    // The library's document class must keep to the same rule. It accepts both texts, as it does
    // not judge them, but must not load what they name.
    pelor::ubodatamanager::Xml::CXml xml;
    EXPECT_TRUE(xml.setXmlString(dtdOnly));
    EXPECT_TRUE(xml.setXmlString(withEntity));
    std::string out;
    xml.getXmlString(out);
    EXPECT_NE(out.find("&e;"), std::string::npos);  // the reference stays unexpanded
    // Set before the join, which would otherwise wait out the whole 30 seconds. A failed EXPECT
    // above does not skip this, so the thread is joined in that case as well.
    done = true;
    watchdog.join();
    // Read after the join, when the watchdog can no longer change it.
    EXPECT_FALSE(released);
}

}  // namespace

// The checker streams the document through libxml2's SAX2 parser and applies the rules of
// SvgRules at each element, attribute, text and processing instruction as it is read, so the
// first violation in document order decides and its line is the parser's line there (exact
// above 65535). Without entity substitution libxml2 hands the content of an internal entity
// over again at each reference, so the rules see what a renderer that expands entities sees;
// the entity guard bounds that work.

#include "core/svg/SvgChecker.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/svg/SvgRules.h"
#include "core/xml/XmlLibrary.h"

namespace {

using namespace svgcheck;
namespace Xml = pelor::ubodatamanager::Xml;

// Namespace names are compared byte for byte, after StartElement has expanded any references in
// them.
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// Bounds the recursion of Decode, which goes one level deeper for each nested entity. Entities
// that refer to each other in a circle end here if the guard has not refused them before.
constexpr int kMaxEntityDepth = 1024;
// Both the buffer size and the most that one xmlParseChunk call receives. It must fit an int,
// since Run casts the count.
constexpr size_t kChunkSize = 256 * 1024;

// Null becomes an empty view, so a missing name shows up as an empty one and needs no test of its
// own.
std::string_view View(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
}

// Folds ASCII letters only and independently of the locale; other bytes pass through unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the first argument is folded. The second must already be lower case, or it can never match:
// "animateColor" matches "animatecolor", not the other way round.
bool EqualsIgnoreCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool StartsOn(std::string_view name) {
    return name.size() >= 2 && Lower(name[0]) == 'o' && Lower(name[1]) == 'n';
}

// Names whose value is judged as CSS. The comparison is case-sensitive; names taken from
// attributeName arrive in lower case through AnimatedTarget.
bool IsUrlProperty(std::string_view name) {
    for (std::string_view property :
         {"style", "clip-path", "cursor", "fill", "filter", "marker-mid", "marker-start",
          "marker-end", "mask", "stroke"}) {
        if (name == property) {
            return true;
        }
    }
    return false;
}

bool IsAnimation(std::string_view name) {
    for (std::string_view element :
         {"animate", "set", "animatecolor", "animatemotion", "animatetransform"}) {
        if (EqualsIgnoreCase(name, element)) {
            return true;
        }
    }
    return false;
}

bool IsAnimatedValue(std::string_view name) {
    return name == "from" || name == "to" || name == "by" || name == "values";
}

// attributeName as the animation applies it: trimmed, prefix dropped, lower case.
std::string AnimatedTarget(std::string_view name) {
    const char* begin = skip_linear_whitespace(name.data(), name.data() + name.size());
    const char* end = name.data() + name.size();
    while (end > begin && is_linear_whitespace(end[-1])) {
        --end;
    }
    std::string_view trimmed(begin, static_cast<size_t>(end - begin));
    // The last colon counts, so " xlink:HREF " is trimmed to "xlink:HREF", cut to "HREF" and
    // returned as "href".
    size_t colon = trimmed.rfind(':');
    if (colon != std::string_view::npos) {
        trimmed.remove_prefix(colon + 1);
    }
    std::string target;
    for (char c : trimmed) {
        target += Lower(c);
    }
    return target;
}

bool ParseCharacterReference(std::string_view body, uint32_t& cp) {
    // body is what stands between "&#" and ";"
    bool hex = !body.empty() && (body[0] == 'x');
    if (hex) {
        body.remove_prefix(1);
    }
    // Eight digits at most keep the sum below from wrapping: the largest results, FFFFFFFF in hex
    // and 99999999 in decimal, both fit 32 bits. Leading zeros count towards the eight.
    if (body.empty() || body.size() > 8) {
        return false;
    }
    cp = 0;
    for (char c : body) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) {
            return false;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    }
    // Zero, surrogates and values past the Unicode range are refused. For "x26" the loop gives 2 *
    // 16 + 6 = 38, an ampersand. The caller must ignore cp when the answer is false, as it may
    // hold a partial value.
    return cp != 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void AppendUtf8(std::string& out, uint32_t cp) {
    xmlChar bytes[8];
    int n = xmlCopyCharMultiByte(bytes, static_cast<int>(cp));
    // A negative count would turn into a huge size_t, so it is raised to zero and nothing is
    // appended.
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(n, 0)));
}

// State of one document's check. It owns neither the result, the guard nor the parser context, and
// all three must outlive it. The SAX callbacks are plain functions without captures, so they reach
// the instance through the static pointer active, which Run sets for the length of a parse.
class Checker {
public:
    Checker(error_info* info, Xml::EntityGuard& guard, xmlParserCtxtPtr ctxt)
        : info_(info), guard_(guard), ctxt_(ctxt) {}

    bool Stopped() const { return stopped_; }
    int64_t LastNodeLine() const { return lastNodeLine_; }

    static void Install(xmlSAXHandler& handler);
    static Checker* active;

private:
    static Checker& Of() { return *active; }

    // Read from the document's context, not from the one a callback was given, so a finding inside
    // entity content gets the line where the document itself stands.
    int64_t Line() const { return ctxt_->input != nullptr ? ctxt_->input->line : -1; }

    // Records the finding and ends the parse. The flag is needed besides xmlStopParser because
    // callbacks may still arrive while the parser unwinds, and a later finding must not overwrite
    // the first. When the callback ran in an entity's context, the document's context is stopped
    // too, or it would carry on behind the reference.
    void Violation(void* ctx, int32_t code, int64_t line) {
        info_->code = code;
        info_->line = line;
        stopped_ = true;
        auto* current = static_cast<xmlParserCtxtPtr>(ctx);
        xmlStopParser(current);
        if (current != ctxt_) {
            xmlStopParser(ctxt_);
        }
    }

    // A run is the text of successive Characters calls with no other node between them. Whether it
    // is all white space is known only at its end, because the parser may split one text over
    // several calls. A second call without new text does nothing.
    void CloseRun() {
        if (!runOpen_) {
            return;
        }
        runOpen_ = false;
        // With "a" already pending and a run of three blanks behind it, runStart_ is 1 and the
        // resize leaves just "a". Otherwise the run stays, and its line becomes the pending line
        // only if it is the first text there.
        if (runAllWhite_) {
            pending_.resize(runStart_);  // a white-space node is not text
        } else if (runStart_ == 0) {
            pendingLine_ = runLine_;
        }
    }

    // Judges the text gathered since the last start or end tag as one piece of CSS. Comments,
    // processing instructions, CDATA borders and entity references do not flush, so a construct
    // split by one of them is still seen whole. It applies to the text of every element, not just
    // of style elements.
    bool FlushPending(void* ctx) {
        CloseRun();
        if (pending_.empty()) {
            return true;
        }
        error_info found{0, -1};
        bool passed = check_css(pending_, &found);
        pending_.clear();
        if (!passed) {
            // The line is that of the first piece of the gathered text, so it must be used before
            // it is reset below.
            Violation(ctx, found.code, pendingLine_);
        }
        pendingLine_ = -1;
        return passed;
    }

    // An attribute value or namespace as the parser keeps it (references to entities and
    // "&#38;" left in place), expanded; false when the expansion passes the bound.
    bool Decode(std::string_view raw, std::string& out, int depth, bool documentEntities) {
        for (size_t i = 0; i < raw.size();) {
            const char c = raw[i];
            if (c != '&') {
                // White space inside an entity's replacement text becomes a blank, as XML's
                // attribute-value normalisation asks; at depth 0 it is kept as handed over.
                out += (depth > 0 && (c == '\t' || c == '\n' || c == '\r')) ? ' ' : c;
                ++i;
                continue;
            }
            size_t semi = raw.find(';', i);
            // An ampersand without a later semicolon starts no reference, so the rest is copied as
            // it stands.
            if (semi == std::string_view::npos) {
                out.append(raw.substr(i));
                break;
            }
            std::string name(raw.substr(i + 1, semi - i - 1));
            // Moves past the reference before any branch, so every continue below makes progress.
            i = semi + 1;
            uint32_t cp = 0;
            // The decoded character is output and not scanned again: "&#38;lt;" gives the four
            // characters "&lt;", not "<". A reference with an invalid number adds nothing.
            if (!name.empty() && name[0] == '#') {
                if (ParseCharacterReference(std::string_view(name).substr(1), cp)) {
                    AppendUtf8(out, cp);
                }
                continue;
            }
            const xmlChar* key = reinterpret_cast<const xmlChar*>(name.c_str());
            // xmlGetDocEntity finds the document's own declarations as well as the five predefined
            // entities; without documentEntities only those five are known.
            xmlEntityPtr entity = documentEntities && ctxt_->myDoc != nullptr
                                      ? xmlGetDocEntity(ctxt_->myDoc, key)
                                      : xmlGetPredefinedEntity(key);
            if (entity == nullptr || entity->content == nullptr) {
                continue;  // undeclared or external: nothing is expanded
            }
            std::string_view content(reinterpret_cast<const char*>(entity->content),
                                     static_cast<size_t>(std::max(entity->length, 0)));
            // Predefined content is literal text, so it neither recurses nor is charged to the
            // guard.
            if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
                out.append(content);
                continue;
            }
            // The content is charged before it is expanded, so nested entities that multiply are
            // cut off before the output grows. The extra 1 gives even an empty entity a cost,
            // since each reference to it is still work.
            if (depth >= kMaxEntityDepth || !guard_.Charge(content.size() + 1) ||
                !Decode(content, out, depth + 1, true)) {
                return false;
            }
        }
        return true;
    }

    // The value in raw form when it holds no reference, else expanded into storage.
    bool Value(const xmlChar* begin, const xmlChar* end, std::string& storage,
               std::string_view& value) {
        std::string_view raw(reinterpret_cast<const char*>(begin),
                             static_cast<size_t>(end - begin));
        // Without a reference the view points straight into the parser's memory and nothing is
        // copied. With one it points into storage, so it is valid only until storage is used for
        // the next value.
        if (raw.find('&') == std::string_view::npos) {
            value = raw;
            return true;
        }
        storage.clear();
        if (!Decode(raw, storage, 0, true)) {
            return false;
        }
        value = storage;
        return true;
    }

    // Judges what an animation would assign as if it stood in the target attribute itself. With
    // list set the value is split at semicolons and each entry must pass; otherwise the whole
    // value is one entry. Targets outside the three groups below pass.
    bool JudgeAnimated(const std::string& target, std::string_view value, bool list,
                       error_info* found) {
        size_t start = 0;
        // The comparison includes the size, so an empty value or a last empty entry is judged as
        // well. "#a;#b" has 5 characters: entries start at 0 and 3, then start becomes 6 and the
        // loop ends.
        while (start <= value.size()) {
            size_t stop = list ? value.find(';', start) : std::string_view::npos;
            if (stop == std::string_view::npos) {
                stop = value.size();
            }
            std::string_view entry = value.substr(start, stop - start);
            if (target == "href") {
                if (!check_href(entry, found)) return false;
            } else if (StartsOn(target)) {
                found->code = kEventAttribute;
                return false;
            } else if (IsUrlProperty(target)) {
                if (!check_css(entry, found)) return false;
            }
            start = stop + 1;
        }
        return true;
    }

    // Applies the attribute rules in a fixed order, which decides the code when several would
    // match. Namespace and value arrive expanded; a null value means there is none, while an empty
    // one is an ordinary value. The code in found is meaningful only when the answer is false.
    bool CheckAttribute(std::string_view local, std::string_view ns, const std::string_view* value,
                        const std::string* animated, error_info* found) {
        if (local.empty()) {
            found->code = kAttributeWithoutName;
            return false;
        }
        if (value == nullptr) {
            found->code = kAttributeWithoutValue;
            return false;
        }
        const char* begin = value->data();
        const char* end = begin + value->size();
        // Holds in every namespace and for any name with this prefix, not for a list of known
        // events.
        if (StartsOn(local)) {
            found->code = kEventAttribute;
            return false;
        }
        if (ns == kSchemaInstanceNamespace && local == "schemaLocation" &&
            contains_absolute_iri(begin, end)) {
            found->code = kAbsoluteSchemaLocation;
            return false;
        }
        if (ns == kXmlNamespace && local == "base") {
            // A base redirects every relative reference below it.
            const std::string cleaned = clean_reference(begin, end);
            found->code = is_absolute_iri(cleaned.data(), cleaned.data() + cleaned.size())
                              ? kOutsideReference
                              : kRelativeNotImage;
            return false;
        }
        if (IsUrlProperty(local)) {
            return check_css(*value, found);
        }
        // The namespace is not looked at, so a plain href and one with the xlink prefix meet the
        // same rule.
        if (local == "href") {
            return check_href(*value, found);
        }
        // Reached only for names without a rule of their own above; animated is null unless the
        // element is an animation with an attributeName.
        if (animated != nullptr && IsAnimatedValue(local)) {
            return JudgeAnimated(*animated, *value, local == "values", found);
        }
        return true;
    }

    void StartElement(void* ctx, const xmlChar* localname, const xmlChar* uri, int nbNamespaces,
                      const xmlChar** namespaces, int nbAttributes, const xmlChar** attributes) {
        const int64_t line = Line();
        lastNodeLine_ = line;
        // The pending text stands before this tag, so it must be judged first for the earliest
        // violation to win.
        if (!FlushPending(ctx)) {
            return;
        }
        std::string_view name = View(localname);
        if (name.empty()) {
            return Violation(ctx, kElementWithoutName, line);
        }
        if (uri == nullptr) {
            return;  // no namespace: not rendered as SVG, passes with its attributes
        }
        std::string nsStorage;
        std::string_view ns;
        const xmlChar* uriEnd = uri + std::strlen(reinterpret_cast<const char*>(uri));
        // A namespace may be written with references, so it is expanded before it is compared.
        // Value fails only when the expansion passes its bounds, which is reported as a reader
        // error.
        if (!Value(uri, uriEnd, nsStorage, ns)) {
            return Violation(ctx, kReaderError, line);
        }
        if (ns == kXhtmlNamespace) {
            return Violation(ctx, kXhtmlElement, line);
        }
        if (EqualsIgnoreCase(name, "script") || EqualsIgnoreCase(name, "handler")) {
            return Violation(ctx, kScriptElement, line);
        }
        if (EqualsIgnoreCase(name, "webview")) {
            return Violation(ctx, kWebviewElement, line);
        }
        std::string animatedStorage;
        const std::string* animated = nullptr;
        if (IsAnimation(name)) {
            // attributeName may stand behind the values it governs, so it is looked up before any
            // attribute is judged. If several match, the last one counts.
            for (int i = 0; i < nbAttributes; ++i) {
                const xmlChar** a = attributes + 5 * i;
                std::string_view value;
                std::string storage;
                if (View(a[0]) == "attributeName" && Value(a[3], a[4], storage, value)) {
                    animatedStorage = AnimatedTarget(value);
                    animated = &animatedStorage;
                }
            }
        }
        error_info found{0, -1};
        std::string storage;
        // Namespace declarations first, as a reader walks them.
        for (int i = 0; i < nbNamespaces; ++i) {
            // The array holds pairs of prefix and URI; a null prefix is the default declaration.
            const xmlChar* prefix = namespaces[2 * i];
            const xmlChar* href = namespaces[2 * i + 1];
            std::string_view value;
            if (!Value(href, href + std::strlen(reinterpret_cast<const char*>(href)), storage,
                       value)) {
                return Violation(ctx, kReaderError, line);
            }
            // The prefix takes the place of the local name, so the rules that go by name apply to
            // it too.
            if (!CheckAttribute(prefix != nullptr ? View(prefix) : "xmlns", kXmlnsNamespace, &value,
                                nullptr, &found)) {
                return Violation(ctx, found.code, line);
            }
        }
        for (int i = 0; i < nbAttributes; ++i) {
            // libxml2 passes five pointers per attribute: local name, prefix, namespace URI, start
            // of the value and its end. The value is not null-terminated, so its length comes from
            // the last two.
            const xmlChar** a = attributes + 5 * i;
            std::string attrNsStorage;
            std::string_view attrNs;
            // An attribute without a namespace has a null URI here, and attrNs stays empty.
            if (a[2] != nullptr &&
                !Value(a[2], a[2] + std::strlen(reinterpret_cast<const char*>(a[2])), attrNsStorage,
                       attrNs)) {
                return Violation(ctx, kReaderError, line);
            }
            std::string_view value;
            if (a[3] != nullptr && !Value(a[3], a[4], storage, value)) {
                return Violation(ctx, kReaderError, line);
            }
            if (!CheckAttribute(View(a[0]), attrNs, a[3] != nullptr ? &value : nullptr, animated,
                                &found)) {
                return Violation(ctx, found.code, line);
            }
        }
    }

    void Characters(const xmlChar* text, int length) {
        // The first call of a run notes where it starts in pending_ and on which line, for
        // CloseRun to decide on later.
        if (!runOpen_) {
            runOpen_ = true;
            runStart_ = pending_.size();
            runLine_ = Line();
            runAllWhite_ = true;
            lastNodeLine_ = runLine_;
        }
        const char* begin = reinterpret_cast<const char*>(text);
        // Once a character other than white space was seen the run counts as text as a whole, its
        // leading blanks included, and later calls need no scan.
        if (runAllWhite_) {
            for (int i = 0; i < length && runAllWhite_; ++i) {
                runAllWhite_ = is_linear_whitespace(begin[i]);
            }
        }
        pending_.append(begin, static_cast<size_t>(length));
    }

    void Cdata(const xmlChar* text, int length) {
        // Closing the run first drops white space in front of the section. The section itself
        // opens no run, so it is kept even when it is all white space.
        CloseRun();
        lastNodeLine_ = Line();
        if (pending_.empty()) {
            pendingLine_ = lastNodeLine_;
        }
        pending_.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }

    void ProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
        // The pending text is not flushed, so text on both sides of the instruction is still
        // judged together.
        CloseRun();
        const int64_t line = Line();
        lastNodeLine_ = line;
        if (View(target) != "xml-stylesheet" || data == nullptr) {
            return;
        }
        std::string_view rest = View(data);
        // Pseudo-attributes: name = "value" or name = 'value', separated by white space.
        while (true) {
            const char* p = skip_linear_whitespace(rest.data(), rest.data() + rest.size());
            rest.remove_prefix(static_cast<size_t>(p - rest.data()));
            size_t eq = rest.find('=');
            if (rest.empty() || eq == std::string_view::npos) {
                return;
            }
            std::string_view name = rest.substr(0, eq);
            while (!name.empty() && is_linear_whitespace(name.back())) {
                name.remove_suffix(1);
            }
            rest.remove_prefix(eq + 1);
            p = skip_linear_whitespace(rest.data(), rest.data() + rest.size());
            rest.remove_prefix(static_cast<size_t>(p - rest.data()));
            if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) {
                return;
            }
            // The value ends at the same kind of quote that opened it. In "a.css" with its quotes
            // the closing one is at 6, so the value is the 5 characters from 1.
            size_t close = rest.find(rest[0], 1);
            if (close == std::string_view::npos) {
                return;
            }
            std::string_view raw = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            if (name != "href") {
                continue;
            }
            std::string value;
            error_info found{0, -1};
            // A processing instruction knows no document entities, only character references and
            // predefined ones. Without document entities Decode never recurses and cannot fail, so
            // its answer is not needed.
            Decode(raw, value, 0, false);
            if (!check_href(value, &found)) {
                Violation(ctx, found.code, line);
            }
            return;
        }
    }

    // External entities are refused where they are declared, even if nothing refers to them. All
    // others must be passed on to libxml2's own handler, which stores them in the document, where
    // Decode looks them up.
    void EntityDeclaration(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content) {
        if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
            type == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY) {
            return Violation(ctx, kExternalEntity, Line());
        }
        xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    }

    error_info* info_;
    Xml::EntityGuard& guard_;
    xmlParserCtxtPtr ctxt_;  // the document's context; entity contents run in contexts of their own
    bool stopped_ = false;
    // Text since the last start or end tag, not yet judged; pendingLine_ is the line of its first
    // piece.
    std::string pending_;
    int64_t pendingLine_ = -1;
    bool runOpen_ = false;
    size_t runStart_ = 0;
    int64_t runLine_ = -1;
    bool runAllWhite_ = true;
    // Where the most recent node began; reported for errors that are not a rule violation, such as
    // malformed XML.
    int64_t lastNodeLine_ = -1;
};

// One pointer for the whole process, so it may be used only while the library mutex is held.
Checker* Checker::active = nullptr;

void Checker::Install(xmlSAXHandler& handler) {
    std::memset(&handler, 0, sizeof handler);
    // Fills in libxml2's SAX2 defaults and must come before the assignments below, which it would
    // otherwise overwrite. What is not replaced, such as the handling of the DTD, keeps its
    // default.
    xmlSAXVersion(&handler, 2);
    // No tree is built: the document node and its DTD hold the entity declarations only.
    handler.startElement = nullptr;
    handler.endElement = nullptr;
    // nbAttributes includes the attributes defaulted from the DTD, so those are judged like
    // written ones.
    handler.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar*,
                                const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                                int nbAttributes, int, const xmlChar** attributes) {
        if (!Of().stopped_) {
            Of().StartElement(ctx, localname, uri, nbNamespaces, namespaces, nbAttributes,
                              attributes);
        }
    };
    // Judges the text in front of an end tag. As the root's end tag is the last, no text inside
    // the root is left unjudged.
    handler.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        if (!Of().stopped_) {
            Of().FlushPending(ctx);
        }
    };
    handler.characters = [](void*, const xmlChar* text, int length) {
        if (!Of().stopped_) {
            Of().Characters(text, length);
        }
    };
    handler.ignorableWhitespace = handler.characters;
    handler.cdataBlock = [](void*, const xmlChar* text, int length) {
        if (!Of().stopped_) {
            Of().Cdata(text, length);
        }
    };
    // A comment separates text nodes, so white space on either side of it is judged as a run of
    // its own.
    handler.comment = [](void*, const xmlChar*) {
        Of().CloseRun();
        Of().lastNodeLine_ = Of().Line();
    };
    handler.reference = [](void*, const xmlChar*) { Of().CloseRun(); };
    handler.processingInstruction = [](void* ctx, const xmlChar* target, const xmlChar* data) {
        if (!Of().stopped_) {
            Of().ProcessingInstruction(ctx, target, data);
        }
    };
    handler.entityDecl = [](void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                            const xmlChar* systemId, xmlChar* content) {
        if (!Of().stopped_) {
            Of().EntityDeclaration(ctx, name, type, publicId, systemId, content);
        }
    };
    // An unparsed entity is external by definition, so its declaration alone is a violation.
    handler.unparsedEntityDecl = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*,
                                    const xmlChar*) {
        if (!Of().stopped_) {
            Of().Violation(ctx, kExternalEntity, Of().Line());
        }
    };
}

// Reads the next chunk into the buffer: its size, 0 at the end, -1 on a read error.
using ChunkReader = std::function<long(char*, size_t)>;

// The lock is held for the whole parse because Checker::active is shared. The caller must have set
// the code to kPassed, since the result is read from it at the end.
bool Run(const ChunkReader& read, uint64_t size, error_info* info) {
    std::lock_guard<std::recursive_mutex> lock(Xml::LibraryMutex());
    Xml::EnsureLibraryInitialised();
    std::vector<char> buffer(kChunkSize);
    // The first chunk is read before the context exists, because libxml2 detects the encoding from
    // the bytes it is created with.
    long n = read(buffer.data(), buffer.size());
    if (n < 0) {
        info->code = kReaderError;
        return false;
    }
    xmlSAXHandler handler;
    Checker::Install(handler);
    xmlParserCtxtPtr ctxt =
        xmlCreatePushParserCtxt(&handler, nullptr, buffer.data(), static_cast<int>(n), nullptr);
    if (ctxt == nullptr) {
        info->code = kCannotOpen;
        return false;
    }
    xmlCtxtUseOptions(ctxt, Xml::kParseOptions);
    bool readError = false;
    {
        // The guard and the checker live in a scope of their own, so both are gone before the
        // context they refer to is freed.
        Xml::EntityGuard guard(ctxt, Xml::ExpansionLimit(size));
        Checker checker(info, guard, ctxt);
        Checker::active = &checker;
        bool last = n == 0;
        while (true) {
            // The first chunk is already in the context, so the loop begins with the second. A
            // text of 300 KiB gives 256 KiB at creation, 44 KiB in the first round and nothing in
            // the second, which ends the parse. Empty input ends it at once.
            if (!last) {
                n = read(buffer.data(), buffer.size());
                readError = n < 0;
                last = n <= 0;
            }
            xmlParseChunk(ctxt, buffer.data(), last ? 0 : static_cast<int>(n), last ? 1 : 0);
            if (last || checker.Stopped() || ctxt->wellFormed == 0 ||
                ctxt->instate == XML_PARSER_EOF) {
                break;
            }
        }
        // A violation already has its code and line and takes precedence; stopping the parser must
        // not turn it into a reader error.
        if (!checker.Stopped() && (readError || ctxt->wellFormed == 0 || guard.Exceeded())) {
            info->code = kReaderError;
            info->line = checker.LastNodeLine();
        }
        // The checker is about to be destroyed, so the pointer must not outlive it.
        Checker::active = nullptr;
    }
    // Freeing a parser context does not free its document, so that is done separately.
    if (ctxt->myDoc != nullptr) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return info->code == kPassed;
}

}  // namespace

bool check_svg(const char* path, error_info* info) {
    info->code = kPassed;
    info->line = -1;
    if (path == nullptr) {
        info->code = kCannotOpen;
        return false;
    }
    // Non-blocking, so that a FIFO cannot hold the caller; only regular files are read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        info->code = kCannotOpen;
        return false;
    }
    struct stat st;
    // Tests the opened descriptor rather than the path, so the file that was tested is the one
    // that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        info->code = kCannotOpen;
        return false;
    }
    // A read interrupted by a signal is repeated; other errors come out as -1. Short reads are
    // fine, since only 0 means the end.
    ChunkReader read = [fd](char* buffer, size_t capacity) -> long {
        while (true) {
            ssize_t got = ::read(fd, buffer, capacity);
            if (got >= 0 || errno != EINTR) {
                return static_cast<long>(got);
            }
        }
    };
    // The size serves only to set the expansion limit; reading goes on until the end of the file,
    // whatever size was reported.
    bool passed = Run(read, static_cast<uint64_t>(st.st_size), info);
    close(fd);
    return passed;
}

// Checks a text in memory by the same path as a file. The data is copied chunk by chunk, so it
// must stay unchanged until the call returns.
bool check_svg_text(const char* data, size_t size, error_info* info) {
    info->code = kPassed;
    info->line = -1;
    if (data == nullptr) {
        info->code = kCannotOpen;
        return false;
    }
    size_t offset = 0;
    ChunkReader read = [&](char* buffer, size_t capacity) -> long {
        // Once offset has reached size the count is 0, which Run takes as the end.
        size_t count = std::min(capacity, size - offset);
        std::memcpy(buffer, data + offset, count);
        offset += count;
        return static_cast<long>(count);
    };
    return Run(read, size, info);
}

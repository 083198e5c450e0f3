// The data manager's one door to libxml2's process-wide state.
#pragma once

// The data manager's one door to libxml2's process-wide state: initialisation, the lock that
// keeps its uses from overlapping, the parse options every document is read with, and the bound
// on entity expansion that stands in for the guard XML_PARSE_HUGE switches off.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelor::ubodatamanager::Xml {

// NONET and no entity substitution, DTD loading or XInclude: libxml2 opens nothing but the given
// text. HUGE lets an embedded image of more than 10 MB through as one attribute or text.
inline constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_BIG_LINES |
                                     XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Held by every use of libxml2 in the library; the innermost lock (nothing is called out with it).
std::recursive_mutex& LibraryMutex();

// xmlInitParser, once per process. The library never runs xmlCleanupParser: that tears down
// state other threads, or a host that uses libxml2 itself, may still be using.
void EnsureLibraryInitialised();

// Bytes that the entity references of a document of the given size may expand to.
uint64_t ExpansionLimit(size_t documentSize);

inline constexpr uint64_t kUnboundedExpansion = UINT64_MAX;

// Sizes of entity expansions in one document, memoised. A reference loop, a nesting deeper than
// libxml2 follows, or a size beyond 64 bits counts as unbounded.
class EntityExpansion {
public:
    explicit EntityExpansion(xmlDocPtr doc) : doc_(doc) {}

    // Bytes the entity expands to when every reference inside it is expanded too.
    uint64_t Size(xmlEntityPtr entity);
    // The entity a reference names, or null when the document declares none of that name.
    xmlEntityPtr Find(std::string_view name) const;

private:
    uint64_t SizeAt(xmlEntityPtr entity, int depth);

    xmlDocPtr doc_;
    std::unordered_map<xmlEntityPtr, uint64_t> sizes_;
};

// Counts the entity lookups libxml2 makes while it parses and stops the parse once the declared
// contents it has been handed pass the limit: each lookup is followed by at most that much
// copying or parsing, so the parser's own work stays within the limit. Installs itself on the
// context's SAX handler, whose getEntity and getParameterEntity it replaces; one guard at a time
// (under LibraryMutex).
class EntityGuard {
public:
    EntityGuard(xmlParserCtxtPtr ctxt, uint64_t limit);
    ~EntityGuard();
    EntityGuard(const EntityGuard&) = delete;
    EntityGuard& operator=(const EntityGuard&) = delete;

    bool Exceeded() const { return exceeded_; }
    // Adds bytes expanded outside the parser (attribute values decoded by the caller); answers
    // false once the limit is passed.
    bool Charge(uint64_t bytes);
    // Bytes charged by the guard that ended last (for tests of the bound).
    static uint64_t LastUse();

private:
    static xmlEntityPtr GetEntity(void* ctx, const xmlChar* name);
    static xmlEntityPtr GetParameterEntity(void* ctx, const xmlChar* name);
    xmlEntityPtr Account(void* ctx, xmlEntityPtr entity);

    xmlParserCtxtPtr ctxt_;
    uint64_t limit_;
    uint64_t used_ = 0;
    bool exceeded_ = false;
};

// Parses a text as a tree with kParseOptions under the expansion bound: null when it is not
// well formed, or when its entity references would expand to more than ExpansionLimit of its
// size. The caller holds LibraryMutex and frees the document.
xmlDocPtr ParseDocument(std::string_view text);

}  // namespace pelor::ubodatamanager::Xml

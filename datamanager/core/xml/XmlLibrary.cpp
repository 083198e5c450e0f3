// libxml2's process-wide state: initialisation, the lock and the parse limits.
#include "core/xml/XmlLibrary.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <algorithm>

namespace pelor::ubodatamanager::Xml {

namespace {

// libxml2 follows entity references up to this depth with XML_PARSE_HUGE; a deeper chain is
// refused rather than measured on the stack.
constexpr int kMaxEntityDepth = 1024;

uint64_t AddSaturated(uint64_t a, uint64_t b) {
    return a > kUnboundedExpansion - b ? kUnboundedExpansion : a + b;
}

EntityGuard* g_activeGuard = nullptr;
uint64_t g_lastGuardUse = 0;

// Total expansion of the entity references in a parsed tree: references in content and in
// attribute values, each counted with the full expansion of its entity. The children of a
// reference node are the entity's own nodes and are measured through the entity.
uint64_t TreeExpansion(xmlDocPtr doc) {
    EntityExpansion meter(doc);
    uint64_t total = 0;
    auto add = [&](xmlNodePtr ref) {
        xmlEntityPtr entity = meter.Find(reinterpret_cast<const char*>(ref->name));
        if (entity != nullptr) {
            total = AddSaturated(total, meter.Size(entity));
        }
    };
    xmlNodePtr node = doc->children;
    while (node != nullptr && total != kUnboundedExpansion) {
        bool descend = true;
        if (node->type == XML_ENTITY_REF_NODE) {
            add(node);
            descend = false;
        } else if (node->type == XML_DTD_NODE) {
            descend = false;
        } else if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
                for (xmlNodePtr part = attr->children; part != nullptr; part = part->next) {
                    if (part->type == XML_ENTITY_REF_NODE) {
                        add(part);
                    }
                }
            }
        }
        if (descend && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == reinterpret_cast<xmlNodePtr>(doc)) {
                node = nullptr;
            }
        }
        if (node != nullptr) {
            node = node->next;
        }
    }
    return total;
}

}  // namespace

std::recursive_mutex& LibraryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void EnsureLibraryInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

uint64_t ExpansionLimit(size_t documentSize) {
    return std::max<uint64_t>(uint64_t{1} << 20, documentSize);
}

xmlEntityPtr EntityExpansion::Find(std::string_view name) const {
    std::string key(name);
    return xmlGetDocEntity(doc_, reinterpret_cast<const xmlChar*>(key.c_str()));
}

uint64_t EntityExpansion::Size(xmlEntityPtr entity) {
    return SizeAt(entity, 0);
}

uint64_t EntityExpansion::SizeAt(xmlEntityPtr entity, int depth) {
    if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
        return static_cast<uint64_t>(std::max(entity->length, 0));
    }
    if (entity->content == nullptr) {
        return 0;  // external: never read, so never expanded
    }
    auto found = sizes_.find(entity);
    if (found != sizes_.end()) {
        return found->second;  // an entity still being measured is a loop: unbounded
    }
    if (depth > kMaxEntityDepth) {
        return kUnboundedExpansion;
    }
    sizes_[entity] = kUnboundedExpansion;
    std::string_view content(reinterpret_cast<const char*>(entity->content),
                             static_cast<size_t>(std::max(entity->length, 0)));
    uint64_t total = 0;
    size_t pos = 0;
    while (pos < content.size() && total != kUnboundedExpansion) {
        size_t amp = content.find('&', pos);
        if (amp == std::string_view::npos) {
            total = AddSaturated(total, content.size() - pos);
            break;
        }
        total = AddSaturated(total, amp - pos);
        size_t semi = content.find(';', amp);
        if (amp + 1 < content.size() && content[amp + 1] != '#' && semi != std::string_view::npos) {
            xmlEntityPtr inner = Find(content.substr(amp + 1, semi - amp - 1));
            if (inner != nullptr) {
                total = AddSaturated(total, SizeAt(inner, depth + 1));
            }
            pos = semi + 1;
        } else {
            total = AddSaturated(total, 1);
            pos = amp + 1;
        }
    }
    sizes_[entity] = total;
    return total;
}

EntityGuard::EntityGuard(xmlParserCtxtPtr ctxt, uint64_t limit) : ctxt_(ctxt), limit_(limit) {
    ctxt->sax->getEntity = &EntityGuard::GetEntity;
    ctxt->sax->getParameterEntity = &EntityGuard::GetParameterEntity;
    g_activeGuard = this;
}

EntityGuard::~EntityGuard() {
    g_lastGuardUse = used_;
    if (g_activeGuard == this) {
        g_activeGuard = nullptr;
    }
}

uint64_t EntityGuard::LastUse() {
    std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
    return g_lastGuardUse;
}

bool EntityGuard::Charge(uint64_t bytes) {
    used_ = AddSaturated(used_, bytes);
    if (used_ > limit_) {
        exceeded_ = true;
    }
    return !exceeded_;
}

xmlEntityPtr EntityGuard::Account(void* ctx, xmlEntityPtr entity) {
    auto* current = static_cast<xmlParserCtxtPtr>(ctx);
    if (!exceeded_ && entity != nullptr) {
        Charge(static_cast<uint64_t>(std::max(entity->length, 0)) + 1);
    }
    if (!exceeded_) {
        return entity;
    }
    // Not well formed, so that libxml2 does not look the entity up again itself, and stopped:
    // the reference stays unexpanded and no later one is followed. An entity's content is
    // parsed in a context of its own, so the document's context is stopped as well.
    current->wellFormed = 0;
    xmlStopParser(current);
    if (ctxt_ != current) {
        ctxt_->wellFormed = 0;
        xmlStopParser(ctxt_);
    }
    return nullptr;
}

xmlEntityPtr EntityGuard::GetEntity(void* ctx, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(ctx, name);
    return g_activeGuard != nullptr ? g_activeGuard->Account(ctx, entity) : entity;
}

xmlEntityPtr EntityGuard::GetParameterEntity(void* ctx, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(ctx, name);
    return g_activeGuard != nullptr ? g_activeGuard->Account(ctx, entity) : entity;
}

xmlDocPtr ParseDocument(std::string_view text) {
    EnsureLibraryInitialised();
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr) {
        return nullptr;
    }
    const uint64_t limit = ExpansionLimit(text.size());
    xmlDocPtr doc = nullptr;
    {
        EntityGuard guard(ctxt, limit);
        doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                kParseOptions);
        if (doc != nullptr && (guard.Exceeded() || ctxt->wellFormed == 0)) {
            xmlFreeDoc(doc);
            doc = nullptr;
        }
    }
    xmlFreeParserCtxt(ctxt);
    if (doc != nullptr && TreeExpansion(doc) > limit) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

}  // namespace pelor::ubodatamanager::Xml

// Property-list files of one dictionary of texts through libplist.
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/AtomicFile.h"

namespace pelor::ubodatamanager::platform {

namespace {
// Converts between a property-list file and a map of strings. Reading loads the whole file, lets
// libplist build a node tree and copies out its string entries; writing builds a tree, renders it
// as XML and hands the text to WriteFileAtomically. PlistFree lets a unique_ptr own the root, and
// freeing the root frees its children.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
}  // namespace

std::optional<StringDictionary> ReadPropertyList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    std::unique_ptr<void, PlistFree> owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
    StringDictionary dictionary;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a copy to be freed here, while the value still belongs to the root. A null
        // key marks the end.
        plist_dict_next_item(root, it, &key, &value);
        if (!key) break;
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            if (text) {
                dictionary[key] = text;
                std::free(text);
            }
        }
        std::free(key);
    }
    std::free(it);
    return dictionary;
}

bool WritePropertyList(const std::string& path, const StringDictionary& dictionary) {
    std::unique_ptr<void, PlistFree> root(plist_new_dict());
    // The dictionary takes over each new string node, so only the root needs freeing.
    for (const auto& [key, value] : dictionary)
        plist_dict_set_item(root.get(), key.c_str(), plist_new_string(value.c_str()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return WriteFileAtomically(path, text);
}

}  // namespace pelor::ubodatamanager::platform

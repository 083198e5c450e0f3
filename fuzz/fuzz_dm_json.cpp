// Arbitrary text into the data manager's JSON object: every getter on its members, children
// taken from object and array members and written through with every setter, then the text of
// the root, which must always parse again.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json/CJsonObject.h"

namespace {

using pelor::ubodatamanager::json::CJsonObject;

void ReadEverything(CJsonObject& object, const std::string& key) {
    bool b = false;
    int i = 0;
    long l = 0;
    std::string s;
    std::vector<int> ints;
    std::vector<std::string> texts;
    object.GetBoolValue(b, key);
    object.GetIntValue(i, key);
    object.GetLongValue(l, key);
    object.GetStringValue(s, key);
    object.GetIntArrayValue(ints, key);
    object.GetStringArrayValue(texts, key);
    object.IsBoolValue(key);
    object.IsNumberValue(key);
    object.IsStringValue(key);
    object.Exists(key);
}

void WriteEverything(CJsonObject& child, const CJsonObject& other) {
    try {
        child.SetBoolValue("b", true);
        child.SetIntValue("i", -1);
        child.SetLongValue("l", 1L << 40);
        child.SetIntArrayValue("ia", {1, 2});
        child.SetStringValue("s", std::string("t"));
        child.SetStringValue("c", "c");
        child.SetStringValue("sb", false);
        child.SetStringArrayValue("sa", {"x"});
        child.SetObjectValue("o", other);
        child.SetObjectArrayValue("oa", {other, CJsonObject()});
    } catch (const nlohmann::json::exception&) {
        // A string, number or array in the way of the write-through raises; nothing else may.
    }
}

void CheckText(const CJsonObject& object) {
    std::string text;
    object.ToJsonString(text);
    if (nlohmann::json::parse(text, nullptr, false).is_discarded()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CJsonObject root(text);
    CheckText(root);
    std::vector<std::string> names;
    try {
        root.GetNames(names);
    } catch (const nlohmann::json::exception&) {
    }
    if (names.size() > 16) {
        names.resize(16);
    }
    const CJsonObject other(text);
    for (const std::string& name : names) {
        ReadEverything(root, name);
        CJsonObject child;
        root.GetObjectValue(child, name);
        std::vector<std::string> childNames;
        try {
            child.GetNames(childNames);
        } catch (const nlohmann::json::exception&) {
        }
        for (std::size_t k = 0; k < childNames.size() && k < 4; ++k) {
            ReadEverything(child, childNames[k]);
        }
        WriteEverything(child, other);
        std::vector<CJsonObject> elements;
        root.GetObjectArrayValue(elements, name);
        for (std::size_t k = 0; k < elements.size() && k < 4; ++k) {
            CJsonObject grandchild;
            elements[k].GetObjectValue(grandchild, "g");
            WriteEverything(grandchild, other);
            WriteEverything(elements[k], other);
        }
        CheckText(root);
    }
    try {
        root.SetStringValue("raw", text);  // may hold invalid UTF-8: the fixed text then
    } catch (const nlohmann::json::exception&) {
    }
    CheckText(root);
    return 0;
}

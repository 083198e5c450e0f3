// The library's JSON object: parsing, typed getters, setters and text conversions.
#include "json/CJsonObject.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::json {

using util::CTavoErrorMessage;
using util::CTavoException;
using Json = CJsonObject::Json;

// Wraps a JSON tree so that members can be read with type checks and nested objects edited through
// children that keep their ancestors current. Text is parsed into the tree; a getter copies one
// member into a handle, and the handle builds a child object from that copy, giving it the parent,
// key and index. A setter changes its own tree first, then repeats the change in each ancestor
// under a path that grows by one level per step. Parents are held as plain pointers, so a parent
// must outlive its handles and children and stay at the same address.
const char* const CJsonObject::kSerializeFallback =
    "{ \"result\" : \"false\", \"printerName\" : \"\", \"code\" : \"2003\", "
    "\"message\" : \"Cannot Get String From JsonObject.\" }";

namespace {

// Text conversions of the getters: leading white space, an optional sign, the longest run of
// digits, the rest ignored; no digits or a value out of range converts to nothing.
std::optional<int32_t> TextToInt32(const std::string& text) {
    // std::stoi reports failure by throwing, which is turned into an empty result here. " 12px"
    // gives 12 and "12.7" gives 12, while "abc" and "3000000000" give nothing.
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Covers the full 64-bit range. std::stoull accepts a minus sign and wraps the value, so "-1"
// gives 18446744073709551615.
std::optional<uint64_t> TextToUInt64(const std::string& text) {
    try {
        return static_cast<uint64_t>(std::stoull(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Besides digits, a decimal point and an exponent are read: "1.5e3mm" gives 1500, while "1e40"
// exceeds a float and gives nothing.
std::optional<float> TextToFloat(const std::string& text) {
    try {
        return std::stof(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A number written as 3.0 is parsed as floating point and fails this test. Size is not checked, so
// 64-bit integers pass.
bool IsInteger(const Json& v) {
    return v.is_number_integer();
}  // signed or unsigned

// Turns the JSON library's exceptions into CTavoException, so callers have one type to catch for
// bad text. An empty text is malformed too and raises.
Json ParseOrThrow(const std::string& text) {
    // The text counts up to its first NUL, as the host's C text would.
    const std::string cut(text.c_str());
    try {
        return Json::parse(cut);
    } catch (const Json::exception& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tJSONString is \"%s\"",
                 e.what(), cut.c_str());
        throw CTavoException(CTavoErrorMessage::TAVOSDK_UNKNOWN_ERROR, e.what());
    }
}

// Getters call this when a member is present but unusable, at error level; an absent member is
// logged by Exists as a warning.
void LogInvalidType(const std::string& key) {
    TAVO_LOG(LOG_LEVEL_ERROR, "Invalid value type(%s).", key.c_str());
}

}  // namespace

// ---- value handle ----

CJsonObject::CJsonValue::CJsonValue() : m_Parent(nullptr) {}

// The value is copied, so the handle does not follow later changes in the parent. The parent
// pointer is merely passed on to the children made from the handle.
CJsonObject::CJsonValue::CJsonValue(const Json& value, const std::string& key, CJsonObject* parent)
    : m_Value(value), m_Key(key), m_Parent(parent) {}

// The child is built by parsing text, so it owns a separate tree and stays tied to the parent by
// its links alone. A string member is parsed as JSON itself.
std::unique_ptr<CJsonObject> CJsonObject::CJsonValue::GetObject() const {
    std::string text;
    if (m_Value.is_object()) {
        text = m_Value.dump();
    } else if (m_Value.is_string()) {
        text = m_Value.get<std::string>();
    } else {
        // The text stays empty for other types, so the parse below raises CTavoException after
        // this message.
        TAVO_LOG(LOG_LEVEL_ERROR, "Invalid argument\tKey is \"%s\"", m_Key.c_str());
    }
    auto object = std::make_unique<CJsonObject>(text);
    // The links are set after construction because the constructor clears parent and index.
    object->m_Key = m_Key;
    object->m_Parent = m_Parent;
    object->m_Index = kNoIndex;
    return object;
}

std::vector<CJsonObject> CJsonObject::CJsonValue::GetObjectArray() const {
    // Unlike GetObject, a wrong type raises std::invalid_argument here. An empty array gives an
    // empty vector.
    if (!m_Value.is_array()) throw std::invalid_argument("Invalid argument");
    std::vector<CJsonObject> children;
    children.reserve(m_Value.size());
    int32_t index = 0;
    for (const auto& element : m_Value) {
        // Dumping and parsing gives the child its own copy. A NUL inside a string is dumped as an
        // escape, so the parser's cut at the first NUL does not shorten the element.
        CJsonObject child(element.dump());
        child.m_Parent = m_Parent;
        child.m_Key = m_Key;
        // Indexes count from 0 and become a step of the write-through path, so they stay right
        // only while the parent's array keeps its order.
        child.m_Index = index++;
        children.push_back(std::move(child));
    }
    return children;
}

// ---- construction, parsing, queries ----

CJsonObject::CJsonObject() : m_Parent(nullptr), m_Index(kNoIndex) {}

CJsonObject::CJsonObject(const std::string& text) : CJsonObject() {
    InitForSerialize(text);
}

// The key is left as it was; parent and index are cleared, so later setters change this object
// alone.
void CJsonObject::InitForSerialize(const std::string& text) {
    // Parsing comes first, so a raised error leaves value and links untouched.
    m_Value = ParseOrThrow(text);
    m_Parent = nullptr;
    m_Index = kNoIndex;
}

// The value is kept; what ends is the passing of changes to the former parent.
void CJsonObject::InitForSerialize() {
    m_Parent = nullptr;
    m_Index = kNoIndex;
}

// A member holding null counts as absent, and so does a lookup in a value that is not an object.
// The getters rely on this check before they call at(), which would otherwise raise.
bool CJsonObject::Exists(const std::string& key) const {
    if (m_Value.is_object()) {
        auto it = m_Value.find(key);
        if (it != m_Value.end() && !it->is_null()) return true;
    }
    TAVO_LOG(LOG_LEVEL_WARNING, "<%s> is not found.", key.c_str());
    return false;
}

// Null, {} and [] are empty; 0, false and "" are not.
bool CJsonObject::IsEmpty() const {
    return m_Value.is_null() || ((m_Value.is_object() || m_Value.is_array()) && m_Value.empty());
}

// Names are appended without clearing the vector, in sorted order because nlohmann::json keeps
// members in a sorted map. A null value adds nothing.
void CJsonObject::GetNames(std::vector<std::string>& names) const {
    // Iterating a non-object and asking for keys raises the library's iterator error.
    for (auto it = m_Value.begin(); it != m_Value.end(); ++it) names.push_back(it.key());
}

// Answers 1 if the member was there and 0 if not; a value that is not an object makes the library
// raise. The removal is not written through, so ancestors keep their copy.
size_t CJsonObject::RemoveValue(const std::string& key) {
    return m_Value.erase(key);
}

void CJsonObject::ToJsonString(std::string& out) const {
    try {
        // -1 gives one compact line and false leaves non-ASCII characters as UTF-8. In strict mode
        // a string with invalid UTF-8 raises, which leads to the fallback reply below.
        out = m_Value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const std::exception& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "Cannot Get String From JsonObject.\t%s", e.what());
        out = kSerializeFallback;
    }
}

std::string CJsonObject::ToJsonString() const {
    std::string out;
    ToJsonString(out);
    return out;
}

// ---- getters ----

#define PLSDK_MEMBER_OR_RETURN(key)   \
    if (!Exists(key)) return nullptr; \
    const Json& member = m_Value.at(key)

// Texts must match exactly, so "True" and the number 1 are refused. Accepting text lets flags
// stored by SetStringValue with a bool be read back.
CJsonObject::ValuePtr CJsonObject::GetBoolValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_boolean()) return std::make_unique<CJsonValue>(member, key, this);
    if (member.is_string()) {
        const auto& text = member.get_ref<const std::string&>();
        if (text == "true") return std::make_unique<CJsonValue>(Json(true), key, this);
        if (text == "false") return std::make_unique<CJsonValue>(Json(false), key, this);
    }
    LogInvalidType(key);
    return nullptr;
}

// A stored integer is handed over at its full width, while text has to fit 32 bits: "2003" gives
// 2003 and "3000000000" gives null.
CJsonObject::ValuePtr CJsonObject::GetIntValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (IsInteger(member)) return std::make_unique<CJsonValue>(member, key, this);
    if (member.is_string()) {
        if (auto v = TextToInt32(member.get<std::string>()))
            return std::make_unique<CJsonValue>(Json(*v), key, this);
    }
    LogInvalidType(key);
    return nullptr;
}

// The library marks non-negative integers as unsigned when parsing, but a value stored by
// SetIntValue or SetLongValue is held as signed. Such a 5 is refused here until the object has
// been written out and parsed again. Text is converted through a signed 32-bit value.
CJsonObject::ValuePtr CJsonObject::GetUINTValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_number_unsigned()) return std::make_unique<CJsonValue>(member, key, this);
    if (member.is_string()) {
        if (auto v = TextToInt32(member.get<std::string>()))
            return std::make_unique<CJsonValue>(Json(static_cast<uint32_t>(*v)), key, this);
    }
    LogInvalidType(key);
    return nullptr;
}

// Floating-point numbers are accepted and stay as they are, so 2.5 is not rounded. Text is limited
// to the 32-bit range.
CJsonObject::ValuePtr CJsonObject::GetLongValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_number()) return std::make_unique<CJsonValue>(member, key, this);
    if (member.is_string()) {
        if (auto v = TextToInt32(member.get<std::string>()))
            return std::make_unique<CJsonValue>(Json(static_cast<int64_t>(*v)), key, this);
    }
    LogInvalidType(key);
    return nullptr;
}

// Text is converted over the full 64 bits, unlike in GetUINTValue and GetLongValue.
CJsonObject::ValuePtr CJsonObject::GetUINT64Value(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_number_unsigned()) return std::make_unique<CJsonValue>(member, key, this);
    if (member.is_string()) {
        if (auto v = TextToUInt64(member.get<std::string>()))
            return std::make_unique<CJsonValue>(Json(*v), key, this);
    }
    LogInvalidType(key);
    return nullptr;
}

// Integers are accepted as stored. Text passes through a float before it is widened, so "0.1"
// becomes about 0.100000001.
CJsonObject::ValuePtr CJsonObject::GetFloatValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_number()) return std::make_unique<CJsonValue>(member, key, this);
    if (member.is_string()) {
        if (auto v = TextToFloat(member.get<std::string>()))
            return std::make_unique<CJsonValue>(Json(static_cast<double>(*v)), key, this);
    }
    LogInvalidType(key);
    return nullptr;
}

CJsonObject::ValuePtr CJsonObject::GetStringValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_string()) return std::make_unique<CJsonValue>(member, key, this);
    LogInvalidType(key);
    return nullptr;
}

// Just the array type is checked, not its elements: ["a", 1] passes.
CJsonObject::ValuePtr CJsonObject::GetStringArrayValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_array()) return std::make_unique<CJsonValue>(member, key, this);
    LogInvalidType(key);
    return nullptr;
}

// A member whose text holds JSON is refused here; read it with GetStringValue and call GetObject
// on the handle.
CJsonObject::ValuePtr CJsonObject::GetObjectValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (member.is_object()) return std::make_unique<CJsonValue>(member, key, this);
    LogInvalidType(key);
    return nullptr;
}

CJsonObject::ValuePtr CJsonObject::GetObjectArrayValue(const std::string& key) {
    return GetStringArrayValue(key);
}

namespace {

// The number arrays: an array of numbers is answered as stored; once any element is a text,
// every element is converted by the element rule, and one that does not convert fails the whole.
template <typename Convert>
std::optional<Json> NumberArray(const Json& member, Convert convert) {
    if (!member.is_array()) return std::nullopt;
    bool hasText = false;
    // The first pass decides whether conversion is needed and rejects null, booleans and nested
    // values.
    for (const auto& e : member) {
        if (e.is_string()) {
            hasText = true;
        } else if (!e.is_number()) {
            return std::nullopt;
        }
    }
    // Without text nothing is converted, so large integers and fractions keep their stored form;
    // an empty array is returned as it is.
    if (!hasText) return member;
    Json out = Json::array();
    // The second pass builds a new array and leaves the stored member alone: with IntElement,
    // ["3", 4] becomes [3, 4].
    for (const auto& e : member) {
        std::optional<Json> v = convert(e);
        if (!v) return std::nullopt;
        out.push_back(std::move(*v));
    }
    return out;
}

// A fraction has no conversion, so ["3", 4.5] fails although [3, 4.5] is returned unchanged.
// Stored integers are narrowed to 32 bits, so 4294967297 becomes 1.
std::optional<Json> IntElement(const Json& e) {
    std::optional<int32_t> v;
    if (e.is_string()) {
        v = TextToInt32(e.get<std::string>());
    } else if (e.is_number_unsigned()) {
        v = static_cast<int32_t>(e.get<uint64_t>());
    } else if (e.is_number_integer()) {
        v = static_cast<int32_t>(e.get<int64_t>());
    }
    if (!v) return std::nullopt;
    return Json(static_cast<int64_t>(*v));
}

// Integers have no conversion here: ["1.5", 2] fails, while ["1.5", 2.0] gives [1.5, 2.0].
std::optional<Json> FloatElement(const Json& e) {
    std::optional<float> v;
    if (e.is_string()) {
        v = TextToFloat(e.get<std::string>());
    } else if (e.is_number_float()) {
        v = static_cast<float>(e.get<double>());
    }
    if (!v) return std::nullopt;
    return Json(static_cast<double>(*v));
}

}  // namespace

CJsonObject::ValuePtr CJsonObject::GetIntArrayValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (auto array = NumberArray(member, IntElement))
        return std::make_unique<CJsonValue>(*array, key, this);
    LogInvalidType(key);
    return nullptr;
}

CJsonObject::ValuePtr CJsonObject::GetFloatArrayValue(const std::string& key) {
    PLSDK_MEMBER_OR_RETURN(key);
    if (auto array = NumberArray(member, FloatElement))
        return std::make_unique<CJsonValue>(*array, key, this);
    LogInvalidType(key);
    return nullptr;
}

#undef PLSDK_MEMBER_OR_RETURN

// ---- setters and write-through ----

void CJsonObject::Store(const std::string& key, const Json& value) {
    // A null value becomes an object; any other non-object makes the library raise.
    m_Value[key] = value;
    // Null and kNoIndex select this object's own links, and a root object stops there at once.
    WriteThrough(key, value, nullptr, nullptr, kNoIndex);
}

void CJsonObject::WriteThrough(const std::string& keyOrPath, const Json& value, CJsonObject* parent,
                               const char* keyInParent, int32_t index) {
    // An explicit argument, as SetChildJson can pass, takes precedence over the stored link.
    CJsonObject* p = parent ? parent : m_Parent;
    if (!p) return;
    const std::string key = keyInParent ? std::string(keyInParent) : m_Key;
    const int32_t i = index != kNoIndex ? index : m_Index;

    // For a child with key "list" and index 1, setting "n" gives "/list/" + "1/" + "n", that is
    // "/list/1/n".
    std::string path = "/" + key + "/";
    if (i != kNoIndex) path += std::to_string(i) + "/";
    path += keyOrPath;
    // Each "//" becomes one "/"; the search goes on one character past the joined place.
    for (size_t pos = path.find("//"); pos != std::string::npos;
         pos = path.find("//", pos + 1)) {
        // On the next level the path already starts with "/": under the key "doc" it becomes
        // "/doc//list/1/n", and the erase leaves "/doc/list/1/n".
        path.erase(pos, 1);
    }

    // The JSON pointer walks down from the ancestor's own root, and the library creates object
    // members missing on the way.
    p->m_Value[Json::json_pointer(path)] = value;
    // The ancestor now uses its own key and index, and the recursion ends at an object without a
    // parent.
    p->WriteThrough(path, value, nullptr, nullptr, kNoIndex);
}

void CJsonObject::SetBoolValue(const std::string& key, bool value) {
    Store(key, Json(value));
}

void CJsonObject::SetIntValue(const std::string& key, int32_t value) {
    Store(key, Json(static_cast<int64_t>(value)));
}

void CJsonObject::SetUINTValue(const std::string& key, uint64_t value) {
    Store(key, Json(value));
}

void CJsonObject::SetLongValue(const std::string& key, int64_t value) {
    Store(key, Json(value));
}

// The float is widened, so 0.1f is written as 0.10000000149011612.
void CJsonObject::SetFloatValue(const std::string& key, float value) {
    Store(key, Json(static_cast<double>(value)));
}

void CJsonObject::SetIntArrayValue(const std::string& key, const std::vector<int32_t>& value) {
    // Starting from an explicit array makes an empty vector store [] instead of null.
    Json array = Json::array();
    for (int32_t v : value) array.push_back(static_cast<int64_t>(v));
    Store(key, array);
}

void CJsonObject::SetULongArrayValue(const std::string& key, const std::vector<uint64_t>& value) {
    Store(key, Json(value));
}

void CJsonObject::SetFloatArrayValue(const std::string& key, const std::vector<float>& value) {
    Json array = Json::array();
    for (float v : value) array.push_back(static_cast<double>(v));
    Store(key, array);
}

void CJsonObject::SetStringValue(const std::string& key, const std::string& value) {
    Store(key, Json(value));
}

// Without this overload a string literal would go to the bool one, since a pointer converts to
// bool before std::string is considered, and "true" would be stored. The pointer must not be null.
void CJsonObject::SetStringValue(const std::string& key, const char* value) {
    Store(key, Json(std::string(value)));
}

// Stores text, where SetBoolValue stores a JSON boolean; GetBoolValue reads both.
void CJsonObject::SetStringValue(const std::string& key, bool value) {
    Store(key, Json(value ? "true" : "false"));
}

void CJsonObject::SetStringArrayValue(const std::string& key,
                                      const std::vector<std::string>& value) {
    Store(key, Json(value));
}

namespace {
// A copy of another object's value made through its text; an empty one becomes {}.
Json CopyThroughText(const CJsonObject& other) {
    // The default covers null and [] as well. If the other object cannot be written out,
    // ToJsonString supplies the fallback reply, and that becomes the copy.
    std::string text = "{}";
    if (!other.IsEmpty()) other.ToJsonString(text);
    return Json::parse(text);
}
}  // namespace

// The stored value is a snapshot: later changes to the argument do not reach this object, and the
// argument gets no parent link.
void CJsonObject::SetObjectValue(const std::string& key, const CJsonObject& value) {
    Store(key, CopyThroughText(value));
}

void CJsonObject::SetObjectArrayValue(const std::string& key,
                                      const std::vector<CJsonObject>& value) {
    // Elements keep the vector's order, and an empty one takes its place as {}, so positions still
    // match.
    Json array = Json::array();
    for (const auto& object : value) array.push_back(CopyThroughText(object));
    Store(key, array);
}

}  // namespace pelor::sdk::rendering::json

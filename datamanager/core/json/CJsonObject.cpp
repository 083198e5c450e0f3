// The data manager's JSON object: tolerant getters, setters written through to the root.
#include "core/json/CJsonObject.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/json/JsonText.h"
#include "core/util/Util.h"

namespace pelor::ubodatamanager::json {

namespace {

using nlohmann::json;
using util::LeadingInteger;

// Reads JSON members leniently and carries a set member up to the objects it was taken from.
// Getters fetch the member through Member, and the conversion helpers leave their output as it was
// when the value does not convert. Setters go through SetMember, which changes this object's own
// value first and then calls WriteThrough. That climbs the parent links made by LinkTo and has
// WriteAtPath store the value in the separate copy each ancestor holds. Removals and the null
// members added by Member stay local to the one object.
constexpr const char* kUnserialisableText =
    "{ \"result\" : \"false\", \"printerName\" : \"\", \"code\" : \"2003\", \"message\" : "
    "\"Cannot Get String From JsonObject.\" }";

// A number member as a 32-bit integer: integers keep their low 32 bits, fractions are cut
// toward zero; a floating-point value outside the range gives false (the cut is undefined).
bool NumberToInt(const json& value, int& out) {
    if (value.is_number_integer()) {
        // Unsigned members included: both keep their low 32 bits.
        const auto bits = value.is_number_unsigned()
                              ? static_cast<std::uint32_t>(value.get<std::uint64_t>())
                              : static_cast<std::uint32_t>(value.get<std::int64_t>());
        // The integer wraps instead of failing: 3000000000 becomes -1294967296 and 4294967297
        // becomes 1.
        out = static_cast<int>(bits);
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bounds lie one beyond the int range because the cut goes toward zero: -2147483648.9
        // still gives -2147483648. The negated test also turns NaN away, since each comparison
        // with NaN is false.
        if (!(d > -2147483649.0 && d < 2147483648.0)) {
            return false;
        }
        out = static_cast<int>(d);
        return true;
    }
    return false;
}

// The 64-bit counterpart of NumberToInt. An unsigned value above 9223372036854775807 wraps where
// long has 64 bits, so 18446744073709551615 gives -1.
bool NumberToLong(const json& value, long& out) {
    if (value.is_number_unsigned()) {
        out = static_cast<long>(value.get<std::uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        out = static_cast<long>(value.get<std::int64_t>());
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The upper bound is exclusive because 9223372036854775808 is exact as a double but one
        // more than a 64-bit long holds. The lower bound is itself a valid long, and no double
        // lies between it and the next smaller whole number.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
            return false;
        }
        out = static_cast<long>(d);
        return true;
    }
    return false;
}

// Parses into a wider local first, so out changes only when LeadingInteger accepts the text within
// the int limits passed to it.
bool TextToInt(const std::string& text, int& out) {
    long long value = 0;
    if (!LeadingInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                        value)) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// A member read as text: strings as they are, floating-point numbers in single precision with
// six decimals, integers in decimal. Other kinds give false.
bool ValueToText(const json& value, std::string& out) {
    if (value.is_string()) {
        out = value.get_ref<const std::string&>();
        return true;
    }
    if (value.is_number_float()) {
        char buffer[64];
        // Single precision shows in large values: 16777217.0 becomes "16777216.000000". It also
        // bounds the length: a finite float needs at most 39 digits before the point, so with
        // sign, point, six decimals and terminator 48 bytes are enough.
        std::snprintf(buffer, sizeof buffer, "%f",
                      static_cast<double>(static_cast<float>(value.get<double>())));
        out = buffer;
        return true;
    }
    // Must come before the is_number_integer test, which is true for unsigned values too; read as
    // signed, 18446744073709551615 would come out as "-1".
    if (value.is_number_unsigned()) {
        out = std::to_string(value.get<std::uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        out = std::to_string(value.get<std::int64_t>());
        return true;
    }
    return false;
}

// The value another object contributes to a setter: its copy, or an empty object for a value
// that is null, an empty object or an empty array.
json CopyForSet(const json& value) {
    if (value.is_null() || (value.is_structured() && value.empty())) {
        return json::object();
    }
    return value;
}

}  // namespace

CJsonObject::CJsonObject(const std::string& text) {
    InitForSerialize(text);
}

// The link is cut only after a successful parse, so a child given malformed text goes on writing
// to its parent. No status is returned to the caller.
void CJsonObject::InitForSerialize(const std::string& text) {
    if (ParseJsonText(text, m_Value)) {
        InitForSerialize();
    }
}

// With the parent null, WriteThrough returns before using the key, so a key left behind has no
// effect.
void CJsonObject::InitForSerialize() {
    m_Parent = nullptr;
    m_Index = INT_MAX;
}

// An index of INT_MAX means the object is the member named key itself; another value is its
// position in the array stored under that key.
void CJsonObject::LinkTo(CJsonObject* parent, const std::string& key, int index) {
    m_Parent = parent;
    m_Key = key;
    m_Index = index;
}

// Reading therefore changes the object: asking {} for "a" leaves {"a":null}, which ToJsonString
// and GetNames then show, while Exists still answers false. The added null is not written through
// to the parent.
json* CJsonObject::Member(const std::string& key) {
    if (m_Value.is_null()) {
        m_Value = json::object();
    }
    // get_ref below raises a type error on a value that is not an object; this exit keeps the
    // getters from raising on arrays and plain values.
    if (!m_Value.is_object()) {
        return nullptr;
    }
    auto& members = m_Value.get_ref<json::object_t&>();
    auto it = members.find(key);
    if (it == members.end()) {
        it = members.emplace(key, nullptr).first;
    }
    return &it->second;
}

// Only booleans and strings count: a JSON number, even 1, leaves out as it was. In a string, a
// leading integer other than zero gives true.
void CJsonObject::GetBoolValue(bool& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr) {
        return;
    }
    if (member->is_boolean()) {
        out = member->get<bool>();
    } else if (member->is_string()) {
        long long value = 0;
        if (LeadingInteger(member->get_ref<const std::string&>(),
                           std::numeric_limits<long long>::min(),
                           std::numeric_limits<long long>::max(), value)) {
            out = value != 0;
        }
    }
}

// The caller puts its default into out beforehand; a missing, null, boolean or structured member
// leaves it there. A member of 3.9 gives 3.
void CJsonObject::GetIntValue(int& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr) {
        return;
    }
    if (member->is_string()) {
        TextToInt(member->get_ref<const std::string&>(), out);
    } else {
        NumberToInt(*member, out);
    }
}

void CJsonObject::GetLongValue(long& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr) {
        return;
    }
    if (member->is_string()) {
        long long value = 0;
        if (LeadingInteger(member->get_ref<const std::string&>(), std::numeric_limits<long>::min(),
                           std::numeric_limits<long>::max(), value)) {
            out = static_cast<long>(value);
        }
    } else {
        NumberToLong(*member, out);
    }
}

void CJsonObject::GetStringValue(std::string& out, const std::string& key) {
    const json* member = Member(key);
    if (member != nullptr) {
        ValueToText(*member, out);
    }
}

// An array replaces the contents of out, while a single number or numeric string is appended: with
// out holding 5, the member "7" gives 5, 7 and the member [7] gives 7.
void CJsonObject::GetIntArrayValue(std::vector<int>& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr) {
        return;
    }
    if (member->is_array()) {
        // Collected apart from out, so that an element that does not convert, such as a string,
        // leaves out untouched. [1, true, 2.7] gives 1, 1, 2.
        std::vector<int> values;
        values.reserve(member->size());
        for (const json& element : *member) {
            int value = 0;
            if (element.is_boolean()) {
                value = element.get<bool>() ? 1 : 0;
            } else if (!NumberToInt(element, value)) {
                return;
            }
            values.push_back(value);
        }
        out = std::move(values);
        return;
    }
    int value = 0;
    if (member->is_string() ? TextToInt(member->get_ref<const std::string&>(), value)
                            : NumberToInt(*member, value)) {
        out.push_back(value);
    }
}

// Appends in both the array and the single-value case. The loop ends at the first element that is
// not a string, and the strings before it stay in out: ["a", 1, "b"] adds only "a".
void CJsonObject::GetStringArrayValue(std::vector<std::string>& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr) {
        return;
    }
    if (member->is_array()) {
        for (const json& element : *member) {
            if (!element.is_string()) {
                return;
            }
            out.push_back(element.get_ref<const std::string&>());
        }
        return;
    }
    std::string text;
    ValueToText(*member, text);
    // Covers both an empty string member and a kind ValueToText does not convert, such as null;
    // neither adds an entry.
    if (!text.empty()) {
        out.push_back(std::move(text));
    }
}

void CJsonObject::GetObjectValue(CJsonObject& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr) {
        return;
    }
    // The member is copied in full before out changes, because out may be this very object and
    // member then points into the value being replaced. A string member is parsed as JSON text,
    // and the kind of the result is not checked.
    json copy;
    if (member->is_object()) {
        copy = *member;
    } else if (!member->is_string() ||
               !ParseJsonText(member->get_ref<const std::string&>(), copy)) {
        return;
    }
    out.m_Value = std::move(copy);
    // An object asked to be its own child stays a root: a link to itself never ends.
    out.LinkTo(&out == this ? nullptr : this, key, INT_MAX);
}

void CJsonObject::GetObjectArrayValue(std::vector<CJsonObject>& out, const std::string& key) {
    const json* member = Member(key);
    if (member == nullptr || !member->is_array()) {
        return;
    }
    // May move the objects already in out to new addresses, so children taken from those objects
    // earlier would then hold stale parent pointers.
    out.reserve(out.size() + member->size());
    int position = 0;
    for (const json& element : *member) {
        CJsonObject child;
        child.m_Value = element;
        // The position in the source array is recorded, not the position in out, which may already
        // hold other objects.
        child.LinkTo(this, key, position++);
        out.push_back(std::move(child));
    }
}

// Looks the key up without Member, so asking adds nothing. A member holding null counts as absent,
// including one a getter added.
bool CJsonObject::Exists(const std::string& key) const {
    if (!m_Value.is_object()) {
        return false;
    }
    const auto it = m_Value.find(key);
    return it != m_Value.end() && !it->is_null();
}

// True for null, {} and [], but not for an empty string, zero or false.
bool CJsonObject::IsNull() const {
    return m_Value.is_null() || (m_Value.is_structured() && m_Value.empty());
}

// Goes through Member, so asking about a missing key adds it with null.
bool CJsonObject::IsBoolValue(const std::string& key) {
    const json* member = Member(key);
    return member != nullptr && member->is_boolean();
}

bool CJsonObject::IsNumberValue(const std::string& key) {
    const json* member = Member(key);
    return member != nullptr && member->is_number();
}

bool CJsonObject::IsStringValue(const std::string& key) {
    const json* member = Member(key);
    return member != nullptr && member->is_string();
}

void CJsonObject::GetNames(std::vector<std::string>& names) const {
    for (auto it = m_Value.begin(); it != m_Value.end(); ++it) {
        names.push_back(it.key());
    }
}

void CJsonObject::ToJsonString(std::string& out) const {
    try {
        // dump() finishes before out is assigned; if it raises, out receives the fixed text, which
        // is itself a JSON object.
        out = m_Value.dump();
    } catch (const json::exception&) {
        out = kUnserialisableText;
    }
}

// Ancestors keep their copy of the member, so their text still shows it. A missing key is no
// error, but a null value raises, unlike in the setters, which turn null into an object first.
void CJsonObject::RemoveValue(const std::string& key) {
    m_Value.erase(key);
}

void CJsonObject::SetMember(const std::string& key, json value) {
    if (m_Value.is_null()) {
        m_Value = json::object();
    }
    // Raises the JSON library's type error, changing nothing, on any other kind of value.
    json& member = m_Value[key];
    member = std::move(value);
    // Passes member because value has been moved from. If an ancestor's value raises a type error
    // here, this object and the nearer ancestors already hold the new value.
    WriteThrough(key, member, m_Parent, m_Key, m_Index);
}

void CJsonObject::SetBoolValue(const std::string& key, bool value) {
    SetMember(key, value);
}
void CJsonObject::SetIntValue(const std::string& key, int value) {
    SetMember(key, value);
}
void CJsonObject::SetLongValue(const std::string& key, long value) {
    SetMember(key, value);
}
void CJsonObject::SetIntArrayValue(const std::string& key, const std::vector<int>& value) {
    SetMember(key, value);
}
void CJsonObject::SetStringValue(const std::string& key, const std::string& value) {
    SetMember(key, value);
}
void CJsonObject::SetStringValue(const std::string& key, std::string&& value) {
    SetMember(key, std::move(value));
}
// The text must not be null, as std::string is built from it. Without this overload a string
// literal would choose the bool one, since a pointer converts to bool ahead of a conversion to
// std::string.
void CJsonObject::SetStringValue(const std::string& key, const char* value) {
    SetMember(key, std::string(value));
}
// Stores the text "true" or "false", not a JSON boolean, so IsBoolValue answers false for the
// member afterwards.
void CJsonObject::SetStringValue(const std::string& key, bool value) {
    SetMember(key, value ? "true" : "false");
}
void CJsonObject::SetStringArrayValue(const std::string& key,
                                      const std::vector<std::string>& value) {
    SetMember(key, value);
}
// Stores a copy without linking other to this object, so later changes to other do not show here.
// The copy is made before the member is set, so other may be this object.
void CJsonObject::SetObjectValue(const std::string& key, const CJsonObject& other) {
    SetMember(key, CopyForSet(other.m_Value));
}
void CJsonObject::SetObjectArrayValue(const std::string& key,
                                      const std::vector<CJsonObject>& others) {
    json array = json::array();
    for (const CJsonObject& other : others) {
        array.push_back(CopyForSet(other.m_Value));
    }
    SetMember(key, std::move(array));
}
void CJsonObject::SetObjectArrayValue(const std::string& key, std::vector<CJsonObject>&& others) {
    json array = json::array();
    for (CJsonObject& other : others) {
        // Applies the rule of CopyForSet without its copy. Empty values become {} and are not
        // skipped, so positions match those in others; the objects whose values are moved out are
        // left null.
        array.push_back(other.m_Value.is_null() ||
                                (other.m_Value.is_structured() && other.m_Value.empty())
                            ? json::object()
                            : std::move(other.m_Value));
    }
    SetMember(key, std::move(array));
}

// Unlike SetMember, this leaves the object's own value alone and writes only to the ancestors. The
// body is in this source file, so a type used elsewhere needs an instantiation in the list below
// or the program does not link.
template <typename T>
void CJsonObject::SetChildJson(const std::string& path, const T& value, CJsonObject* ancestor,
                               const std::string& name, int index) {
    WriteThrough(path, json(value), ancestor, name, index);
}

template void CJsonObject::SetChildJson(const std::string&, const bool&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const int&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const long&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const std::vector<int>&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const std::string&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const char* const&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const std::vector<std::string>&,
                                        CJsonObject*, const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const json&, CJsonObject*,
                                        const std::string&, int);
template void CJsonObject::SetChildJson(const std::string&, const std::vector<json>&, CJsonObject*,
                                        const std::string&, int);

// Example: a child linked under "a" at index 1 sets "x". The steps become x, 1, a, and its parent
// is written at a, 1, x. If that parent sits under "r" in a root, "r" is appended and the root is
// written at r, a, 1, x. Keeping the last step first lets each level simply append.
void CJsonObject::WriteThrough(const std::string& key, const json& value, CJsonObject* ancestor,
                               const std::string& name, int index) {
    if (ancestor == nullptr) {
        return;
    }
    // The path from the ancestor down to the member, last step first.
    std::vector<Step> steps{{key, INT_MAX}};
    std::string stepName = name;
    int stepIndex = index;
    for (CJsonObject* target = ancestor; target != nullptr; target = target->m_Parent) {
        if (stepIndex != INT_MAX) {
            // A negative index, which a caller of SetChildJson can pass, becomes a member name
            // step: -2 addresses the member "-2".
            steps.push_back({std::to_string(stepIndex), stepIndex < 0 ? INT_MAX : stepIndex});
        }
        steps.push_back({stepName, INT_MAX});
        WriteAtPath(target->m_Value, steps, value);
        // From here on the path continues with the place target itself has in its own parent.
        stepName = target->m_Key;
        stepIndex = target->m_Index;
    }
}

// Walks steps from back to front, creating containers where it meets null. A type error can only
// come from a value that was there before, so it is raised before anything in target has changed.
// The steps must not be empty, or nothing is written.
void CJsonObject::WriteAtPath(json& target, const std::vector<Step>& steps, const json& value) {
    json* current = &target;
    for (std::size_t i = steps.size(); i-- > 0;) {
        const Step& step = steps[i];
        json* next = nullptr;
        if (step.index != INT_MAX) {
            if (current->is_null()) {
                *current = json::array();
            }
            if (current->is_object()) {
                // An object met at an index step is addressed by the decimal text, so index 1
                // means the member "1".
                next = &(*current)[step.name];
            } else {
                const auto position = static_cast<std::size_t>(step.index);
                if (current->is_array()) {
                    // Fills the gap with nulls: an array of one element and index 3 grows to four.
                    // This comes before next is taken, because growing can move the elements.
                    while (current->size() <= position) {
                        current->push_back(nullptr);
                    }
                }
                // Raises the JSON library's type error on a string, number or boolean.
                next = &(*current)[position];
            }
        } else {
            if (current->is_null()) {
                *current = json::object();
            }
            // Raises the JSON library's type error on an array or a plain value.
            next = &(*current)[step.name];
        }
        if (i == 0) {
            *next = value;
        }
        current = next;
    }
}

}  // namespace pelor::ubodatamanager::json

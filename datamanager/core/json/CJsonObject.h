// The data manager's JSON object over nlohmann-json.
#pragma once

#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelor::ubodatamanager::json {

// The data manager's JSON object: one nlohmann-json value with tolerant getters that never
// raise, and children that remember where they were taken from, so that a setter on a child
// writes the same member through to its parent, grandparent and so on up to the root.
//
// A child holds its own copy of the parent's member. Its parent link is a plain pointer: a child
// may be written only while its parent still exists at the same address.
class CJsonObject {
public:
    CJsonObject() = default;
    explicit CJsonObject(const std::string& text);
    CJsonObject(const CJsonObject&) = default;
    CJsonObject& operator=(const CJsonObject&) = default;
    ~CJsonObject() = default;

    // Parses text as one complete JSON text; on success the result replaces the value and the
    // object becomes a root (the key stays). Malformed text changes nothing.
    void InitForSerialize(const std::string& text);
    // Makes the object a root; key and value stay.
    void InitForSerialize();

    void GetBoolValue(bool& out, const std::string& key);
    void GetIntValue(int& out, const std::string& key);
    void GetLongValue(long& out, const std::string& key);
    void GetStringValue(std::string& out, const std::string& key);
    void GetIntArrayValue(std::vector<int>& out, const std::string& key);
    void GetStringArrayValue(std::vector<std::string>& out, const std::string& key);
    void GetObjectValue(CJsonObject& out, const std::string& key);
    void GetObjectArrayValue(std::vector<CJsonObject>& out, const std::string& key);

    bool Exists(const std::string& key) const;
    bool IsNull() const;
    bool IsObject() const { return m_Value.is_object(); }
    bool IsBoolValue(const std::string& key);
    bool IsNumberValue(const std::string& key);
    bool IsStringValue(const std::string& key);
    // Appends the member names in sorted order; raises the JSON library's iterator error on a
    // value that is neither an object, null nor an empty array.
    void GetNames(std::vector<std::string>& names) const;
    // Compact text, members in sorted key order; a fixed error text when the value holds a
    // string that is not valid UTF-8.
    void ToJsonString(std::string& out) const;
    // Erases the member without writing through; raises on a value that is not an object.
    void RemoveValue(const std::string& key);

    void SetBoolValue(const std::string& key, bool value);
    void SetIntValue(const std::string& key, int value);
    void SetLongValue(const std::string& key, long value);
    void SetIntArrayValue(const std::string& key, const std::vector<int>& value);
    void SetStringValue(const std::string& key, const std::string& value);
    // The same, taking the text over instead of copying it.
    void SetStringValue(const std::string& key, std::string&& value);
    void SetStringValue(const std::string& key, const char* value);
    void SetStringValue(const std::string& key, bool value);
    void SetStringArrayValue(const std::string& key, const std::vector<std::string>& value);
    void SetObjectValue(const std::string& key, const CJsonObject& other);
    void SetObjectArrayValue(const std::string& key, const std::vector<CJsonObject>& others);
    // The same, taking the objects' values instead of copying them.
    void SetObjectArrayValue(const std::string& key, std::vector<CJsonObject>&& others);

    // The write-through step: writes value at path (a member name, then the steps already
    // collected) into ancestor, this object sitting there under name at position index.
    template <typename T>
    void SetChildJson(const std::string& path, const T& value) {
        SetChildJson(path, value, m_Parent, m_Key, m_Index);
    }
    template <typename T>
    void SetChildJson(const std::string& path, const T& value, CJsonObject* ancestor,
                      const std::string& name, int index);

private:
    struct Step {
        std::string name;
        int index;  // INT_MAX: a member name step
    };

    // Member access shared by getters, queries and setters: a null value becomes an empty
    // object and a missing member is added with null. Answers null when the value is neither.
    nlohmann::json* Member(const std::string& key);
    void SetMember(const std::string& key, nlohmann::json value);
    void WriteThrough(const std::string& key, const nlohmann::json& value, CJsonObject* ancestor,
                      const std::string& name, int index);
    static void WriteAtPath(nlohmann::json& target, const std::vector<Step>& steps,
                            const nlohmann::json& value);
    void LinkTo(CJsonObject* parent, const std::string& key, int index);

    CJsonObject* m_Parent = nullptr;
    std::string m_Key;
    int m_Index = INT_MAX;
    nlohmann::json m_Value;
};

}  // namespace pelor::ubodatamanager::json

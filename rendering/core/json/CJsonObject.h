// The library's JSON object, whose typed getters never raise.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::json {

// The library's JSON object. Typed getters never raise: they answer an owned value handle or
// nothing (and log why). Objects taken from a member or an array element remember their parent,
// key and index, and the typed setters write each change through to every ancestor, so a nested
// object can be edited through its child and the root saved afterwards.
class CJsonObject {
public:
    using Json = nlohmann::json;
    static constexpr int32_t kNoIndex = 2147483647;

    class CJsonValue {
    public:
        CJsonValue();
        CJsonValue(const Json& value, const std::string& key, CJsonObject* parent);

        Json GetValue() const { return m_Value; }
        // An object, or a text holding JSON, as a child object of the handle's parent.
        std::unique_ptr<CJsonObject> GetObject() const;
        // Each element of an array as a child object carrying its index.
        std::vector<CJsonObject> GetObjectArray() const;

    private:
        Json m_Value;
        std::string m_Key;
        CJsonObject* m_Parent;
    };
    using ValuePtr = std::unique_ptr<CJsonValue>;

    CJsonObject();
    explicit CJsonObject(const std::string& text);

    // Parses the text into this object; malformed text raises CTavoException code 1 and
    // leaves the object as it was.
    void InitForSerialize(const std::string& text);
    // Detaches the object from its parent.
    void InitForSerialize();

    ValuePtr GetBoolValue(const std::string& key);
    ValuePtr GetIntValue(const std::string& key);
    ValuePtr GetUINTValue(const std::string& key);
    ValuePtr GetLongValue(const std::string& key);
    ValuePtr GetUINT64Value(const std::string& key);
    ValuePtr GetFloatValue(const std::string& key);
    ValuePtr GetStringValue(const std::string& key);
    ValuePtr GetStringArrayValue(const std::string& key);
    ValuePtr GetObjectValue(const std::string& key);
    ValuePtr GetObjectArrayValue(const std::string& key);
    ValuePtr GetIntArrayValue(const std::string& key);
    ValuePtr GetFloatArrayValue(const std::string& key);

    bool Exists(const std::string& key) const;
    bool IsEmpty() const;
    void GetNames(std::vector<std::string>& names) const;
    size_t RemoveValue(const std::string& key);
    void ToJsonString(std::string& out) const;
    std::string ToJsonString() const;

    void SetBoolValue(const std::string& key, bool value);
    void SetIntValue(const std::string& key, int32_t value);
    void SetUINTValue(const std::string& key, uint64_t value);
    void SetLongValue(const std::string& key, int64_t value);
    void SetFloatValue(const std::string& key, float value);
    void SetIntArrayValue(const std::string& key, const std::vector<int32_t>& value);
    void SetULongArrayValue(const std::string& key, const std::vector<uint64_t>& value);
    void SetFloatArrayValue(const std::string& key, const std::vector<float>& value);
    void SetStringValue(const std::string& key, const std::string& value);
    void SetStringValue(const std::string& key, const char* value);
    // Flags in replies are the texts "true" and "false".
    void SetStringValue(const std::string& key, bool value);
    void SetStringArrayValue(const std::string& key, const std::vector<std::string>& value);
    void SetObjectValue(const std::string& key, const CJsonObject& value);
    void SetObjectArrayValue(const std::string& key, const std::vector<CJsonObject>& value);

    // Writes a value at the path below this object into every ancestor. A null parent, a null
    // key and kNoIndex stand for this object's own parent, key and index.
    template <typename T>
    void SetChildJson(const std::string& keyOrPath, const T& value, CJsonObject* parent,
                      const char* keyInParent, int32_t index) {
        WriteThrough(keyOrPath, Json(value), parent, keyInParent, index);
    }

    const Json& GetJson() const { return m_Value; }
    CJsonObject* GetParent() const { return m_Parent; }
    const std::string& GetKey() const { return m_Key; }
    int32_t GetIndex() const { return m_Index; }

    // The fixed reply answered when a reply cannot be serialised.
    static const char* const kSerializeFallback;

private:
    friend class CJsonValue;
    void Store(const std::string& key, const Json& value);
    void WriteThrough(const std::string& keyOrPath, const Json& value, CJsonObject* parent,
                      const char* keyInParent, int32_t index);

    Json m_Value;
    CJsonObject* m_Parent;
    std::string m_Key;
    int32_t m_Index;
};

}  // namespace pelor::sdk::rendering::json

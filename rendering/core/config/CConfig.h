// The configuration given to initSdk, kept for the life of the process.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "json/CJsonObject.h"

namespace pelor::sdk {

// The configuration given to initSdk, kept for the life of the process. It holds no defaults:
// each reader puts its default into the out-value first, and a read leaves the out-value alone
// when the key is absent or unusable.
class CConfig {
public:
    static CConfig& GetInstance();

    // Parses the text and replaces the whole configuration; malformed text raises
    // CTavoException code 1 and keeps the previous one.
    void SetConfig(const std::string& text);

    template <typename T>
    void GetValue(const std::string& key, T& out) const {
        static_assert(IsOneOf<T, std::string, int, unsigned long, unsigned long long, bool>);
        rendering::json::CJsonObject root(*Snapshot());
        Read(root, key, out);
    }
    template <typename T>
    void GetTavoLoggerValue(const std::string& key, T& out) const {
        static_assert(IsOneOf<T, std::string, int, unsigned long, bool>);
        ReadSection("tavoLogger", key, out);
    }
    template <typename T>
    void GetPrintImageRenderingValue(const std::string& key, T& out) const {
        static_assert(IsOneOf<T, std::string, int, unsigned long, bool>);
        ReadSection("printImageRendering", key, out);
    }
    template <typename T>
    void GetRenderingJPEGValue(const std::string& key, T& out) const {
        static_assert(IsOneOf<T, std::string, int, unsigned long, bool>);
        ReadSection("renderingJPEG", key, out);
    }
    template <typename T>
    void GetCreateImageValue(const std::string& key, T& out) const {
        static_assert(IsOneOf<T, std::string, int, unsigned long, long, unsigned long long, bool>);
        ReadSection("createImage", key, out);
    }

private:
    template <typename T, typename... U>
    static constexpr bool IsOneOf = (std::is_same_v<T, U> || ...);

    // The configuration in force; initSdk swaps in a new one whole, so a reader sees either
    // the old or the new configuration.
    std::shared_ptr<const rendering::json::CJsonObject> Snapshot() const;

    template <typename T>
    void ReadSection(const char* section, const std::string& key, T& out) const {
        rendering::json::CJsonObject root(*Snapshot());
        auto handle = root.GetObjectValue(section);
        if (!handle) return;
        auto object = handle->GetObject();
        Read(*object, key, out);
    }

    // Each value type is read with the getter of its kind; what the getter refuses leaves the
    // out-value unchanged.
    static void Read(rendering::json::CJsonObject& object, const std::string& key,
                     std::string& out);
    static void Read(rendering::json::CJsonObject& object, const std::string& key, int& out);
    static void Read(rendering::json::CJsonObject& object, const std::string& key,
                     unsigned long& out);
    static void Read(rendering::json::CJsonObject& object, const std::string& key, long& out);
    static void Read(rendering::json::CJsonObject& object, const std::string& key,
                     unsigned long long& out);
    static void Read(rendering::json::CJsonObject& object, const std::string& key, bool& out);

    CConfig();
    mutable std::mutex m_Mutex;  // guards only the pointer below
    std::shared_ptr<const rendering::json::CJsonObject> m_Config;
};

}  // namespace pelor::sdk

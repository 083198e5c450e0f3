// The configuration given to initSdk, kept for the life of the process.
#include "config/CConfig.h"

namespace pelor::sdk {

using rendering::json::CJsonObject;

CConfig& CConfig::GetInstance() {
    static CConfig instance;
    return instance;
}

// Starts with an empty object so that Snapshot hands out a usable pointer even before SetConfig
// has run.
CConfig::CConfig() : m_Config(std::make_shared<CJsonObject>()) {}

void CConfig::SetConfig(const std::string& text) {
    auto parsed = std::make_shared<CJsonObject>(text);  // raises before anything changes
    // Taken only after parsing, so readers wait just for the pointer swap.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Config = std::move(parsed);
}

// The returned pointer shares ownership, so a reader keeps its configuration alive and unchanged
// even if SetConfig swaps in a new one meanwhile.
std::shared_ptr<const CJsonObject> CConfig::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Config;
}

void CConfig::Read(CJsonObject& object, const std::string& key, std::string& out) {
    if (auto v = object.GetStringValue(key)) out = v->GetValue().get<std::string>();
}

void CConfig::Read(CJsonObject& object, const std::string& key, int& out) {
    if (auto v = object.GetIntValue(key)) out = static_cast<int>(v->GetValue().get<int64_t>());
}

void CConfig::Read(CJsonObject& object, const std::string& key, unsigned long& out) {
    if (auto v = object.GetUINTValue(key)) out = v->GetValue().get<unsigned long>();
}

void CConfig::Read(CJsonObject& object, const std::string& key, long& out) {
    // There is no signed path for long: the value comes from the unsigned getter and is then cast.
    if (auto v = object.GetUINTValue(key)) out = static_cast<long>(v->GetValue().get<uint64_t>());
}

void CConfig::Read(CJsonObject& object, const std::string& key, unsigned long long& out) {
    if (auto v = object.GetUINT64Value(key)) out = v->GetValue().get<unsigned long long>();
}

void CConfig::Read(CJsonObject& object, const std::string& key, bool& out) {
    if (auto v = object.GetBoolValue(key)) out = v->GetValue().get<bool>();
}

}  // namespace pelor::sdk

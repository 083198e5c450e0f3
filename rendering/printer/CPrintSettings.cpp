// The print settings a printer keeps for images or documents and a job copies.
#include "printer/CPrintSettings.h"

#include "json/CJsonKeyConstants.h"

namespace pelor::sdk::rendering::printer {

using Set = json::CJsonKeyConstants::CKeyOfPrinterSettings;

namespace {

// The six serialised fields by key, in one place for reading and writing.
template <typename Settings, typename Visit>
void ForEachField(Settings& s, Visit visit) {
    visit(Set::m_Size, s.size);
    visit(Set::m_Media, s.media);
    visit(Set::m_ColorMode, s.colorMode);
    visit(Set::m_Duplex, s.duplex);
    visit(Set::m_Borderless, s.borderless);
    visit(Set::m_Copies, s.copies);
}

}  // namespace

CPrintSettings::CPrintSettings() : m_JsonObject(std::make_shared<json::CJsonObject>()) {}

CPrintSettings::CPrintSettings(const std::string& text)
    : m_JsonObject(std::make_shared<json::CJsonObject>(text)) {
    InitWithJson();
}

void CPrintSettings::InitWithJson() {
    ForEachField(*this, [this](const char* key, int& field) {
        if (auto v = m_JsonObject->GetIntValue(key)) field = v->GetValue().get<int>();
    });
}

std::shared_ptr<json::CJsonObject> CPrintSettings::GetJsonObject() {
    ForEachField(*this,
                 [this](const char* key, int& field) { m_JsonObject->SetIntValue(key, field); });
    return m_JsonObject;
}

}  // namespace pelor::sdk::rendering::printer

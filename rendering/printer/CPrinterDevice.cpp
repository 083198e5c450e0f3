// One printer: identity, connection, settings for new jobs and capability.
#include "printer/CPrinterDevice.h"

#include "json/CJsonKeyConstants.h"

namespace pelor::sdk::rendering::printer {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using Dev = json::CJsonKeyConstants::CKeyOfPrinterDevice;

// Keeps a printer's fields beside the JSON object it was read from and answers requests about it.
// Parsing fills the fields from the object, but GetJsonObject writes back only the id and model
// name, so changes to other fields do not reach the JSON. Settings are stored separately for
// images and documents, and the capability is created when first needed.
CPrinterDevice::CPrinterDevice() : m_JsonObject(std::make_shared<CJsonObject>()) {}

CPrinterDevice::CPrinterDevice(const std::string& text)
    : sourceText(text), m_JsonObject(std::make_shared<CJsonObject>(text)) {
    InitWithJson();
}

void CPrinterDevice::InitWithJson() {
    const std::pair<const char*, std::string*> texts[] = {
        {Dev::m_PrinterModelName, &printerModelName},
        {Dev::m_PrinterNameOfDriver, &printerNameOfDriver},
        {Dev::m_IPAddress, &ipAddress},
        {Dev::m_MacAddress, &macAddress},
        {Dev::m_PortName, &portName},
    };
    // A missing member leaves its field as it was, so calling this again does not clear earlier
    // texts.
    for (const auto& [key, field] : texts) {
        if (auto v = m_JsonObject->GetStringValue(key)) *field = v->GetValue().get<std::string>();
    }
    auto type = m_JsonObject->GetIntValue(Dev::m_ConnectType);
    // Unlike the texts, the connection type is reset when it is missing: to 0, not to the 3 that a
    // printer built without JSON starts with.
    connectType = type ? type->GetValue().get<int>() : 0;
}

std::shared_ptr<CJsonObject> CPrinterDevice::GetJsonObject() {
    m_JsonObject->SetStringValue(Dev::m_PrinterId, printerId);
    m_JsonObject->SetStringValue(Dev::m_PrinterModelName, printerModelName);
    return m_JsonObject;
}

bool CPrinterDevice::SetImgSettings(const CPrintSettings& settings) {
    imgSettings = settings;
    return true;
}

bool CPrinterDevice::SetDocSettings(const CPrintSettings& settings) {
    docSettings = settings;
    return true;
}

bool CPrinterDevice::SetPrintSettings(const CPrintSettings& settings, bool isImage) {
    return isImage ? SetImgSettings(settings) : SetDocSettings(settings);
}

bool CPrinterDevice::CreatePrinterCapability() {
    // The previous capability is destroyed here, so pointers obtained earlier from GetCapability
    // no longer hold.
    m_Capability = std::make_unique<CPrinterCapability>();
    return true;
}

std::string CPrinterDevice::AcquirePrinterCapAndConf(const std::string& lang) {
    if (!m_Capability) CreatePrinterCapability();
    auto object = m_Capability->GetJsonObject();
    // These members are set on the capability's own shared object and stay there; each call
    // overwrites them with the current language and model name.
    object->SetStringValue(K::m_Result, true);
    object->SetStringValue(K::m_Lang, lang);
    object->SetStringValue(Dev::m_PrinterModelName, printerModelName);
    return object->ToJsonString();
}

bool CPrinterDevice::Save(const std::string&) {
    return true;
}

}  // namespace pelor::sdk::rendering::printer

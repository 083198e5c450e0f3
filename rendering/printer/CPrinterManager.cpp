#include "printer/CPrinterManager.h"

#include "CReply.h"

namespace pelor::sdk::rendering::printer {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using Dev = json::CJsonKeyConstants::CKeyOfPrinterDevice;
using util::CTavoErrorMessage;

namespace {

std::string SimpleSuccess() {
    return SuccessReply().ToJsonString();
}

// Calls that change nothing yet still refuse a request that is not JSON text.
std::string CheckedSuccess(const std::string& request) {
    CJsonObject{request};
    return SimpleSuccess();
}

// The printer id of a request, or nothing when it is absent or not a text.
bool ReadPrinterId(const std::string& request, std::string& id) {
    CJsonObject object(request);
    auto value = object.GetStringValue(Dev::m_PrinterId);
    if (!value) return false;
    id = value->GetValue().get<std::string>();
    return true;
}

}  // namespace

CPrinterManager::CPrinterManager() = default;
CPrinterManager::~CPrinterManager() = default;

void CPrinterManager::StartDiscovery(unsigned int /*discoveryTime*/,
                                     std::vector<std::string>& out) {
    for (const auto& printer : m_Printers) {
        CJsonObject record = SuccessReply();
        record.SetStringValue(Dev::m_PrinterId, printer->printerId);
        record.SetStringValue(Dev::m_PrinterModelName, printer->printerModelName);
        record.SetStringValue(K::m_IsComplete, false);
        out.push_back(record.ToJsonString());
    }
    CJsonObject closing = SuccessReply();
    closing.SetStringValue(Dev::m_PrinterId, "");
    closing.SetStringValue(Dev::m_PrinterModelName, "");
    closing.SetStringValue(K::m_IsComplete, true);
    out.push_back(closing.ToJsonString());
}

std::string CPrinterManager::StopDiscovery() {
    return SimpleSuccess();
}
std::string CPrinterManager::SETDefaultPrinter(const std::string& request) {
    return CheckedSuccess(request);
}
std::string CPrinterManager::SetPrinterName(const std::string& request) {
    return CheckedSuccess(request);
}
std::string CPrinterManager::ADDPrinter(const std::string& request) {
    return CheckedSuccess(request);
}
std::string CPrinterManager::RemovePrinter(const std::string& request) {
    return CheckedSuccess(request);
}
std::string CPrinterManager::GetPrinterStatus(const std::string& request) {
    return CheckedSuccess(request);
}
std::string CPrinterManager::SetCurrentImgSettings2Default(const std::string& request) {
    return CheckedSuccess(request);
}
std::string CPrinterManager::SetCurrentDocSettings2Default(const std::string& request) {
    return CheckedSuccess(request);
}

std::string CPrinterManager::GETDefaultPrinter() {
    CJsonObject reply = SuccessReply();
    reply.SetStringValue(Dev::m_PrinterId, "");
    reply.SetStringValue(Dev::m_PrinterModelName, "");
    return reply.ToJsonString();
}

std::string CPrinterManager::GetPrinterName(const std::string& request) {
    CJsonObject{request};  // a request that is not JSON text is refused
    CJsonObject reply = SuccessReply();
    reply.SetStringValue(Dev::m_NickName, "Dummy");
    return reply.ToJsonString();
}

std::string CPrinterManager::GetIpAddress(const std::string& request) {
    CJsonObject{request};  // a request that is not JSON text is refused
    CJsonObject reply = FailureObject(CTavoErrorMessage::TAVOSDK_NOT_SUPPORTED);
    reply.SetStringValue(Dev::m_IPAddress, "");
    return reply.ToJsonString();
}

std::string CPrinterManager::GetMacAddress(const std::string& request) {
    CJsonObject{request};  // a request that is not JSON text is refused
    CJsonObject reply = FailureObject(CTavoErrorMessage::TAVOSDK_NOT_SUPPORTED);
    reply.SetStringValue(Dev::m_MacAddress, "");
    return reply.ToJsonString();
}

std::string CPrinterManager::GetResisterPrinterList() {
    CJsonObject reply = SuccessReply();
    reply.SetObjectArrayValue(K::m_PrinterDeviceList, {});
    return reply.ToJsonString();
}

std::string CPrinterManager::GetRegisteredPrinterNumber() {
    CJsonObject reply = SuccessReply();
    reply.SetIntValue(K::CKeyOfPrinterManagerFile::m_RegisteredPrinterNumber, 0);
    return reply.ToJsonString();
}

std::string CPrinterManager::AcquirePrinterCapability(const std::string& request,
                                                      const std::string& /*lang*/) {
    std::string id;
    if (!ReadPrinterId(request, id) || !GetPrinterObject(id)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "AcquirePrinterCapability : %s", "PrinterId error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    // A known printer needs the system's capability query, which is not reachable yet.
    return FailureReply(CTavoErrorMessage::TAVOSDK_COMMUNICATION_ERROR);
}

std::string CPrinterManager::SetSettings(const std::string& request, bool image, const char* name) {
    std::string id;
    CPrinterDevice* printer = ReadPrinterId(request, id) ? GetPrinterObject(id) : nullptr;
    if (!printer) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s", name, "PrinterId error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    CJsonObject settings(request);
    settings.RemoveValue(Dev::m_PrinterId);
    (image ? printer->imgSettings : printer->docSettings) = settings;
    return SimpleSuccess();
}

std::string CPrinterManager::GetSettings(const std::string& request, bool image, const char* name) {
    std::string id;
    CPrinterDevice* printer = ReadPrinterId(request, id) ? GetPrinterObject(id) : nullptr;
    if (!printer) {
        TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s", name, "PrinterId error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    CJsonObject reply(image ? printer->imgSettings : printer->docSettings);
    if (reply.IsEmpty()) reply = CJsonObject("{}");
    reply.SetStringValue(K::m_Result, true);
    return reply.ToJsonString();
}

std::string CPrinterManager::SetCurrentImgSettings(const std::string& request) {
    return SetSettings(request, true, "SetCurrentImgSettings");
}
std::string CPrinterManager::SetCurrentDocSettings(const std::string& request) {
    return SetSettings(request, false, "SetCurrentDocSettings");
}
std::string CPrinterManager::GetCurrentImgSettings(const std::string& request) {
    return GetSettings(request, true, "GetCurrentImgSettings");
}
std::string CPrinterManager::GetCurrentDocSettings(const std::string& request) {
    return GetSettings(request, false, "GetCurrentDocSettings");
}

CPrinterDevice* CPrinterManager::GetPrinterObject(const std::string& printerId) {
    for (const auto& printer : m_Printers)
        if (printer->printerId == printerId) return printer.get();
    return nullptr;
}

}  // namespace pelor::sdk::rendering::printer

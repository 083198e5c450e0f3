// The printers known to the library and the calls on them.
#include "printer/CPrinterManager.h"

#include "CReply.h"
#include "util/Url.h"

namespace pelor::sdk::rendering::printer {

using json::CJsonObject;
using K = json::CJsonKeyConstants;
using Dev = json::CJsonKeyConstants::CKeyOfPrinterDevice;
using util::CTavoErrorMessage;

namespace {

// Keeps the list of printers that discovery fills and answers JSON requests about them. A request
// names its printer by id; RequestedPrinter looks it up in m_Printers, and the capability and
// settings calls then work on that object. Until StartDiscovery has filled the list, these calls
// therefore end in an argument error. Settings are cut down to what the capability offers before
// they are stored. Several other calls only check that the request parses and then answer a fixed
// reply.
std::string SimpleSuccess() {
    return SuccessReply().ToJsonString();
}

// Calls that change nothing yet still refuse a request that is not JSON text.
std::string CheckedSuccess(const std::string& request) {
    // The temporary exists only for its parsing, which raises on malformed text. The braces
    // matter: with parentheses the statement would declare a variable called request instead of
    // parsing the text.
    CJsonObject{request};
    return SimpleSuccess();
}

// The printer id of a request, or nothing when it is absent or not a text.
bool ReadPrinterId(const std::string& request, std::string& id) {
    // Malformed text raises here, so false means valid JSON without a usable id; the output
    // argument is then untouched.
    CJsonObject object(request);
    auto value = object.GetStringValue(Dev::m_PrinterId);
    if (!value) return false;
    id = value->GetValue().get<std::string>();
    return true;
}

}  // namespace

CPrinterManager::CPrinterManager() : m_Discovery(search::CreatePlatformDiscovery()) {}
CPrinterManager::~CPrinterManager() = default;

// Appends the messages of one search to the caller's list: one per known printer, or a single
// error, and then a closing one. With only the placeholder known, a successful search adds two
// entries.
void CPrinterManager::StartDiscovery(unsigned int discoveryTime, std::vector<std::string>& out) {
    if (m_Discovery->StartSearch(discoveryTime, m_Printers) == 0) {
        for (const auto& printer : m_Printers) {
            // The reply members stay in the printer's object.
            auto object = printer->GetJsonObject();
            object->SetStringValue(K::m_Result, true);
            // False tells the reader that more messages follow; the closing message carries true.
            object->SetStringValue(K::m_IsComplete, false);
            out.push_back(object->ToJsonString());
        }
    } else {
        out.push_back(FailureReply(CTavoErrorMessage::TAVOSDK_COMMUNICATION_ERROR));
    }
    // This entry is added after a failure as well, so a reader can wait for it on both paths. It
    // has to stay last.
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

// No call here stores a default printer, so the reply is a success with empty id and model name.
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
    // The reply is a failure, yet it still carries the address key with an empty text, so readers
    // find the member they asked for.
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
    // The empty array keeps the key in the reply, and agrees with the count of 0 from
    // GetRegisteredPrinterNumber.
    reply.SetObjectArrayValue(K::m_PrinterDeviceList, {});
    return reply.ToJsonString();
}

std::string CPrinterManager::GetRegisteredPrinterNumber() {
    CJsonObject reply = SuccessReply();
    reply.SetIntValue(K::CKeyOfPrinterManagerFile::m_RegisteredPrinterNumber, 0);
    return reply.ToJsonString();
}

// Common first step of the calls that need a known printer. Null stands for a missing id as well
// as an unknown one, and both are logged under the operation's name; malformed JSON raises
// instead. The printer still belongs to m_Printers, so callers must not delete it.
CPrinterDevice* CPrinterManager::RequestedPrinter(const std::string& request,
                                                  const char* operation) {
    std::string id;
    CPrinterDevice* printer = ReadPrinterId(request, id) ? GetPrinterObject(id) : nullptr;
    if (!printer) TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s", operation, "PrinterId error");
    return printer;
}

std::string CPrinterManager::AcquirePrinterCapability(const std::string& request,
                                                      const std::string& lang) {
    CPrinterDevice* printer = RequestedPrinter(request, "AcquirePrinterCapability");
    if (!printer) return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    // An unknown printer and an unsuitable connection give different error codes, and the lookup
    // has to come first because the connection test reads the printer.
    if (!DiscriminateConnectionType(*printer))
        return FailureReply(CTavoErrorMessage::TAVOSDK_COMMUNICATION_ERROR);
    return printer->AcquirePrinterCapAndConf(lang);
}

// Settings are kept only as far as the printer's capability offers them: image settings carry
// a duplex choice, document settings a border choice and a duplex choice.
std::string CPrinterManager::SetSettings(const std::string& request, bool image, const char* name) {
    CPrinterDevice* printer = RequestedPrinter(request, name);
    if (!printer) return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    // The whole request becomes the settings' JSON object, so its other members, the printer id
    // among them, stay with the stored settings.
    CPrintSettings settings(request);
    // The capability may not exist yet, and the next line dereferences it.
    if (!printer->GetCapability()) printer->CreatePrinterCapability();
    const CPrinterCapability& capability = *printer->GetCapability();
    if (image) {
        // A duplex value other than -1 is reduced to 1, so a request with 2 goes on as 1.
        if (settings.duplex != -1) settings.duplex = 1;
    } else if (settings.borderless != -1) {
        // With the default list of 1 and 2, a document request for 2 is stored as 1; a printer
        // with an empty list would get -1, which means not set.
        settings.borderless = capability.borderlessList.empty() ? -1 : 1;
    }
    // Applies to images and documents alike. The default duplexList is empty, so an image request
    // with duplex 2 first becomes 1 and is then stored as -1, which a job's dialog call skips. A
    // colour mode of 1 survives, since its default list has an entry.
    if (capability.duplexList.empty()) settings.duplex = -1;
    if (capability.colorModeList.empty()) settings.colorMode = -1;
    // The path is not part of the JSON, so it has to be filled in here before the settings are
    // stored.
    settings.lastUsedPrinterFilePath = GetLastUsedPrinterFileName();
    printer->SetPrintSettings(settings, image);
    return SimpleSuccess();
}

// The reply forces duplex (image) or borderless (document) to 1 in a copy; the stored field
// keeps its value, the shared object holds the 1 afterwards.
std::string CPrinterManager::GetSettings(const std::string& request, bool image, const char* name) {
    CPrinterDevice* printer = RequestedPrinter(request, name);
    if (!printer) return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    CPrintSettings copy = image ? printer->GetImgPrintSettings() : printer->GetDocPrintSettings();
    (image ? copy.duplex : copy.borderless) = 1;
    // Writes all six fields into the object, including those never set: for fresh image settings
    // the reply has size -1 and copies 0, with duplex at the forced 1.
    auto object = copy.GetJsonObject();
    object->SetStringValue(K::m_Result, true);
    return object->ToJsonString();
}

// The four public calls differ only in the image flag, which picks the settings, and in the name,
// which is used for the log.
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

// The id must match exactly, and the first match wins. The pointer is valid as long as the printer
// stays in m_Printers.
CPrinterDevice* CPrinterManager::GetPrinterObject(const std::string& printerId) {
    for (const auto& printer : m_Printers)
        if (printer->printerId == printerId) return printer.get();
    return nullptr;
}

std::string CPrinterManager::GetLastUsedPrinterFileName() const {
    return util::Url::GetFilePath(m_PrinterFolder, m_LastUsedPrinterFileName, "");
}

std::string CPrinterManager::GetAvailableSettingsList(const std::string& request) {
    return CheckedSuccess(request);
}

// Types 0 and 1 pass. That covers the placeholder with 1 and a printer read from JSON without a
// type, which gets 0; the default of 3 is refused.
bool CPrinterManager::DiscriminateConnectionType(const CPrinterDevice& printer) {
    return printer.connectType < 2;
}

}  // namespace pelor::sdk::rendering::printer

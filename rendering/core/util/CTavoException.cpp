// The SDK's exception, its error codes and their reply messages.
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::util {

// Carries an SDK error code and an optional free text from the point of failure to the handler,
// and gives the code a short name for log lines. The constructors only store their arguments; the
// name is looked up on demand in one table shared by all exceptions and built at its first use.
// InitMessageCodeMap merely brings that first use forward, so no lookup depends on it having run.
CTavoException::CTavoException(TAVOSDK_ERROR_CODE code) : m_Code(code) {}

// A null text becomes an empty one, because std::string must not be built from a null pointer. The
// text is copied, so the caller's buffer may go away while the exception travels.
CTavoException::CTavoException(TAVOSDK_ERROR_CODE code, const char* additionalMessage)
    : m_Code(code), m_AdditionalMessage(additionalMessage ? additionalMessage : "") {}

CTavoException::~CTavoException() = default;

const std::map<TAVOSDK_ERROR_CODE, std::string>& CTavoException::MessageCodeMap() {
    using E = CTavoErrorMessage;
    // Built once, thread-safely, and never changed afterwards.
    static const std::map<TAVOSDK_ERROR_CODE, std::string> map = {
        {E::TAVOSDK_SUCCESS, "Success"},
        {E::TAVOSDK_UNKNOWN_ERROR, "Unknown error"},
        {E::TAVOSDK_NOT_EXIST, "Not exist"},
        {E::TAVOSDK_FAILED, "FAILED"},
        {E::TAVOSDK_FILEOPEN, "FILEOPEN"},
        {E::TAVOSDK_NOMEMORY, "NOMEMORY"},
        {E::TAVOSDK_INVALIDPARAM, "INVALIDPARAM"},
        {E::TAVOSDK_SEQUENCE, "SEQUENCE"},
        {E::TAVOSDK_VARIOUS, "VARIOUS"},
        {E::TAVOSDK_CANCEL, "CANCEL"},
        {E::TAVOSDK_INIT_ERROR, "Init error"},
        {E::TAVOSDK_ARGUMENT_ERROR, "Argument error"},
        {E::TAVOSDK_GETTING_VALUES_ERROR, "Getting values error"},
        {E::TAVOSDK_COMMUNICATION_ERROR, "Communication error"},
        {E::TAVOSDK_PRINTER_BUSY_ERROR, "printer busy error"},
        {E::TAVOSDK_SETTING_VALUES_ERROR, "Setting values error"},
        {E::TAVOSDK_INVALID_VALUE_ERROR, "Invalid value error"},
        {E::TAVOSDK_START_PRINT_ERROR, "Start print error"},
        {E::TAVOSDK_STOP_PRINT_ERROR, "Stop print error"},
        {E::TAVOSDK_CREATE_PREVIEW_IMAGE_ERROR, "Create preview image error"},
        {E::TAVOSDK_OPEN_FILE_ERROR, "Open file error"},
        {E::TAVOSDK_MEMORY_ERROR, "Memory error"},
        {E::TAVOSDK_STOP_DISCOVERY_ERROR, "Stop discovery error"},
        {E::TAVOSDK_ADD_PRINTER_ERROR, "Add printer error"},
        {E::TAVOSDK_REMOVE_PRINTER_ERROR, "Remove printer error"},
        {E::TAVOSDK_CREATE_JOB_ERROR, "Create job error"},
        {E::TAVOSDK_DESTROY_JOB_ERROR, "Destroy job error"},
        {E::TAVOSDK_UNCONNECTED_WIFI_ERROR, "Unconnected Wi-Fi error"},
        {E::TAVOSDK_NOT_SUPPORT_PRINTER_ERROR, "Not support printer error"},
        {E::TAVOSDK_START_DISCOVERY_ERROR, "Start discovery error"},
        {E::TAVOSDK_SYSTEM_ERROR, "System error"},
        {E::TAVOSDK_TERMINATE_ERROR, "Terminate Error"},
    };
    return map;
}

// The returned reference is dropped; the call matters only because it builds the table.
void CTavoException::InitMessageCodeMap() {
    (void)MessageCodeMap();
}

std::string CTavoException::GetResultMessage() const {
    const auto& map = MessageCodeMap();
    // find leaves the constant table alone and lets a missing code be told apart:
    // TAVOSDK_DISK_FULL_ERROR has no entry and so gives an empty name.
    auto it = map.find(m_Code);
    return it == map.end() ? std::string() : it->second;
}

}  // namespace pelor::sdk::rendering::util

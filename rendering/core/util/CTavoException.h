// The SDK error codes, the reply message of each and the exception that carries them.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace pelor::sdk::rendering::json {
class CJsonObject;
}

namespace pelor::sdk::rendering::util {

// The SDK error codes and the reply message of each.
class CTavoErrorMessage {
public:
    enum TAVOSDK_ERROR_CODE : int32_t {
        TAVOSDK_SUCCESS = 0,
        TAVOSDK_UNKNOWN_ERROR = 1,
        TAVOSDK_NOT_EXIST = 2,
        TAVOSDK_FAILED = 1001,
        TAVOSDK_FILEOPEN = 1002,
        TAVOSDK_NOMEMORY = 1003,
        TAVOSDK_INVALIDPARAM = 1004,
        TAVOSDK_SEQUENCE = 1005,
        TAVOSDK_VARIOUS = 1006,
        TAVOSDK_CANCEL = 1007,
        TAVOSDK_RENDERING_CANCELLED = 1008,
        TAVOSDK_INIT_ERROR = 2001,
        TAVOSDK_ARGUMENT_ERROR = 2002,
        TAVOSDK_GETTING_VALUES_ERROR = 2003,
        TAVOSDK_COMMUNICATION_ERROR = 2004,
        TAVOSDK_PRINTER_BUSY_ERROR = 2005,
        TAVOSDK_SETTING_VALUES_ERROR = 2006,
        TAVOSDK_INVALID_VALUE_ERROR = 2007,
        TAVOSDK_START_PRINT_ERROR = 2008,
        TAVOSDK_STOP_PRINT_ERROR = 2009,
        TAVOSDK_CREATE_PREVIEW_IMAGE_ERROR = 2010,
        TAVOSDK_OPEN_FILE_ERROR = 2011,
        TAVOSDK_MEMORY_ERROR = 2012,
        TAVOSDK_STOP_DISCOVERY_ERROR = 2013,
        TAVOSDK_ADD_PRINTER_ERROR = 2014,
        TAVOSDK_REMOVE_PRINTER_ERROR = 2015,
        TAVOSDK_CREATE_JOB_ERROR = 2016,
        TAVOSDK_DESTROY_JOB_ERROR = 2017,
        TAVOSDK_UNCONNECTED_WIFI_ERROR = 2018,
        TAVOSDK_NOT_SUPPORT_PRINTER_ERROR = 2019,
        TAVOSDK_START_DISCOVERY_ERROR = 2020,
        TAVOSDK_SYSTEM_ERROR = 2021,
        TAVOSDK_NOT_SUPPORTED = 2022,
        TAVOSDK_DISK_FULL_ERROR = 2023,
        TAVOSDK_TERMINATE_ERROR = 2099,
    };

    // Writes "code" and "message" for the code into a reply; the only source of reply
    // messages. "result" is the caller's.
    static void SetErrorMessage(TAVOSDK_ERROR_CODE code, json::CJsonObject& reply);
    // The reply message of a code ("Unknown error" for every code without one of its own).
    static const char* ReplyMessage(TAVOSDK_ERROR_CODE code);
};

using TAVOSDK_ERROR_CODE = CTavoErrorMessage::TAVOSDK_ERROR_CODE;

// The library's one exception type: an SDK error code and a free text. The text is read with
// GetAdditionalMessage; what() stays the standard one.
class CTavoException : public std::exception {
public:
    explicit CTavoException(TAVOSDK_ERROR_CODE code);
    CTavoException(TAVOSDK_ERROR_CODE code, const char* additionalMessage);
    ~CTavoException() override;

    TAVOSDK_ERROR_CODE GetMessageCode() const { return m_Code; }
    std::string GetAdditionalMessage() const { return m_AdditionalMessage; }
    // The short name of the code used in log lines; empty for a code without one.
    std::string GetResultMessage() const;

    // Kept for callers that expect it; the map is an immutable table built once.
    static void InitMessageCodeMap();
    static const std::map<TAVOSDK_ERROR_CODE, std::string>& MessageCodeMap();

private:
    TAVOSDK_ERROR_CODE m_Code;
    std::string m_AdditionalMessage;
};

}  // namespace pelor::sdk::rendering::util

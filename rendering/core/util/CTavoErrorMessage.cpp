// The reply message of each SDK error code.
#include "json/CJsonKeyConstants.h"
#include "json/CJsonObject.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::util {

// Turns an SDK error code into a fixed text and writes code and text together into a JSON reply.
// The writer takes its text from the switch, so the number and the message of a reply come from
// the same code. The switch is independent of the table in CTavoException, and the two cover
// different codes: a cancelled rendering and a full disk have a text here but no entry there,
// while success has an entry there and takes the default here.
const char* CTavoErrorMessage::ReplyMessage(TAVOSDK_ERROR_CODE code) {
    switch (code) {
        case TAVOSDK_RENDERING_CANCELLED:
            return "Rendering cancelled.";
        case TAVOSDK_INIT_ERROR:
            return "Init error";
        case TAVOSDK_ARGUMENT_ERROR:
            return "Argument error";
        case TAVOSDK_GETTING_VALUES_ERROR:
            return "Getting values error";
        case TAVOSDK_COMMUNICATION_ERROR:
            return "Communication error";
        case TAVOSDK_PRINTER_BUSY_ERROR:
            return "printer busy error";
        case TAVOSDK_SETTING_VALUES_ERROR:
            return "Setting values error";
        case TAVOSDK_INVALID_VALUE_ERROR:
            return "Invalid value error";
        case TAVOSDK_START_PRINT_ERROR:
            return "Start print error";
        case TAVOSDK_STOP_PRINT_ERROR:
            return "Stop print error";
        case TAVOSDK_CREATE_PREVIEW_IMAGE_ERROR:
            return "Create preview image error";
        case TAVOSDK_OPEN_FILE_ERROR:
            return "Open file error";
        case TAVOSDK_MEMORY_ERROR:
            return "Memory error";
        case TAVOSDK_STOP_DISCOVERY_ERROR:
            return "Stop discovery error";
        case TAVOSDK_ADD_PRINTER_ERROR:
            return "Add printer error";
        case TAVOSDK_REMOVE_PRINTER_ERROR:
            return "Remove printer error";
        case TAVOSDK_CREATE_JOB_ERROR:
            return "Create job error";
        case TAVOSDK_DESTROY_JOB_ERROR:
            return "Destroy job error";
        case TAVOSDK_UNCONNECTED_WIFI_ERROR:
            return "Unconnected Wi-Fi error";
        case TAVOSDK_NOT_SUPPORT_PRINTER_ERROR:
            return "Not support printer error";
        case TAVOSDK_START_DISCOVERY_ERROR:
            return "Start discovery error";
        case TAVOSDK_SYSTEM_ERROR:
            return "System error";
        case TAVOSDK_DISK_FULL_ERROR:
            return "Disk full error";
        case TAVOSDK_TERMINATE_ERROR:
            return "Terminate Error";
        // Codes without a case end here, among them TAVOSDK_SUCCESS, 1001 to 1007 and
        // TAVOSDK_NOT_SUPPORTED; a reply for the last carries 2022 with "Unknown error".
        default:
            return "Unknown error";
    }
}

void CTavoErrorMessage::SetErrorMessage(TAVOSDK_ERROR_CODE code, json::CJsonObject& reply) {
    reply.SetIntValue(json::CJsonKeyConstants::m_Code, code);
    // ReplyMessage returns string literals, which live as long as the program, so nothing has to
    // be freed.
    reply.SetStringValue(json::CJsonKeyConstants::m_Message, ReplyMessage(code));
}

}  // namespace pelor::sdk::rendering::util

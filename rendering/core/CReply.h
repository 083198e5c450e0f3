// Builders of the library's success and failure replies.
#pragma once

#include <string>

#include "json/CJsonKeyConstants.h"
#include "json/CJsonObject.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering {

// Small builders of the library's replies: every failure reply is "result" "false" plus the
// code and its message; the reason reaches only the log.
inline json::CJsonObject SuccessReply() {
    json::CJsonObject reply;
    reply.SetStringValue(json::CJsonKeyConstants::m_Result, true);
    return reply;
}

inline json::CJsonObject FailureObject(util::TAVOSDK_ERROR_CODE code) {
    json::CJsonObject reply;
    reply.SetStringValue(json::CJsonKeyConstants::m_Result, false);
    util::CTavoErrorMessage::SetErrorMessage(code, reply);
    return reply;
}

inline std::string FailureReply(util::TAVOSDK_ERROR_CODE code) {
    return FailureObject(code).ToJsonString();
}

}  // namespace pelor::sdk::rendering

/*
 * Answers image correction requests, given as JSON or, for execFinalToIB, as a bare photo id, with
 * a failure reply in each case, since no photo is registered here. Each request holds
 * g_imgProcessMutex for its whole run, so requests from several threads are handled one after
 * another. The error code depends on the entry point and, in execNormalToIB, on whether the
 * identifier could be read.
 */
#include "image/CIBWrapper.h"

#include "CReply.h"
#include "util/CancelRendering.h"

namespace pelor::sdk::rendering::imageprocessing {

using json::CJsonObject;
using IP = json::CJsonKeyConstants::CKeyOfImageProcessing;
using util::CTavoErrorMessage;

std::mutex g_imgProcessMutex;

CIBWrapper::CIBWrapper() = default;
CIBWrapper::~CIBWrapper() = default;

// Takes no lock: the caller already owns g_imgProcessMutex, and one thread must not lock a
// std::mutex twice.
void CIBWrapper::freeIBAllMemory() {}

std::vector<std::string> CIBWrapper::RegisteredImageIds() { return {}; }

std::string CIBWrapper::execNormalToIB(const std::string& requestText) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    CJsonObject request(requestText);
    if (!request.GetStringValue(IP::m_Identifier)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "execNormalToIB : %s", "print-image-id error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    TAVO_LOG(LOG_LEVEL_ERROR, "execNormalToIB : %s", "image id not registered");
    return FailureReply(CTavoErrorMessage::TAVOSDK_MEMORY_ERROR);
}

std::string CIBWrapper::execFinalToIB(const std::string& imageId) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    // Tested before the id is reported, so a cancelled run is not mistaken for an unknown photo.
    if (util::CancelRendering::cancelRenderingCheck())
        return FailureReply(CTavoErrorMessage::TAVOSDK_RENDERING_CANCELLED);
    TAVO_LOG(LOG_LEVEL_ERROR, "execFinalToIB : %s(%s)", "image id not registered",
             imageId.c_str());
    return FailureReply(CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR);
}

std::string CIBWrapper::SetParam(const std::string& requestText, const char* name) {
    std::lock_guard<std::mutex> lock(g_imgProcessMutex);
    CJsonObject request(requestText);
    // Only the log text tells the two cases apart; the reply carries the same code for both.
    const char* reason = request.GetStringValue(IP::m_Identifier) ? "image id not registered"
                                                                  : "print-image-id error";
    TAVO_LOG(LOG_LEVEL_ERROR, "%s : %s", name, reason);
    return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
}

// The setters leave locking to SetParam; taking the mutex here as well would lock it twice.
std::string CIBWrapper::setAutoImageFixParam(const std::string& request) {
    return SetParam(request, "setAutoImageFixParam");
}
std::string CIBWrapper::setAutoRedeyeRemovalParam(const std::string& request) {
    return SetParam(request, "setAutoRedeyeRemovalParam");
}
std::string CIBWrapper::setSepiaTransParam(const std::string& request) {
    return SetParam(request, "setSepiaTransParam");
}
std::string CIBWrapper::setArtFilterParam(const std::string& request) {
    return SetParam(request, "setArtFilterParam");
}

}  // namespace pelor::sdk::rendering::imageprocessing

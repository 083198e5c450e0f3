#include "image/CImageManager.h"

#include "CReply.h"

namespace pelor::sdk::rendering::image {

using json::CJsonObject;
using PI = json::CJsonKeyConstants::CKeyOfPrinterImage;
using util::CTavoErrorMessage;

CImageManager::CImageManager() = default;
CImageManager::~CImageManager() = default;

std::string CImageManager::GetShrinkImages(const std::string& requestText) {
    CJsonObject request(requestText);
    TAVO_LOG(LOG_LEVEL_ERROR, "GetShrinkImages : %s", "shrinking not available");
    return FailureReply(CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR);
}

}  // namespace pelor::sdk::rendering::image

#include "image/CImageManager.h"

#include "CReply.h"

namespace pelor::sdk::rendering::image {

using json::CJsonObject;
using PI = json::CJsonKeyConstants::CKeyOfPrinterImage;
using util::CTavoErrorMessage;

CImageManager::CImageManager() = default;
CImageManager::~CImageManager() = default;

std::string CImageManager::CreateImage(const std::string& requestText) {
    CJsonObject request(requestText);
    auto url = request.GetStringValue(PI::m_Url);
    auto shortSize = request.GetIntValue(PI::m_shortSize);
    if (!url || !shortSize || shortSize->GetValue().get<int64_t>() < 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : %s", "Argument error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    // Decoding and registering photos is not available yet.
    TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : %s", "image import not available");
    return FailureReply(CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR);
}

}  // namespace pelor::sdk::rendering::image

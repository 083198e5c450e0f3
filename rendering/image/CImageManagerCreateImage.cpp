// Photo import of the image manager: createImage's raw working copy, preview and thumbnail.
#include <memory>

#include "CReply.h"
#include "image/CImageManager.h"
#include "image/CPrintImage.h"

namespace pelor::sdk::rendering::image {

using json::CJsonObject;
using PI = json::CJsonKeyConstants::CKeyOfPrinterImage;
using util::CTavoErrorMessage;

namespace {
constexpr const char* kImageFolder = "image";
constexpr const char* kThumbnailFolder = "svgs";
}  // namespace

// Refuses a request without url or shortSize, while the size limit and the EXIF data may be
// missing. A non-zero result of the import becomes the code of the failure reply.
std::string CImageManager::CreateImage(const std::string& requestText) {
    CJsonObject request(requestText);
    auto url = request.GetStringValue(PI::m_Url);
    if (!url) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : url error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    auto shortSizeValue = request.GetIntValue(PI::m_shortSize);
    if (!shortSizeValue) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : shortSize error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    // The limit is handed on as decimal text, "0" when the request gives none. Signed and unsigned
    // values are read by their own type, so a number above INT64_MAX keeps its digits.
    std::string budgetText = "0";
    if (auto limit = request.GetIntValue(PI::m_imageSizeUpperLimit)) {
        const auto value = limit->GetValue();
        budgetText = value.is_number_unsigned() ? std::to_string(value.get<uint64_t>())
                                                : std::to_string(value.get<int64_t>());
    }
    // An unsigned value beyond INT64_MAX is capped there; a plain cast could make it negative and
    // have it refused below. Zero passes that check.
    const auto shortSizeJson = shortSizeValue->GetValue();
    const int64_t shortSize =
        shortSizeJson.is_number_unsigned()
            ? static_cast<int64_t>(std::min<uint64_t>(shortSizeJson.get<uint64_t>(), INT64_MAX))
            : shortSizeJson.get<int64_t>();
    if (shortSize < 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateImage : shortSize error");
        return FailureReply(CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR);
    }
    // Owns a separate copy of the EXIF object, made by dumping and parsing it again. It must
    // outlive the import call, which gets a bare pointer, null when there is no EXIF data.
    std::unique_ptr<CJsonObject> exif;
    if (auto exifValue = request.GetObjectValue(PI::m_exifData)) {
        exif = std::make_unique<CJsonObject>(exifValue->GetValue().dump());
    } else {
        TAVO_LOG(LOG_LEVEL_INFO, "CreateImage : exifDataRead failed");
    }

    CPrintImage printImage;
    std::string dataUrl;
    uint64_t width = 0;
    uint64_t height = 0;
    // dataUrl, width and height are filled by this call and read only after a result of 0.
    const int result =
        printImage.CreateImage(url->GetValue().get<std::string>(), kImageFolder, kThumbnailFolder,
                               budgetText, shortSize, dataUrl, width, height, exif.get());
    if (result != 0) return FailureReply(static_cast<util::TAVOSDK_ERROR_CODE>(result));
    CJsonObject reply;
    reply.SetStringValue(PI::m_Id, printImage.Id());
    reply.SetStringValue(PI::m_ImageData, dataUrl);
    reply.SetLongValue("width", static_cast<int64_t>(width));
    reply.SetLongValue("height", static_cast<int64_t>(height));
    return reply.ToJsonString();
}

}  // namespace pelor::sdk::rendering::image

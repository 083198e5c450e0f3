// The print pipeline's door to the platform's image services, one image file per object.
#include "image/CSystemImage.h"

#include <vector>

#include "util/CTavoException.h"
#include "wrapper/codecs/PLImage.h"

namespace pelor::sdk::rendering::image {

using util::CTavoErrorMessage;

// Wraps one PLImage and translates its bool results into the pipeline's integer codes, where 0 is
// success. Size queries, PNG writing and the sRGB test are passed straight on, while GetImageRect
// also repacks the pixels it receives. The same PLImage serves every call on the object, so state
// it keeps carries over from one call to the next.
CSystemImage::CSystemImage() : m_Image(std::make_unique<OCWrapper::PLImage>()) {}
// Defined here because the header only forward-declares PLImage, and unique_ptr needs the complete
// type to delete it.
CSystemImage::~CSystemImage() = default;

bool CSystemImage::isSRGB(const std::string& path) {
    return m_Image->isSRGB(path);
}

int CSystemImage::GetImageSize(const std::string& path, uint64_t& width, uint64_t& height) {
    uint64_t w = 0;
    uint64_t h = 0;
    if (!m_Image->GetImageSize(path, w, h) || w == 0 || h == 0) {
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    width = w;
    height = h;
    return 0;
}

int CSystemImage::GetImageRect(const std::string& path, uint64_t x, uint64_t y, uint64_t width,
                               uint64_t height, uint8_t* const* rows) {
    std::vector<uint8_t> bitmap;
    if (rows == nullptr || !m_Image->GetBitmapData(path, x, y, width, height, bitmap)) {
        return 1;
    }
    // The bitmap is read as 4 bytes per pixel with no padding between rows, and the fourth byte is
    // dropped. A 10 x 2 rectangle takes 80 bytes in and puts 30 into each of two rows.
    const uint8_t* in = bitmap.data();
    for (uint64_t r = 0; r < height; ++r) {
        uint8_t* out = rows[r];
        for (uint64_t j = 0; j < width; ++j, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return 0;
}

int CSystemImage::resizeToPNG(const std::string& source, const std::string& target, uint64_t width,
                              uint64_t height) {
    return m_Image->resizeToPNG(source, target, width, height)
               ? 0
               : CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
}

int CSystemImage::writeToPNG(const std::string& source, const std::string& target) {
    return m_Image->writeToPNG(source, target) ? 0 : CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
}

}  // namespace pelor::sdk::rendering::image

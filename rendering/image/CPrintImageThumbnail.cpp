// The thumbnail JPEG made from the raw working file, and data URLs of files.
#include <sys/types.h>

#include <memory>
#include <vector>

#include "image/CLineRing.h"
#include "image/CPrintImage.h"
#include "image/CShrinkSetUp.h"
#include "util/CBase64.h"
#include "util/CFilePtr.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "wrapper/PLJpegEncoder.h"

namespace pelor::sdk::rendering::image {

using util::CFileUtil;
using util::CTavoErrorMessage;
using util::CTavoException;

using util::CFilePtr;

int CPrintImage::CreateThumbnailFileFromRaw(const std::string& rawPath, uint64_t rawWidth,
                                            uint64_t rawHeight, const std::string& thumbnailPath,
                                            uint64_t thumbWidth, uint64_t thumbHeight,
                                            int subSampling, int quality) {
    if (!CFileUtil::Exists(rawPath)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : Not Exists(%s)", rawPath.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    CFilePtr raw(CFileUtil::FileOpen(rawPath, "rb"));
    if (!raw || rawWidth == 0 || rawHeight == 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_RawPath error(%s)",
                 rawPath.c_str());
        return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
    }
    // A raw file shorter than its size would leave rows of the ring unread.
    const uint64_t rowBytes = rawWidth * 3;
    if (rowBytes > UINT64_MAX / rawHeight || GetFileSize(rawPath) < rowBytes * rawHeight) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : raw size error(%s)",
                 rawPath.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    CShrinkSetUp setUp({"CreateThumbnailFileFromRaw", "in_RawPath", "fopen error",
                        CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR},
                       rawPath, thumbnailPath);
    if (const int opened = setUp.Open(); opened != 0) {
        return opened;
    }
    OCWrapper::PLJpegEncoder jpeg;
    if (const int made = setUp.MakeRings(rowBytes); made != 0) {
        return made;
    }
    try {
        jpeg.Start(setUp.File(), thumbWidth, thumbHeight, subSampling, quality);
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)",
                 thumbnailPath.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    if (const int made = setUp.MakeOutput(thumbWidth, rawWidth, 1); made != 0) {
        return made;
    }
    CLineRing& ring = setUp.Ring();
    FILE* in = raw.get();
    auto read = [&](uint8_t* slot) { return std::fread(slot, 1, rowBytes, in) == rowBytes; };
    auto skip = [&](uint64_t count) {
        return fseeko(in, static_cast<off_t>(count * rowBytes), SEEK_CUR) == 0;
    };
    try {
        auto refill = [&](uint64_t top) {
            if (ring.Fill(top, rawHeight, read, skip)) {
                return 0;
            }
            TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_RawPath error(%s)",
                     rawPath.c_str());
            return static_cast<int>(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR);
        };
        auto compress = [&](uint64_t, uint64_t) {
            uint8_t* rows[1] = {setUp.Buffer()};
            jpeg.WriteRows(rows, 1);
            return 0;
        };
        // One output row at a time: each goes to the compressor as soon as it is made.
        const int result = ShrinkRingRows(
            rawHeight, thumbWidth, thumbHeight, ring, refill, [&] { return ring.Rows(); },
            setUp.Columns(), setUp.Buffer(), 1, compress);
        if (result != 0) {
            return result;
        }
        jpeg.Finish();
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)",
                 thumbnailPath.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    return setUp.Commit();
}

bool CPrintImage::ConvertToBase64Data(const std::string& path, std::string& out) const {
    return util::CBase64::FileToDataUrl(path, m_DataUrlPrefix, out);
}

void CPrintImage::EncodeBase64(std::string_view bytes, std::string& out) {
    util::CBase64::Encode(bytes, out);
}

}  // namespace pelor::sdk::rendering::image

// The thumbnail JPEG made from the raw working file, and data URLs of files.
#include <sys/types.h>

#include <memory>
#include <vector>

#include "image/CLineRing.h"
#include "image/CPrintImage.h"
#include "util/CAtomicFile.h"
#include "util/CBase64.h"
#include "util/CFilePtr.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "wrapper/PLJpegEncoder.h"

namespace pelor::sdk::rendering::image {

using util::CAtomicFile;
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
    CAtomicFile output(thumbnailPath);
    if (!output.Open()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : fopen error(%s)",
                 thumbnailPath.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    OCWrapper::PLJpegEncoder jpeg;
    std::unique_ptr<CLineRing> ring;
    try {
        ring = std::make_unique<CLineRing>(rowBytes);
    } catch (const std::bad_alloc&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_RawPath(%s) error(%s)",
                 rawPath.c_str(), "inputBuffer error");
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    }
    try {
        jpeg.Start(output.File(), thumbWidth, thumbHeight, subSampling, quality);
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)",
                 thumbnailPath.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    std::vector<uint8_t> row;
    std::unique_ptr<CBilinearColumns> columns;
    try {
        row.resize(thumbWidth * 3);
        columns = std::make_unique<CBilinearColumns>(thumbWidth, rawWidth, 3);
    } catch (const std::bad_alloc&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)",
                 thumbnailPath.c_str(), "outputbuffer error");
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
    }
    FILE* in = raw.get();
    auto read = [&](uint8_t* slot) { return std::fread(slot, 1, rowBytes, in) == rowBytes; };
    auto skip = [&](uint64_t count) {
        return fseeko(in, static_cast<off_t>(count * rowBytes), SEEK_CUR) == 0;
    };
    try {
        auto refill = [&](uint64_t top) {
            if (ring->Fill(top, rawHeight, read, skip)) {
                return 0;
            }
            TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_RawPath error(%s)",
                     rawPath.c_str());
            return static_cast<int>(CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR);
        };
        auto compress = [&](uint64_t, uint64_t) {
            uint8_t* rows[1] = {row.data()};
            jpeg.WriteRows(rows, 1);
            return 0;
        };
        // One output row at a time: each goes to the compressor as soon as it is made.
        const int result = ShrinkRingRows(
            rawHeight, thumbWidth, thumbHeight, *ring, refill, [&] { return ring->Rows(); },
            *columns, row.data(), 1, compress);
        if (result != 0) {
            return result;
        }
        jpeg.Finish();
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_shrinkImagePath(%s) error(%s)",
                 thumbnailPath.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    if (!output.Commit()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : fopen error(%s)",
                 thumbnailPath.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    return 0;
}

bool CPrintImage::ConvertToBase64Data(const std::string& path, std::string& out) const {
    return util::CBase64::FileToDataUrl(path, m_DataUrlPrefix, out);
}

void CPrintImage::EncodeBase64(std::string_view bytes, std::string& out) {
    util::CBase64::Encode(bytes, out);
}

}  // namespace pelor::sdk::rendering::image

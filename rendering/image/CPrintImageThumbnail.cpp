// The thumbnail JPEG made from the raw working file, and data URLs of files.
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/CLineRing.h"
#include "image/CPrintImage.h"
#include "image/CShrinkSetUp.h"
#include "util/CBase64.h"
#include "util/CFilePtr.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "wrapper/codecs/PLJpegEncoder.h"

namespace pelor::sdk::rendering::image {

using util::CFileUtil;
using util::CTavoErrorMessage;
using util::CTavoException;

using util::CFilePtr;

// Makes a JPEG from a headerless file of 3-byte pixels stored row after row, and passes Base64
// work on to CBase64. The source is first checked against its stated size; then CShrinkSetUp opens
// the output, the encoder starts on that file and a one-row output buffer is made. Each thumbnail
// row is mapped to two neighbouring source rows, blended into that buffer and handed to the
// encoder. The target is put in place by the final Commit, so a failure before it returns with the
// output uncommitted.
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
    // Dividing first keeps the product from wrapping, and rawHeight is known to be nonzero here. A
    // 100 x 50 image needs 300 * 50 = 15000 bytes; a longer file is accepted too.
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
    // Declared after setUp and so destroyed before it, while the output file it writes to still
    // exists.
    OCWrapper::PLJpegEncoder jpeg;
    // Each thumbnail row reads two neighbouring working rows only: a thumbnail a fraction of
    // the working height reads that fraction of the file, into two row buffers rather than a
    // ring.
    std::vector<uint8_t> pair;
    try {
        pair.resize(2 * rowBytes);
    } catch (const std::bad_alloc&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_RawPath(%s) error(%s)",
                 rawPath.c_str(), "inputBuffer error");
        return CTavoErrorMessage::TAVOSDK_MEMORY_ERROR;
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
    const int fd = fileno(raw.get());
    // Fills one whole row or answers false. pread may deliver only part of it, so the loop asks
    // for the rest: with 300 bytes per row, row 2 and 100 bytes done, it wants 200 more from
    // offset 700. End of file and a read error both count as failure.
    auto readRow = [&](uint64_t row, uint8_t* into) {
        uint64_t done = 0;
        while (done < rowBytes) {
            const ssize_t got =
                pread(fd, into + done, rowBytes - done, static_cast<off_t>(row * rowBytes + done));
            if (got <= 0) {
                return false;
            }
            done += static_cast<uint64_t>(got);
        }
        return true;
    };
    uint8_t* rows[2] = {pair.data(), pair.data() + rowBytes};
    uint64_t held = UINT64_MAX;  // the working row in rows[0]; rows[1] holds the next one
    try {
        for (uint64_t i = 0; i < thumbHeight; ++i) {
            uint64_t top = 0;
            double y = 0;
            CLineRing::MapCoordinate(i, thumbHeight, rawHeight, top, y);
            if (top != held) {
                bool ok = true;
                // One step down reuses the lower row: going from 4 to 5, the buffer with row 5
                // becomes rows[0] and just row 6 is read. A jump from 4 to 7 reads rows 7 and 8.
                // The first test matters because UINT64_MAX + 1 wraps to 0, which would swap two
                // unread buffers for top 0.
                if (held != UINT64_MAX && top == held + 1) {
                    std::swap(rows[0], rows[1]);
                } else {
                    ok = readRow(top, rows[0]);
                }
                // A one-row image has no second row to read. Otherwise top + 1 must lie inside the
                // file, which relies on MapCoordinate giving at most rawHeight - 2.
                if (ok && rawHeight > 1) {
                    ok = readRow(top + 1, rows[1]);
                }
                if (!ok) {
                    TAVO_LOG(LOG_LEVEL_ERROR, "CreateThumbnailFileFromRaw : in_RawPath error(%s)",
                             rawPath.c_str());
                    return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
                }
                // Set once both reads succeeded; following thumbnail rows with the same top then
                // use the pair without reading again.
                held = top;
            }
            SetBiLinearRescaleLine(rows, rawHeight, setUp.Buffer(), setUp.Columns(), thumbHeight, i,
                                   0);
            uint8_t* out[1] = {setUp.Buffer()};
            jpeg.WriteRows(out, 1);
        }
        // The encoder has to complete its output before Commit moves the file into place.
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

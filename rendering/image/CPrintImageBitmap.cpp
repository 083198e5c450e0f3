// The 24-bit BMP files of printing and the reduced copies for the page renderer.
#include "image/CPrintImageBitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/CLineRing.h"
#include "image/CPrintImage.h"
#include "image/CShrinkSetUp.h"
#include "image/CSystemImage.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"

namespace pelor::sdk::rendering::image {

using util::CTavoErrorMessage;
using util::CTavoException;

namespace {

// Rows reach the file in blocks of about this many bytes: few large writes instead of one per
// row.
constexpr uint64_t kBlockBytes = uint64_t{4} << 20;

// Stores the low byte first whatever the byte order of the machine, as BMP fields require: 24
// becomes the bytes 24, 0.
void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Low byte first like Put16. A negative height arrives here cast to unsigned and keeps its two's
// complement bits: -2 is stored as FE FF FF FF.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

// Rows per block for rows of rowBytes, at least one.
uint64_t BlockRows(uint64_t rowBytes, uint64_t rows) {
    // For a width of 1000 the stride is 3000 and 4194304 / 3000 gives 1398 rows. A row longer than
    // a block gives 0 and is raised to 1. The inner maxima avoid a division by zero and keep the
    // upper bound of clamp from falling below its lower one, which would be undefined.
    return std::clamp<uint64_t>(kBlockBytes / std::max<uint64_t>(rowBytes, 1), 1,
                                std::max<uint64_t>(rows, 1));
}

}  // namespace

// Rows are appended at the file's current position and firstRow does not seek, so a caller that
// works in bands must pass them in order, starting with firstRow 0. SplitImage hands over a whole
// tile in one call, ShrinkImageSystemToBitmap one band after another.
int CPrintImageBitmap::CreateBitmap(const uint8_t* const* rows, FILE* file, uint64_t width,
                                    uint64_t height, int bytesPerPixel, uint64_t firstRow,
                                    uint64_t rowCount) {
    const uint64_t stride = Stride(width);
    if (firstRow == 0 && stride == 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateBitmap : bytesPerLineWithPadding <= 0 !!");
        return CTavoErrorMessage::TAVOSDK_INVALIDPARAM;
    }
    // The header holds the sides as signed and the file size as unsigned 32-bit numbers; a
    // size beyond them would describe another image than the one written.
    if (bytesPerPixel != 3 || width == 0 || height == 0 || width > INT32_MAX ||
        height > INT32_MAX || kHeaderBytes + stride * height > UINT32_MAX || firstRow > height ||
        rowCount > height - firstRow || (rowCount > 0 && rows == nullptr) || file == nullptr) {
        // The order of the tests matters. Both sides are bounded before stride * height is taken,
        // so the product stays below 3 * 2^62 and cannot wrap in 64 bits, and firstRow <= height
        // is settled before height - firstRow is computed.
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateBitmap : size error(%llu x %llu, rows %llu + %llu)",
                 static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                 static_cast<unsigned long long>(firstRow),
                 static_cast<unsigned long long>(rowCount));
        return CTavoErrorMessage::TAVOSDK_INVALIDPARAM;
    }
    if (firstRow == 0) {
        uint8_t header[kHeaderBytes] = {};
        header[0] = 'B';
        header[1] = 'M';
        // The size is that of the finished file, even if this call brings just the first band: 100
        // x 50 pixels have a stride of 300 and give 54 + 15000 = 15054.
        Put32(header + 2, static_cast<uint32_t>(kHeaderBytes + stride * height));
        Put32(header + 10, static_cast<uint32_t>(kHeaderBytes));
        // The info header has 40 bytes and follows the 14 bytes of the file header, which together
        // make kHeaderBytes. Fields not set here stay 0, among them the compression, where 0 means
        // plain pixels.
        Put32(header + 14, 40);
        Put32(header + 18, static_cast<uint32_t>(width));
        // A negative height marks the rows as stored top first, so bands can be written in the
        // order they arrive instead of from the bottom up.
        Put32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
        Put16(header + 26, 1);
        Put16(header + 28, 24);
        Put32(header + 34, static_cast<uint32_t>(stride * height));
        if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header)) {
            TAVO_LOG(LOG_LEVEL_ERROR, "CreateBitmap : fwrite error");
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
    }
    if (rowCount == 0) {
        return 0;
    }
    const uint64_t blockRows = BlockRows(stride, rowCount);
    std::vector<uint8_t> block;
    try {
        // Zeroed once: the padding after the pixels of each row stays 0.
        block.assign(blockRows * stride, 0);
    } catch (const std::bad_alloc&) {
        TAVO_LOG(LOG_LEVEL_ERROR, "CreateBitmap : lineBuf is null");
        return CTavoErrorMessage::TAVOSDK_NOMEMORY;
    }
    for (uint64_t done = 0; done < rowCount;) {
        // The last block may be shorter: 3000 rows at 1398 per block go out as 1398, 1398 and 204.
        const uint64_t count = std::min(blockRows, rowCount - done);
        for (uint64_t r = 0; r < count; ++r) {
            const uint8_t* in = rows[done + r];
            uint8_t* out = block.data() + r * stride;
            // The loop touches width * 3 bytes of a row and leaves the padding behind them alone,
            // so the buffer can be reused for the next block without zeroing it again.
            for (uint64_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        const uint64_t bytes = count * stride;
        if (std::fwrite(block.data(), 1, bytes, file) != bytes) {
            TAVO_LOG(LOG_LEVEL_ERROR, "CreateBitmap : fwrite error");
            return CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR;
        }
        done += count;
    }
    return 0;
}

int CPrintImageBitmap::ShrinkImageSystemToPNG(const std::string& source, const std::string& target,
                                              uint64_t width, uint64_t height) {
    return CSystemImage().resizeToPNG(source, target, width, height) == 0
               ? 0
               : CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
}

int CPrintImageBitmap::ShrinkImageSystemToBitmap(const std::string& source,
                                                 const std::string& target, uint64_t width,
                                                 uint64_t height) {
    CSystemImage system;
    uint64_t srcWidth = 0;
    uint64_t srcHeight = 0;
    const int sizeResult = system.GetImageSize(source, srcWidth, srcHeight);
    if (sizeResult != 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageSystemToBitmap : GetImageSize error(%s)",
                 source.c_str());
        return sizeResult;
    }
    // An empty image would leave a header without rows; refused before anything is written.
    if (width == 0 || height == 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageSystemToBitmap : CreateBitmap error");
        return CTavoErrorMessage::TAVOSDK_INVALIDPARAM;
    }
    CShrinkSetUp setUp({"ShrinkImageSystemToBitmap", "in_imagePath", "in_shrinkImagePath error",
                        CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR},
                       source, target);
    // Sized by the unpadded row, as this count is for the rows handed from ShrinkSystemRows to the
    // callback; CreateBitmap works out its own blocks from the padded stride.
    const uint64_t blockRows = BlockRows(width * 3, height);
    if (const int prepared = setUp.Prepare(srcWidth * 3, width, srcWidth, blockRows);
        prepared != 0) {
        return prepared;
    }
    try {
        // The callback passes first on as firstRow, so the header goes out with the band that
        // starts at row 0. setUp.BlockRows() supplies the row pointers of the current band and is
        // not the BlockRows function above, which counts rows.
        const int result = CPrintImage::ShrinkSystemRows(
            system, source, srcWidth, srcHeight, width, height, setUp.Ring(), setUp.Columns(),
            setUp.Buffer(), blockRows, [&](uint64_t first, uint64_t rows) {
                const int written =
                    CreateBitmap(setUp.BlockRows(), setUp.File(), width, height, 3, first, rows);
                if (written != 0) {
                    TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageSystemToBitmap : CreateBitmap error");
                }
                return written;
            });
        if (result != 0) {
            return result;
        }
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageSystemToBitmap : in_shrinkImagePath(%s) error(%s)",
                 target.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    // Reached only after the scaling has answered 0. The earlier returns skip the commit, which
    // keeps an incomplete target from appearing under its name.
    return setUp.Commit();
}

}  // namespace pelor::sdk::rendering::image

// One photo's image reading for printing: decoder choice, sizes, the raw working file.
#include "image/CPrintImage.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include "image/CLineRing.h"
#include "image/CShrinkSetUp.h"
#include "image/CSystemImage.h"
#include "util/CFilePtr.h"
#include "util/CFileUtil.h"
#include "util/CLogger.h"
#include "util/CTavoException.h"
#include "wrapper/codecs/PLJpegErrorManager.h"

namespace pelor::sdk::rendering::image {

using util::CFileUtil;
using util::CTavoErrorMessage;
using util::CTavoException;

namespace {

// Output rows gathered in the buffer before each write; an image 250 rows high goes out as blocks
// of 100, 100 and 50.
constexpr uint64_t kOutputRows = 100;

using OCWrapper::CJpegErrorManager;
using util::CFilePtr;

// Ties libjpeg's state to a scope, so that each early return and each exception in the code below
// frees it. The error handler is installed before jpeg_create_decompress because that call already
// reports its own failures through info.err.
struct Decompressor {
    Decompressor() {
        info.err = error.Install();
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    jpeg_decompress_struct info{};
    CJpegErrorManager error{};
};

// Gives the text from the last dot on, dot included, so "a.b.JPG" gives ".JPG". A path without a
// dot gives an empty string, which matches neither JPEG name.
std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

}  // namespace

CPrintImage::CPrintImage() = default;
CPrintImage::~CPrintImage() = default;

void CPrintImage::jpegErrorExit(jpeg_common_struct* common) {
    CJpegErrorManager::ErrorExit(common);
}

// Only the latest path is remembered: asking about A, then B, then A runs the colour check three
// times. The answer hangs on the path alone, so a file rewritten under the same name keeps its
// earlier answer.
int CPrintImage::getDecodeType(const std::string& path) {
    if (m_DecodeType != DECODE_UNDECIDED && path == m_DecodePath) {
        return m_DecodeType;
    }
    m_IsSRGB = CSystemImage().isSRGB(path);
    const std::string extension = Extension(path);
    const bool jpegName =
        strcasecmp(extension.c_str(), ".jpg") == 0 || strcasecmp(extension.c_str(), ".jpeg") == 0;
    // Both conditions must hold for libjpeg. A JPEG that is not sRGB and an sRGB file with another
    // extension both go to the platform decoder.
    m_DecodeType = m_IsSRGB && jpegName ? DECODE_LIBJPEG : DECODE_SYSTEM;
    m_DecodePath = path;
    return m_DecodeType;
}

uint64_t CPrintImage::GetFileSize(const std::string& path) {
    std::ifstream stream;
    CFileUtil::StreamOpen(stream, path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetFileSize : stream.open error(%s)", path.c_str());
        return 0;
    }
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    // tellg answers -1 after a failed seek, which would turn into a huge unsigned number; such a
    // failure gives 0, as an empty file does.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// Reads only the header on the libjpeg road, so no pixels are decoded. Width and height are set
// there only once the header has parsed, and a byte size of 0 does not make the call fail.
int CPrintImage::GetImageSize(const std::string& path, uint64_t& width, uint64_t& height,
                              uint64_t& fileSize) {
    if (!CFileUtil::Exists(path)) {
        TAVO_LOG(LOG_LEVEL_ERROR, "GetImageSize : Not Exists(%s)", path.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    if (getDecodeType(path) == DECODE_LIBJPEG) {
        CFilePtr file(CFileUtil::FileOpen(path, "rb"));
        if (!file) {
            TAVO_LOG(LOG_LEVEL_ERROR, "GetImageSize : fopen error(%s)", path.c_str());
            return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
        }
        // Declared after the file, so it is destroyed first, while the stream its source points at
        // is still open.
        Decompressor jpeg;
        try {
            jpeg_stdio_src(&jpeg.info, file.get());
            if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK) {
                TAVO_LOG(LOG_LEVEL_ERROR, "GetImageSize : jpeg_read_header error(%s)",
                         path.c_str());
                return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
            }
        } catch (const CTavoException& e) {
            TAVO_LOG(LOG_LEVEL_ERROR, "GetImageSize : %s %s", path.c_str(),
                     e.GetAdditionalMessage().c_str());
            return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
        }
        // The image_ fields are filled by the header alone; the output_ fields used by the
        // shrinker hold their values only once decompression has started.
        width = jpeg.info.image_width;
        height = jpeg.info.image_height;
    } else {
        const int result = CSystemImage().GetImageSize(path, width, height);
        if (result != 0) {
            return result;
        }
    }
    fileSize = GetFileSize(path);
    return 0;
}

// Refuses an empty target before any decoder is chosen or file opened, then follows the same
// cached choice as GetImageSize, so the size and the pixels of a photo come from the same decoder.
int CPrintImage::ShrinkImageToRaw(const std::string& source, const std::string& target,
                                  uint64_t width, uint64_t height, bool adobeRGB,
                                  std::unique_ptr<util::CAtomicFile>* pending) {
    if (target.empty()) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageToRaw : in_shrinkImagePath empty");
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    if (getDecodeType(source) == DECODE_LIBJPEG) {
        return ShrinkImageLibjpegToRaw(source, target, width, height, adobeRGB, pending);
    }
    return ShrinkImageSystemToRaw(source, target, width, height, pending);
}

// Runs in a fixed order: the header, the start of decompression, then the rings and the output
// buffer, whose sizes depend on what libjpeg reports after the start. The lambdas then plug the
// decoder, the colour conversion and the writer into ShrinkRingRows.
int CPrintImage::ShrinkImageLibjpegToRaw(const std::string& source, const std::string& target,
                                         uint64_t width, uint64_t height, bool adobeRGB,
                                         std::unique_ptr<util::CAtomicFile>* pending) {
    CFilePtr input(CFileUtil::FileOpen(source, "rb"));
    if (!input) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageLibjpegToRaw : fopen error(%s)", source.c_str());
        return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
    }
    CShrinkSetUp setUp({"ShrinkImageLibjpegToRaw", "in_imagePath", "in_shrinkImagePath error",
                        CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR},
                       source, target);
    if (const int opened = setUp.Open(); opened != 0) {
        return opened;
    }
    Decompressor jpeg;
    try {
        jpeg_stdio_src(&jpeg.info, input.get());
        if (jpeg_read_header(&jpeg.info, TRUE) != JPEG_HEADER_OK) {
            TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageLibjpegToRaw : jpeg_read_header error(%s)",
                     source.c_str());
            return CTavoErrorMessage::TAVOSDK_OPEN_FILE_ERROR;
        }
        // Must stand between these two calls: jpeg_read_header sets a default colour space that
        // would overwrite it, and jpeg_start_decompress fixes the conversion. Grey images are
        // widened to three components; a source libjpeg cannot turn into RGB, such as CMYK, raises
        // an error and ends in the catch below.
        jpeg.info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&jpeg.info);
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageLibjpegToRaw : in_imagePath(%s) error(%s)",
                 source.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    const uint64_t srcWidth = jpeg.info.output_width;
    const uint64_t srcHeight = jpeg.info.output_height;
    const uint64_t components = static_cast<uint64_t>(jpeg.info.output_components);

    // The ring holds 1000 rows of this many bytes: a source 4000 pixels wide has rows of 12000
    // bytes and a ring of 12 MB.
    if (const int made = setUp.MakeRings(srcWidth * components, adobeRGB); made != 0) {
        return made;
    }
    if (const int made = setUp.MakeOutput(width, srcWidth, kOutputRows); made != 0) {
        return made;
    }
    CLineRing& ring = setUp.Ring();

    // Decodes one row straight into its ring slot. Any count but 1 stops Fill, which refill turns
    // into an exception.
    auto read = [&](uint8_t* slot) {
        JSAMPROW rows[1] = {slot};
        return jpeg_read_scanlines(&jpeg.info, rows, 1) == 1;
    };
    // Rows above the window are passed over without being converted to pixels.
    auto skip = [&](uint64_t count) {
        // Used when the shrink is so strong that windows do not touch. For 4096 source rows made
        // into 2, output row 1 starts at source row 2048 while 1000 rows are delivered, so 1048
        // are skipped. The cast loses nothing, as the count stays below the image height, itself a
        // JDIMENSION.
        return jpeg_skip_scanlines(&jpeg.info, static_cast<JDIMENSION>(count)) == count;
    };
    auto refill = [&](uint64_t top) {
        // Fill answers only true or false, so a short read becomes an exception here. The catch
        // below logs its message and returns TAVOSDK_SYSTEM_ERROR, not the code given here.
        if (!ring.Fill(top, srcHeight, read, skip)) {
            throw CTavoException(CTavoErrorMessage::TAVOSDK_FAILED,
                                 "libjpeg error(rows not delivered)");
        }
        if (adobeRGB) {
            // Converts the whole window on each refill, since Fill moves the kept rows to other
            // slots and their converted copies would no longer line up. The ring itself keeps the
            // unconverted pixels; converting in place would convert the kept rows twice.
            convARGBtoSRGB(ring.Rows(), setUp.Converted().Rows(), srcWidth,
                           ring.End() - ring.Base());
        }
        return 0;
    };
    // Both rings use the same slot numbers, so the slot worked out from ring.Base() fits either of
    // them.
    auto rows = [&] { return adobeRGB ? setUp.Converted().Rows() : ring.Rows(); };
    // The first row number is not needed, as blocks arrive in order from the top and are written
    // one after another.
    auto flush = [&](uint64_t, uint64_t count) { return setUp.WriteRows(count); };
    try {
        const int result = ShrinkRingRows(srcHeight, width, height, ring, refill, rows,
                                          setUp.Columns(), setUp.Buffer(), kOutputRows, flush);
        if (result != 0) {
            return result;
        }
    } catch (const CTavoException& e) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageLibjpegToRaw : in_shrinkImagePath(%s) error(%s)",
                 target.c_str(), e.GetAdditionalMessage().c_str());
        return CTavoErrorMessage::TAVOSDK_SYSTEM_ERROR;
    }
    // The decompressor is destroyed without jpeg_finish_decompress, which raises an error while
    // rows remain unread. That is a normal end here: with 4096 rows made into 2, the last window
    // stops at row 3048.
    return pending != nullptr ? setUp.HandOver(*pending) : setUp.Commit();
}

// Asks for the source size first because the ring's row length and the column mapping depend on
// it. Rows are taken as 3 bytes a pixel, and no converted copy is made.
int CPrintImage::ShrinkImageSystemToRaw(const std::string& source, const std::string& target,
                                        uint64_t width, uint64_t height,
                                        std::unique_ptr<util::CAtomicFile>* pending) {
    CSystemImage system;
    uint64_t srcWidth = 0;
    uint64_t srcHeight = 0;
    const int sizeResult = system.GetImageSize(source, srcWidth, srcHeight);
    if (sizeResult != 0) {
        TAVO_LOG(LOG_LEVEL_ERROR, "ShrinkImageSystemToRaw : GetImageSize error(%s)",
                 source.c_str());
        return sizeResult;
    }
    CShrinkSetUp setUp({"ShrinkImageSystemToRaw", "in_imagePath", "in_shrinkImagePath error",
                        CTavoErrorMessage::TAVOSDK_ARGUMENT_ERROR},
                       source, target);
    if (const int prepared = setUp.Prepare(srcWidth * 3, width, srcWidth, kOutputRows);
        prepared != 0) {
        return prepared;
    }
    const int result =
        ShrinkSystemRows(system, source, srcWidth, srcHeight, width, height, setUp.Ring(),
                         setUp.Columns(), setUp.Buffer(), kOutputRows,
                         [&](uint64_t, uint64_t rows) { return setUp.WriteRows(rows); });
    if (result != 0) {
        return result;
    }
    return pending != nullptr ? setUp.HandOver(*pending) : setUp.Commit();
}

// The top source row never decreases from one output row to the next, so the window only moves
// down, which a decoder that cannot go back relies on. With a height of 0 nothing is read or
// flushed.
int CPrintImage::ShrinkRingRows(uint64_t srcHeight, uint64_t width, uint64_t height,
                                CLineRing& ring, const std::function<int(uint64_t)>& refill,
                                const std::function<uint8_t* const*()>& rows,
                                const CBilinearColumns& columns, uint8_t* buffer,
                                uint64_t blockRows,
                                const std::function<int(uint64_t, uint64_t)>& flush) {
    const uint64_t outRowBytes = width * 3;
    uint64_t blockStart = 0;
    for (uint64_t i = 0; i < height; ++i) {
        uint64_t top = 0;
        double y = 0;
        CLineRing::MapCoordinate(i, height, srcHeight, top, y);
        // A new ring holds nothing, so output row 0 always triggers the first refill. With 3000
        // source rows made into 1500, row 499 reads source rows 998 and 999, still held; row 500
        // needs 1000 and 1001 and moves the window to start at 1000.
        if (ring.NeedsRefill(top, srcHeight)) {
            const int result = refill(top);
            if (result != 0) {
                return result;
            }
        }
        // rows() is asked after the refill, so it gives the slots of the current window. The last
        // argument turns the source row into a slot: row 1002 in a window based at 1000 is slot 2.
        SetBiLinearRescaleLine(rows(), srcHeight, buffer + (i - blockStart) * outRowBytes, columns,
                               height, i, top - ring.Base());
        // The second condition flushes the last block, which may hold fewer than blockRows rows.
        if (i - blockStart == blockRows - 1 || i == height - 1) {
            const int result = flush(blockStart, i - blockStart + 1);
            if (result != 0) {
                return result;
            }
            // The next row lands at the start of the buffer again, so flush must be done with the
            // bytes when it returns.
            blockStart = i + 1;
        }
    }
    return 0;
}

// Unlike the libjpeg road, each refill asks the decoder for the full window from the top row on,
// including rows the ring already held, so no rows are moved or skipped.
int CPrintImage::ShrinkSystemRows(CSystemImage& system, const std::string& source,
                                  uint64_t srcWidth, uint64_t srcHeight, uint64_t width,
                                  uint64_t height, CLineRing& ring, const CBilinearColumns& columns,
                                  uint8_t* buffer, uint64_t blockRows,
                                  const std::function<int(uint64_t, uint64_t)>& flush) {
    auto refill = [&](uint64_t top) {
        const uint64_t end = std::min(top + CLineRing::kRows, srcHeight);
        const int result = system.GetImageRect(source, 0, top, srcWidth, end - top, ring.Rows());
        if (result == 0) {
            // Recorded only after success, so that rows of a failed read are never taken as held.
            ring.SetWindow(top, end);
        }
        return result;
    };
    return ShrinkRingRows(
        srcHeight, width, height, ring, refill, [&] { return ring.Rows(); }, columns, buffer,
        blockRows, flush);
}

// Repeats the caller's coordinate mapping to get the vertical weights, so topSlot must hold the
// row that mapping names. For 2 source rows made into 4, output row 1 lies at 0.5 and takes half
// of each; row 3 lies at 1.5, is capped to 1 and takes the bottom row with weight 1.
void CPrintImage::SetBiLinearRescaleLine(uint8_t* const* ringRows, uint64_t srcHeight,
                                         uint8_t* outRow, const CBilinearColumns& columns,
                                         uint64_t outHeight, uint64_t outRowIndex,
                                         uint64_t topSlot) {
    uint64_t t = 0;
    double y = 0;
    CLineRing::MapCoordinate(outRowIndex, outHeight, srcHeight, t, y);
    const double fy = y - static_cast<double>(t);
    const double wy0 = static_cast<double>(t + 1) - y;
    const uint8_t* top = ringRows[topSlot];
    // A source one row high fills only slot 0, so that row serves as its own neighbour instead of
    // slot 1 being read.
    const uint8_t* bottom = srcHeight > 1 ? ringRows[topSlot + 1] : top;
    const uint64_t outWidth = columns.left.size();
    // Both sides must match, as equal widths alone still need blending between rows. In a 300-row
    // image the last row has top row 298 and fy 1, so the bottom row is copied; the rows before it
    // have fy 0.
    if (columns.sameWidth && outHeight == srcHeight) {
        // At the source's own size every position falls on a source pixel (weights of 0 and
        // 1 only), so the row is its source row as it is.
        std::memcpy(outRow, fy == 0.0 ? top : bottom, outWidth * 3);
        return;
    }
    for (uint64_t j = 0; j < outWidth; ++j) {
        const double fx = columns.fx[j];
        const double wx0 = columns.wx0[j];
        const double wTL = wy0 * wx0;
        const double wTR = wy0 * fx;
        const double wBL = wx0 * fy;
        const double wBR = fx * fy;
        const uint8_t* tl = top + columns.left[j];
        const uint8_t* tr = top + columns.right[j];
        const uint8_t* bl = bottom + columns.left[j];
        const uint8_t* br = bottom + columns.right[j];
        uint8_t* out = outRow + j * 3;
        for (int k = 0; k < 3; ++k) {
            // The four weights add up to 1, so the result stays in the range of a byte. The cast
            // cuts the fraction off rather than rounding: 11.5 becomes 11. Adding the terms in
            // another order can change the last bits and so, through the cut, a byte.
            const double value = ((tl[k] * wTL + tr[k] * wTR) + bl[k] * wBL) + br[k] * wBR;
            out[k] = static_cast<uint8_t>(static_cast<int64_t>(value) & 0xFF);
        }
    }
}

// Built on the first call and shared from then on. Sample 128 gives 224 and 255 gives 1024;
// samples 0 to 10 all fall to 0.
const std::array<int16_t, 256>& CPrintImage::wGamma() {
    static const std::array<int16_t, 256> table = [] {
        std::array<int16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            t[i] = static_cast<int16_t>(std::floor(1024.0 * std::pow(i / 255.0, 2.2)));
        }
        return t;
    }();
    return table;
}

const std::array<uint8_t, 4096>& CPrintImage::bGamma() {
    static const std::array<uint8_t, 4096> table = [] {
        std::array<uint8_t, 4096> t{};
        for (int j = 0; j < 4096; ++j) {
            const double x = j / 4095.0;
            const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
            // Adding 0.5 before floor rounds to the nearest code: step 12, the last on the
            // straight part of the curve, gives 9.65 and becomes 10, and step 4095 gives 255.
            t[j] = static_cast<uint8_t>(std::floor(255.0 * e + 0.5));
        }
        return t;
    }();
    return table;
}

// Each pixel goes to linear values through wGamma, through a matrix in integers scaled by 65536,
// and back to 8 bits through bGamma. Linear values reach at most 1024, so the largest product,
// 91606 * 1024, fits an int32_t.
void CPrintImage::convARGBtoSRGB(uint8_t* const* in, uint8_t* const* out, uint64_t width,
                                 uint64_t rows) {
    const auto& w = wGamma();
    const auto& b = bGamma();
    // Full intensity is 1024 * 65536, or 1 << 26, and shifting that by 14 gives 4096, one past the
    // table, hence the cap at 4095. Negative sums, from colours outside sRGB, become 0: pure Adobe
    // RGB green gives red and blue sums below zero and ends as 0, 255, 0.
    auto index = [](int32_t value) -> int32_t {
        if (value >= (1 << 26)) {
            return 4095;
        }
        const int32_t shifted = value >> 14;
        return shifted > 0 ? shifted : 0;
    };
    for (uint64_t row = 0; row < rows; ++row) {
        const uint8_t* p = in[row];
        uint8_t* q = out[row];
        for (uint64_t x = 0; x < width; ++x, p += 3, q += 3) {
            const int32_t r = w[p[0]];
            const int32_t g = w[p[1]];
            const int32_t bl = w[p[2]];
            // The factors of each row add up to nearly 65536, which keeps greys neutral: white
            // gives steps 4093, 4095 and 4095, and all three become 255.
            q[0] = b[index(91606 * r - 26096 * g - 7 * bl)];
            q[1] = b[index(26 * r + 65536 * g)];
            q[2] = b[index(7 * r - 2811 * g + 68334 * bl)];
        }
    }
}

}  // namespace pelor::sdk::rendering::image

// One photo's image reading for printing: decoder choice, sizes, the raw working file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/CBase64.h"

struct jpeg_common_struct;

namespace pelor::sdk::rendering::json {
class CJsonObject;
}

namespace pelor::sdk::rendering::util {
class CAtomicFile;
}

namespace pelor::sdk::rendering::image {

struct CBilinearColumns;
class CLineRing;
class CSystemImage;

// The image reading of the print pipeline for one photo: the choice of decoder, image sizes,
// the raw working file (height rows of width x 3 bytes R,G,B, top row first, no header, no
// padding), the thumbnail JPEG made from it and the data URL of a file, with the sizes of the
// import. Every image streams through the line ring; none is held whole.
class CPrintImage {
public:
    enum DecodeType : int {
        DECODE_LIBJPEG = 0,
        DECODE_SYSTEM = 1,
        DECODE_UNDECIDED = 2,
    };

    CPrintImage();
    ~CPrintImage();

    // 0 for sRGB files named .jpg or .jpeg (any case), which libjpeg decodes, 1 for every other
    // file, which the platform decodes. Decided once per file.
    int getDecodeType(const std::string& path);
    // The pixel size by the file's decoder and the byte size of the file; 0 or 2011.
    int GetImageSize(const std::string& path, uint64_t& width, uint64_t& height,
                     uint64_t& fileSize);
    // The byte size of the file; 0 when it cannot be opened.
    static uint64_t GetFileSize(const std::string& path);

    // Writes the raw working file of the photo at width x height, converting Adobe RGB pixels
    // to sRGB when adobeRGB is set (libjpeg road only: the platform delivers sRGB). 0 or an
    // error code; a failure leaves no file at the target path. With `pending` the finished file
    // is not committed but handed over with its flush to the disk under way: its rows can be read
    // under its temporary name, and the caller's Commit puts it at the target path.
    int ShrinkImageToRaw(const std::string& source, const std::string& target, uint64_t width,
                         uint64_t height, bool adobeRGB,
                         std::unique_ptr<util::CAtomicFile>* pending = nullptr);
    int ShrinkImageLibjpegToRaw(const std::string& source, const std::string& target,
                                uint64_t width, uint64_t height, bool adobeRGB,
                                std::unique_ptr<util::CAtomicFile>* pending = nullptr);
    int ShrinkImageSystemToRaw(const std::string& source, const std::string& target, uint64_t width,
                               uint64_t height,
                               std::unique_ptr<util::CAtomicFile>* pending = nullptr);

    // Makes output row `outRowIndex` of an image outHeight rows high by bilinear interpolation
    // between ring slots topSlot and topSlot + 1 of a source srcHeight rows high, with the
    // column mapping made once for the image (3 bytes a pixel).
    static void SetBiLinearRescaleLine(uint8_t* const* ringRows, uint64_t srcHeight,
                                       uint8_t* outRow, const CBilinearColumns& columns,
                                       uint64_t outHeight, uint64_t outRowIndex, uint64_t topSlot);
    // Shrinks a srcHeight-row source to width x height through the line ring: `refill` (top
    // row) fills the ring's window when the ring asks for it, `rows` gives the ring slots to
    // read (the ring's own, or a converted copy of them), and each `blockRows` output rows of
    // `buffer` (width x 3 bytes each) are handed to `flush` (first row, row count). Answers 0,
    // or the first failure of `refill` or `flush`, which ends the walk.
    static int ShrinkRingRows(uint64_t srcHeight, uint64_t width, uint64_t height, CLineRing& ring,
                              const std::function<int(uint64_t)>& refill,
                              const std::function<uint8_t* const*()>& rows,
                              const CBilinearColumns& columns, uint8_t* buffer, uint64_t blockRows,
                              const std::function<int(uint64_t, uint64_t)>& flush);
    // The same over the platform decoder's rows of `source`.
    static int ShrinkSystemRows(CSystemImage& system, const std::string& source, uint64_t srcWidth,
                                uint64_t srcHeight, uint64_t width, uint64_t height,
                                CLineRing& ring, const CBilinearColumns& columns, uint8_t* buffer,
                                uint64_t blockRows,
                                const std::function<int(uint64_t, uint64_t)>& flush);
    // Converts rows of Adobe RGB pixels into sRGB pixels.
    static void convARGBtoSRGB(uint8_t* const* in, uint8_t* const* out, uint64_t width,
                               uint64_t rows);
    // libjpeg's error exit: raises CTavoException 1001 "libjpeg error(<message>)".
    [[noreturn]] static void jpegErrorExit(jpeg_common_struct* common);

    // The linear value (0 to 1024) of each 8-bit Adobe RGB sample, and the 8-bit sRGB code of
    // each of 4096 linear steps.
    static const std::array<int16_t, 256>& wGamma();
    static const std::array<uint8_t, 4096>& bGamma();

    // Encodes a baseline JPEG thumbnail of thumbWidth x thumbHeight from the raw working file.
    // 0 or an error code; a raw file shorter than its size is refused with 2011.
    int CreateThumbnailFileFromRaw(const std::string& rawPath, uint64_t rawWidth,
                                   uint64_t rawHeight, const std::string& thumbnailPath,
                                   uint64_t thumbWidth, uint64_t thumbHeight, int subSampling,
                                   int quality);
    // The whole file as a data URL; false, out unchanged, for a file that cannot be read or is
    // empty.
    bool ConvertToBase64Data(const std::string& path, std::string& out) const;
    // Standard base64 with "=" padding.
    static void EncodeBase64(std::string_view bytes, std::string& out);

    // Sizes of the import. The pixel budget of a budget text: "0" the configured default,
    // "1" the photo's own pixel count, otherwise the text's integer value; false for a text
    // that is not an integer.
    static bool GetPixelBudget(const std::string& budgetText, uint64_t width, uint64_t height,
                               int64_t& budget);
    // The working size of a width x height photo under the budget; 0, or 2002 when a side
    // falls below 32 or above 65500.
    static int GetWorkingSize(uint64_t width, uint64_t height, int64_t budget,
                              uint64_t& workingWidth, uint64_t& workingHeight);
    // The thumbnail size for a short side of shortSize (0 keeps the size).
    static void GetThumbnailSize(uint64_t width, uint64_t height, int64_t shortSize,
                                 uint64_t& thumbWidth, uint64_t& thumbHeight);
    // Whether the Exif JSON describes an Adobe RGB photo; when it does, its "exif"."ColorSpace"
    // becomes 1 (sRGB), as the working file is converted.
    static bool isExifAdobeRGB(json::CJsonObject* exif);

    const std::string& DataUrlPrefix() const { return m_DataUrlPrefix; }

    // Imports one photo: the working copy in imageFolder (the raw working file, or for a PNG
    // file a resized PNG under an id beginning "asis_"), its registration with the correction
    // front (raw road only) and the thumbnail in thumbnailFolder. 0 or an error code.
    int CreateImage(const std::string& photoPath, const std::string& imageFolder,
                    const std::string& thumbnailFolder, const std::string& budgetText,
                    int64_t shortSize, std::string& dataUrl, uint64_t& width, uint64_t& height,
                    json::CJsonObject* exif);
    const std::string& Id() const { return m_Id; }
    // Available bytes of the volume holding the path; 0 when unknown.
    static uint64_t GetDiskFreeSpase(const std::string& path);

private:
    int createImageToPNG(const std::string& photoPath, const std::string& imageFolder,
                         const std::string& thumbnailFolder, const std::string& budgetText,
                         int64_t shortSize, std::string& dataUrl, uint64_t& width,
                         uint64_t& height);

    int m_DecodeType = DECODE_UNDECIDED;
    bool m_IsSRGB = true;
    std::string m_DecodePath;
    std::string m_Id;
    std::string m_DataUrlPrefix{util::CBase64::kJpegDataUrlPrefix};
    std::string m_JpegExtension = ".jpg";
    std::string m_BmpExtension = ".bmp";
    std::string m_PngExtension = ".png";
};

}  // namespace pelor::sdk::rendering::image

// The image decoders' interface: headers, sample layouts, row-by-row reading, size limits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::OCWrapper {

// Largest side the decoders accept; every format the library reads stays within it, and it
// bounds the row buffers made from a header before a single pixel is read.
constexpr uint64_t kPLMaxImageSide = 65535;
// Largest pixel count decoded into memory whole (a HEIF image, an interlaced PNG, a rectangle
// read out of order): 4 bytes a pixel, 1 GiB.
constexpr uint64_t kPLMaxWholePixels = uint64_t{1} << 28;

// The sample layout of the rows a decoder delivers, 8 bits a sample.
enum class PLPixelLayout {
    Gray,
    GrayAlpha,
    RGB,
    RGBA,
    CMYK,
    InvertedCMYK,  // Adobe's convention: 255 means no ink
};

int PLPixelLayoutChannels(PLPixelLayout layout);
bool PLPixelLayoutHasAlpha(PLPixelLayout layout);

// Chromaticities of an RGB space given by coding-independent code points (HEIF "nclx").
struct PLChromaticities {
    double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

struct PLImageHeader {
    uint64_t width = 0;
    uint64_t height = 0;
    PLPixelLayout layout = PLPixelLayout::RGB;
    std::vector<uint8_t> iccProfile;  // embedded profile, empty when none
    std::optional<PLChromaticities> chromaticities;
};

// One image file read row by row, top row first, in the layout of its header. Opening reads
// the header only; pixels are decoded as rows are asked for.
class PLImageDecoder {
public:
    virtual ~PLImageDecoder() = default;

    const PLImageHeader& Header() const { return m_Header; }
    // The index of the row the next ReadRow delivers.
    uint64_t NextRow() const { return m_NextRow; }
    // Decodes the next row into row (width x channels bytes); false on a decoding error or
    // past the last row. After a failure the decoder delivers nothing more.
    bool ReadRow(uint8_t* row);
    // Passes over count rows.
    bool SkipRows(uint64_t count);

protected:
    virtual bool DecodeRow(uint8_t* row) = 0;
    virtual bool DecodeSkip(uint64_t count);

    PLImageHeader m_Header;

private:
    uint64_t m_NextRow = 0;
    bool m_Failed = false;
};

// Opens the file with the decoder its content asks for (JPEG, PNG, HEIF, BMP) and reads its
// header; null when the file is missing, of no known kind, or its header is broken or absurd.
std::unique_ptr<PLImageDecoder> PLOpenImageDecoder(const std::string& path);

// The decoders of each kind; the factory picks one by the file's first bytes.
std::unique_ptr<PLImageDecoder> PLOpenJpegDecoder(const std::string& path);
std::unique_ptr<PLImageDecoder> PLOpenPngDecoder(const std::string& path);
std::unique_ptr<PLImageDecoder> PLOpenHeifDecoder(const std::string& path);
std::unique_ptr<PLImageDecoder> PLOpenBmpDecoder(const std::string& path);

}  // namespace pelor::sdk::rendering::OCWrapper

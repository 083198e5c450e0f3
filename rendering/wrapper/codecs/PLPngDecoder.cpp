// PNG rows through libpng: palettes and low bit depths expanded, 16-bit samples scaled to 8,
// transparency as an alpha channel, the iCCP profile unless the file says sRGB.
#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "util/CFilePtr.h"
#include "wrapper/codecs/PLImageDecoder.h"

namespace pelor::sdk::rendering::OCWrapper {
namespace {

struct PngAbort {};

void PngError(png_structp, png_const_charp) {
    throw PngAbort{};
}
void PngWarning(png_structp, png_const_charp) {}

class PLPngDecoder final : public PLImageDecoder {
public:
    ~PLPngDecoder() override {
        if (m_Png != nullptr) {
            png_destroy_read_struct(&m_Png, m_PngInfo != nullptr ? &m_PngInfo : nullptr, nullptr);
        }
    }

    bool Open(const std::string& path) {
        m_File.reset(std::fopen(path.c_str(), "rb"));
        if (!m_File) {
            return false;
        }
        m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (m_Png == nullptr) {
            return false;
        }
        m_PngInfo = png_create_info_struct(m_Png);
        if (m_PngInfo == nullptr) {
            return false;
        }
        try {
            png_init_io(m_Png, m_File.get());
            png_set_user_limits(m_Png, kPLMaxImageSide, kPLMaxImageSide);
            png_set_chunk_malloc_max(m_Png, 16u << 20);
            // libpng allocates the claimed length of a text or other ancillary chunk before
            // reading it (the limit above is only a warning there, though it does bound an
            // embedded profile), so a file of a few bytes could make it take 2 GB. Only the
            // pixels, their transparency and the colour space are read: every other ancillary
            // chunk is skipped unread.
            png_set_keep_unknown_chunks(m_Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
            // Named apart: older libpng lists of the known chunks leave eXIf out.
            static const png_byte kExif[] = "eXIf";
            png_set_keep_unknown_chunks(m_Png, PNG_HANDLE_CHUNK_NEVER, kExif, 1);
            static const png_byte kColourSpace[] = "sRGB\0iCCP";  // five bytes a name
            png_set_keep_unknown_chunks(m_Png, PNG_HANDLE_CHUNK_AS_DEFAULT, kColourSpace, 2);
            png_read_info(m_Png, m_PngInfo);
            png_uint_32 width = 0, height = 0;
            int bitDepth = 0, colorType = 0, interlace = 0;
            png_get_IHDR(m_Png, m_PngInfo, &width, &height, &bitDepth, &colorType, &interlace,
                         nullptr, nullptr);
            m_Header.width = width;
            m_Header.height = height;
            if (width == 0 || height == 0 || width > kPLMaxImageSide || height > kPLMaxImageSide) {
                return false;
            }
            int srgbIntent = 0;
            png_charp name = nullptr;
            int compression = 0;
            png_bytep profile = nullptr;
            png_uint_32 profileLength = 0;
            if (!png_get_sRGB(m_Png, m_PngInfo, &srgbIntent) &&
                png_get_iCCP(m_Png, m_PngInfo, &name, &compression, &profile, &profileLength) &&
                profile != nullptr) {
                m_Header.iccProfile.assign(profile, profile + profileLength);
            }
            png_set_expand(m_Png);
            png_set_scale_16(m_Png);
            if (interlace != PNG_INTERLACE_NONE) {
                m_Passes = png_set_interlace_handling(m_Png);
            }
            png_read_update_info(m_Png, m_PngInfo);
            switch (png_get_channels(m_Png, m_PngInfo)) {
                case 1:
                    m_Header.layout = PLPixelLayout::Gray;
                    break;
                case 2:
                    m_Header.layout = PLPixelLayout::GrayAlpha;
                    break;
                case 3:
                    m_Header.layout = PLPixelLayout::RGB;
                    break;
                case 4:
                    m_Header.layout = PLPixelLayout::RGBA;
                    break;
                default:
                    return false;
            }
            m_RowBytes = m_Header.width * PLPixelLayoutChannels(m_Header.layout);
            if (png_get_rowbytes(m_Png, m_PngInfo) != m_RowBytes) {
                return false;
            }
        } catch (const PngAbort&) {
            return false;
        }
        return true;
    }

protected:
    bool DecodeRow(uint8_t* row) override {
        try {
            if (m_Passes > 1) {
                // An interlaced file completes its first row only in its last pass.
                if (m_Whole.empty() && !ReadInterlaced()) {
                    return false;
                }
                const uint8_t* source = m_Whole.data() + NextRow() * m_RowBytes;
                std::copy(source, source + m_RowBytes, row);
                return true;
            }
            png_read_row(m_Png, row, nullptr);
            return true;
        } catch (const PngAbort&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

private:
    bool ReadInterlaced() {
        if (m_Header.width * m_Header.height > kPLMaxWholePixels) {
            return false;
        }
        m_Whole.resize(m_RowBytes * m_Header.height);
        std::vector<png_bytep> rows(m_Header.height);
        for (uint64_t y = 0; y < m_Header.height; ++y) {
            rows[y] = m_Whole.data() + y * m_RowBytes;
        }
        png_read_image(m_Png, rows.data());
        return true;
    }

    util::CFilePtr m_File;
    png_structp m_Png = nullptr;
    png_infop m_PngInfo = nullptr;
    uint64_t m_RowBytes = 0;
    int m_Passes = 1;
    std::vector<uint8_t> m_Whole;
};

}  // namespace

std::unique_ptr<PLImageDecoder> PLOpenPngDecoder(const std::string& path) {
    auto decoder = std::make_unique<PLPngDecoder>();
    if (!decoder->Open(path)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace pelor::sdk::rendering::OCWrapper

// Uncompressed Windows bitmaps, read directly: 1, 4 and 8 bits with a palette, 24 and 32 bits,
// bottom-up or top-down. Each row is read from its place in the file, so rows stream in any
// stored order without holding the image.
#include <sys/types.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "util/CFilePtr.h"
#include "wrapper/codecs/PLImageDecoder.h"

namespace pelor::sdk::rendering::OCWrapper {
namespace {

// Built from single bytes, so it works on any host byte order and alignment: 28 00 00 00 in hex
// gives 40. Each byte is widened first, because shifting a promoted int by 24 could reach its sign
// bit.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

class PLBmpDecoder final : public PLImageDecoder {
public:
    // Checks everything that DecodeRow relies on: the bit depth, the palette, the stride and that
    // the file holds all rows. After a false answer the members may be half filled, so the decoder
    // must be dropped, as PLOpenBmpDecoder does.
    bool Open(const std::string& path) {
        m_File.reset(std::fopen(path.c_str(), "rb"));
        if (!m_File) {
            return false;
        }
        // 14 bytes of file header and the first 40 of the info header; the offsets below count
        // from the start of the file.
        uint8_t header[54] = {};
        if (std::fread(header, 1, sizeof(header), m_File.get()) != sizeof(header) ||
            header[0] != 'B' || header[1] != 'M') {
            return false;
        }
        const uint64_t dataOffset = Le32(header + 10);
        const uint32_t infoSize = Le32(header + 14);
        if (infoSize < 40) {
            return false;  // the old OS/2 header is not read
        }
        const int32_t width = static_cast<int32_t>(Le32(header + 18));
        const int32_t height = static_cast<int32_t>(Le32(header + 22));
        const uint16_t planes = Le16(header + 26);
        m_Bits = Le16(header + 28);
        const uint32_t compression = Le32(header + 30);
        uint32_t colorsUsed = Le32(header + 46);
        // A negative height is valid and marks a top-down file. INT32_MIN is refused because its
        // magnitude does not fit the type.
        if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) {
            return false;
        }
        m_TopDown = height < 0;
        m_Header.width = static_cast<uint64_t>(width);
        m_Header.height = static_cast<uint64_t>(m_TopDown ? -int64_t{height} : int64_t{height});
        if (m_Header.width > kPLMaxImageSide || m_Header.height > kPLMaxImageSide) {
            return false;
        }
        m_Header.layout = PLPixelLayout::RGB;
        if (m_Bits == 1 || m_Bits == 4 || m_Bits == 8) {
            if (compression != kBiRgb) {
                return false;
            }
            const uint32_t maximum = 1u << m_Bits;
            // Zero stands for a full palette, 256 entries at 8 bits. A larger count is cut to what
            // the pixel bits can address, which also keeps the loop below inside m_Palette.
            if (colorsUsed == 0 || colorsUsed > maximum) {
                colorsUsed = maximum;
            }
            std::vector<uint8_t> palette(uint64_t{colorsUsed} * 4);
            // The palette follows the info header, which may be longer than the 40 bytes already
            // read, so its place is computed from infoSize.
            if (fseeko(m_File.get(), static_cast<off_t>(14 + uint64_t{infoSize}), SEEK_SET) != 0 ||
                std::fread(palette.data(), 1, palette.size(), m_File.get()) != palette.size()) {
                return false;
            }
            // A pixel may index past a short palette; such entries stay black. The file stores
            // blue, green, red and a fourth byte, which is dropped.
            m_Palette.fill({0, 0, 0});
            for (uint32_t i = 0; i < colorsUsed; ++i) {
                m_Palette[i] = {palette[i * 4 + 2], palette[i * 4 + 1], palette[i * 4]};
            }
        } else if (m_Bits == 24) {
            if (compression != kBiRgb) {
                return false;
            }
        } else if (m_Bits == 32) {
            // Only the masks that describe the same blue, green, red byte order as the plain
            // 32-bit form are accepted, so DecodeRow needs no case for them.
            if (compression == kBiBitfields) {
                uint8_t masks[12] = {};
                if (fseeko(m_File.get(), 54, SEEK_SET) != 0 ||
                    std::fread(masks, 1, sizeof(masks), m_File.get()) != sizeof(masks) ||
                    Le32(masks) != 0x00FF0000u || Le32(masks + 4) != 0x0000FF00u ||
                    Le32(masks + 8) != 0x000000FFu) {
                    return false;
                }
            } else if (compression != kBiRgb) {
                return false;
            }
        } else {
            return false;
        }
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
        // 32 = 4 words, so 16 bytes for 15 used.
        m_Stride = (m_Header.width * m_Bits + 31) / 32 * 4;
        m_DataOffset = dataOffset;
        if (fseeko(m_File.get(), 0, SEEK_END) != 0) {
            return false;
        }
        const off_t fileSize = ftello(m_File.get());
        // The offset is compared first so that the subtraction cannot wrap, and dividing by the
        // stride avoids a product that might overflow. The stride is at least 4, since width and
        // bits are not zero.
        if (fileSize < 0 || static_cast<uint64_t>(fileSize) < dataOffset ||
            (static_cast<uint64_t>(fileSize) - dataOffset) / m_Stride < m_Header.height) {
            return false;
        }
        m_Row.resize(m_Stride);
        return true;
    }

protected:
    bool DecodeRow(uint8_t* row) override {
        // Bottom-up files store the last row first: row 0 of an image 100 rows high is stored row
        // 99.
        const uint64_t stored = m_TopDown ? NextRow() : m_Header.height - 1 - NextRow();
        if (fseeko(m_File.get(), static_cast<off_t>(m_DataOffset + stored * m_Stride), SEEK_SET) !=
                0 ||
            std::fread(m_Row.data(), 1, m_Stride, m_File.get()) != m_Stride) {
            return false;
        }
        const uint8_t* in = m_Row.data();
        const uint64_t width = m_Header.width;
        switch (m_Bits) {
            case 24:
            case 32: {
                // The fourth byte of a 32-bit pixel is stepped over, not taken as alpha; the
                // layout is RGB for every depth.
                const int step = m_Bits / 8;
                for (uint64_t x = 0; x < width; ++x, in += step, row += 3) {
                    row[0] = in[2];
                    row[1] = in[1];
                    row[2] = in[0];
                }
                break;
            }
            default: {
                const int perByte = 8 / m_Bits;
                const int mask = (1 << m_Bits) - 1;
                for (uint64_t x = 0; x < width; ++x, row += 3) {
                    // The leftmost pixel sits in the highest bits. At 4 bits x = 0 shifts by 4 and
                    // x = 1 by 0; at 1 bit x = 0 shifts by 7.
                    const int shift = 8 - m_Bits * (1 + static_cast<int>(x % perByte));
                    const auto& color = m_Palette[(in[x / perByte] >> shift) & mask];
                    std::memcpy(row, color.data(), 3);
                }
                break;
            }
        }
        return true;
    }

    // DecodeRow seeks to an absolute position, so skipped rows need no reading.
    bool DecodeSkip(uint64_t) override { return true; }

private:
    util::CFilePtr m_File;
    bool m_TopDown = false;
    uint16_t m_Bits = 0;
    uint64_t m_Stride = 0;
    uint64_t m_DataOffset = 0;
    std::array<std::array<uint8_t, 3>, 256> m_Palette{};
    std::vector<uint8_t> m_Row;
};

}  // namespace

// Null when the file cannot be opened or is a kind of bitmap that Open refuses.
std::unique_ptr<PLImageDecoder> PLOpenBmpDecoder(const std::string& path) {
    auto decoder = std::make_unique<PLBmpDecoder>();
    if (!decoder->Open(path)) {
        return nullptr;
    }
    return decoder;
}

}  // namespace pelor::sdk::rendering::OCWrapper

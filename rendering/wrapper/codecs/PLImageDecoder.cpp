// The decoders' shared row reading, and a file opened with the decoder its content asks for.
#include "wrapper/codecs/PLImageDecoder.h"

#include <libheif/heif.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "util/CFilePtr.h"

namespace pelor::sdk::rendering::OCWrapper {

// Picks a decoder from a file's first bytes and gives the decoders one shared way of counting
// rows. ReadRow and SkipRows check the bounds, call DecodeRow or DecodeSkip, and advance the count
// on success. A failed decode sets a flag that makes later calls return false.
int PLPixelLayoutChannels(PLPixelLayout layout) {
    switch (layout) {
        case PLPixelLayout::Gray:
            return 1;
        case PLPixelLayout::GrayAlpha:
            return 2;
        case PLPixelLayout::RGB:
            return 3;
        case PLPixelLayout::RGBA:
        case PLPixelLayout::CMYK:
        case PLPixelLayout::InvertedCMYK:
            return 4;
    }
    return 3;
}

bool PLPixelLayoutHasAlpha(PLPixelLayout layout) {
    return layout == PLPixelLayout::GrayAlpha || layout == PLPixelLayout::RGBA;
}

bool PLImageDecoder::ReadRow(uint8_t* row) {
    if (m_Failed || m_NextRow >= m_Header.height) {
        return false;
    }
    if (!DecodeRow(row)) {
        m_Failed = true;
        return false;
    }
    ++m_NextRow;
    return true;
}

bool PLImageDecoder::SkipRows(uint64_t count) {
    if (count == 0) {
        return !m_Failed;
    }
    // Subtracting from the height avoids the overflow that adding a huge count could cause. A
    // count that is too large is refused without marking the decoder as failed.
    if (m_Failed || count > m_Header.height - m_NextRow) {
        return false;
    }
    if (!DecodeSkip(count)) {
        m_Failed = true;
        return false;
    }
    m_NextRow += count;
    return true;
}

// The fallback for decoders with no quicker way to skip: rows are decoded in full and thrown away.
bool PLImageDecoder::DecodeSkip(uint64_t count) {
    std::vector<uint8_t> scratch(m_Header.width * PLPixelLayoutChannels(m_Header.layout));
    for (uint64_t i = 0; i < count; ++i) {
        if (!DecodeRow(scratch.data())) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<PLImageDecoder> PLOpenImageDecoder(const std::string& path) {
    util::CFilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return nullptr;
    }
    uint8_t magic[16] = {};
    const size_t length = std::fread(magic, 1, sizeof(magic), file.get());
    // Closed first, because the chosen decoder gets the path and not this handle.
    file.reset();
    if (length >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        return PLOpenJpegDecoder(path);
    }
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length >= 8 && std::memcmp(magic, kPngSignature, 8) == 0) {
        return PLOpenPngDecoder(path);
    }
    if (length >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        return PLOpenBmpDecoder(path);
    }
    // Anything but a definite yes, including libheif's "maybe", is treated as an unknown kind.
    if (length >= 12 &&
        heif_check_filetype(magic, static_cast<int>(length)) == heif_filetype_yes_supported) {
        return PLOpenHeifDecoder(path);
    }
    return nullptr;
}

}  // namespace pelor::sdk::rendering::OCWrapper

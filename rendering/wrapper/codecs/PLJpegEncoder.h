// The library's one JPEG compressor, for thumbnails and previews.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wrapper/codecs/PLJpegErrorManager.h"

namespace pelor::sdk::rendering::OCWrapper {

// The one JPEG compressor of the library (thumbnails and previews): baseline, RGB rows in,
// YCbCr out, the quality given and the luminance sampling of a "jpegSubSampling" setting
// (2: 2x1, 3: 2x2, 4: 4x1, anything else 1x1; chrominance always 1x1). Every step raises
// CTavoException TAVOSDK_FAILED for a libjpeg error.
class PLJpegEncoder {
public:
    PLJpegEncoder();
    ~PLJpegEncoder();
    PLJpegEncoder(const PLJpegEncoder&) = delete;
    PLJpegEncoder& operator=(const PLJpegEncoder&) = delete;

    // Starts the image on an open file; a side beyond libjpeg's is refused the same way.
    void Start(FILE* file, uint64_t width, uint64_t height, int subSampling, int quality);
    // The next count rows, top first; libjpeg only reads them.
    void WriteRows(uint8_t* const* rows, uint32_t count);
    void Finish();

    // Luminance sampling (horizontal, vertical) of a "jpegSubSampling" setting.
    static void LumaSampling(int setting, int& horizontal, int& vertical);

private:
    jpeg_compress_struct m_Info{};
    CJpegErrorManager m_Error{};
};

// Writes a JPEG of R,G,B rows that the callback fills, top row first, at the quality given and
// without chroma subsampling. The file is written under a temporary name in the target's folder
// and renamed into place; false, with nothing left behind, when any step fails.
bool PLWriteJpeg(const std::string& path, uint64_t width, uint64_t height, int quality,
                 const std::function<bool(uint64_t row, uint8_t* bytes)>& fillRow);

}  // namespace pelor::sdk::rendering::OCWrapper

// The 24-bit BMP files of printing and the reduced copies for the page renderer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pelor::sdk::rendering::image {

// The 24-bit BMP files of printing and the reduced copies of photos for the page renderer.
// A BMP here is a 54-byte header with a negative height (rows top first) followed by rows of
// B,G,R pixels padded with zero bytes to a multiple of 4.
class CPrintImageBitmap {
public:
    static constexpr uint64_t kHeaderBytes = 54;

    // Bytes of one stored row: width x 3 rounded up to a multiple of 4.
    static uint64_t Stride(uint64_t width) { return (width * 3 + 3) / 4 * 4; }

    // Writes rowCount rows of R,G,B pixels (rows[0] is image row firstRow) of a width x height
    // BMP into the open file, the header first when firstRow is 0. Rows are gathered into large
    // blocks before they reach the file. 0; 1004 for a size the header cannot hold (width 0
    // included) or bytes per pixel other than 3; 1003 when the block cannot be allocated; 2002
    // when the file takes fewer bytes than written.
    static int CreateBitmap(const uint8_t* const* rows, FILE* file, uint64_t width, uint64_t height,
                            int bytesPerPixel, uint64_t firstRow, uint64_t rowCount);

    // The image scaled by the platform to cover width x height, keeping its aspect ratio, as
    // PNG; 0 or 2021.
    int ShrinkImageSystemToPNG(const std::string& source, const std::string& target, uint64_t width,
                               uint64_t height);
    // The image shrunk to width x height through the line ring and written as BMP; 0 or an
    // error code. The target appears only once it is whole.
    int ShrinkImageSystemToBitmap(const std::string& source, const std::string& target,
                                  uint64_t width, uint64_t height);
};

}  // namespace pelor::sdk::rendering::image

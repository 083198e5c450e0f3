// The pixel size of the first image of an encoded file, read from its header only.
#pragma once

#include <cstddef>
#include <string>

namespace pelor::ubodatamanager::platform {

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The pixel size of the first image of an encoded file, read from its header only (JPEG, PNG,
// GIF, BMP, TIFF, WebP, HEIC/HEIF: the primary image as shown), the format sniffed from the
// bytes; 0 x 0 for anything else.
PixelSize ImageHeaderSize(const unsigned char* data, std::size_t size);

// The same for a regular file; anything that is no regular file answers 0 x 0 unopened.
PixelSize ImageFileSize(const std::string& path);

}  // namespace pelor::ubodatamanager::platform

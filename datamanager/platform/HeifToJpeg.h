// HEIC/HEIF photos: recognised, sized and converted to JPEG.
#pragma once

#include <cstddef>
#include <string>

namespace pelor::ubodatamanager::platform {

// True when the bytes open an ISO base media file that libheif can read as a still image
// (HEIC, HEIF, AVIF brands).
bool IsHeifData(const unsigned char* data, std::size_t size);

struct HeifConversion {
    bool ok = false;
    // Size of the JPEG written (the primary image after its rotation, mirroring and crop).
    int width = 0;
    int height = 0;
    // What failed, for the caller's log line; empty on success.
    std::string error;
};

// Decodes the primary image of the HEIC/HEIF file at source with its transformations applied
// and writes it to destination as a baseline JPEG (4:2:0, the given quality) carrying the
// image's Exif block as APP1, its orientation tag set to 1 because the pixels are turned
// already, and its ICC profile as APP2 when it has one. The JPEG goes to a temporary file in
// the destination's folder that is renamed over destination only when complete, so a failure
// leaves no partial file and an existing file at destination untouched.
HeifConversion ConvertHeifToJpeg(const std::string& source, const std::string& destination,
                                 int quality = 90);

}  // namespace pelor::ubodatamanager::platform

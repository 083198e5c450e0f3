// HEIC fixtures for the data manager's tests, made with libheif's own encoder.
#pragma once

// HEIC fixtures for the data manager's tests, made with libheif's own HEVC encoder.
#include <cstdint>
#include <string>
#include <vector>

namespace dm_test {

struct HeicFixture {
    int width = 0;
    int height = 0;
    // Interleaved RGB, width * 3 bytes per row.
    std::vector<std::uint8_t> rgb;
    // A TIFF block (starting "II*\0" or "MM\0*") stored as the image's Exif item; none if empty.
    std::vector<std::uint8_t> exifTiff;
    // Raw ICC profile bytes stored as the image's colour profile; none if empty.
    std::vector<std::uint8_t> icc;
    // Exif orientation value (1 to 8) libheif records as rotation/mirror boxes.
    int orientation = 1;
    int quality = 90;
};

// Writes the fixture to path; false when the encoder is missing or a step fails.
bool WriteHeic(const std::string& path, const HeicFixture& fixture);

// A little-endian TIFF block whose first directory holds only the orientation tag.
std::vector<std::uint8_t> ExifWithOrientation(int orientation);

}  // namespace dm_test

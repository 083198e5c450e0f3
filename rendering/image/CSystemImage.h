// The print pipeline's door to the platform's image services, one image file per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pelor::sdk::rendering::OCWrapper {
class PLImage;
}

namespace pelor::sdk::rendering::image {

// The print pipeline's door to the platform's image services. One object serves one image
// file: the first call that decodes keeps it, and later calls answer about it whatever path
// they pass. Results are 0, 1 (rows not delivered), 2011 (Open file error) or 2021 (System
// error).
class CSystemImage {
public:
    CSystemImage();
    ~CSystemImage();
    CSystemImage(const CSystemImage&) = delete;
    CSystemImage& operator=(const CSystemImage&) = delete;

    // Whether the file's pixels are sRGB as stored; false for a file that cannot be read.
    bool isSRGB(const std::string& path);
    // The stored pixel size (orientation not applied); 2011, outputs untouched, when either
    // side is 0 or the file is not a readable image.
    int GetImageSize(const std::string& path, uint64_t& width, uint64_t& height);
    // Fills rows[0 .. height - 1] with width x 3 bytes of R,G,B from the rectangle at (x, y);
    // pixels that are not opaque come out darkened toward black, those outside the image black.
    // 1 when the image, the rectangle or the bitmap cannot be made.
    int GetImageRect(const std::string& path, uint64_t x, uint64_t y, uint64_t width,
                     uint64_t height, uint8_t* const* rows);
    // Writes the image scaled to cover width x height, keeping its aspect ratio, as PNG.
    int resizeToPNG(const std::string& source, const std::string& target, uint64_t width,
                    uint64_t height);
    // Writes the whole image as PNG.
    int writeToPNG(const std::string& source, const std::string& target);

private:
    std::unique_ptr<OCWrapper::PLImage> m_Image;
};

}  // namespace pelor::sdk::rendering::image

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelor::sdk::rendering::OCWrapper {

// The platform's image services under CSystemImage: the sRGB test, sizes from file headers,
// pixels as sRGB, and scaled PNG copies. One object serves one image file: the first call that
// decodes keeps that file for the object's lifetime, and later calls read it whatever path they
// pass. Rows are decoded in increasing order as they are asked for; the image is decoded into
// memory whole only when a rectangle above the rows already passed is asked for.
class PLImage {
public:
    PLImage();
    ~PLImage();
    PLImage(const PLImage&) = delete;
    PLImage& operator=(const PLImage&) = delete;

    // Opens the file when none is kept yet; true when a file is kept.
    bool setOriginalImageRef(const std::string& path);
    // True when the kept file's pixels are sRGB as stored.
    bool isSRGB(const std::string& path);
    // The pixel size of the file at the path as its header gives it (orientation not applied);
    // false when it is not an image that can be read.
    bool GetImageSize(const std::string& path, uint64_t& width, uint64_t& height);
    // The rectangle as R,G,B,A bytes with premultiplied alpha, width x 4 bytes a row; the part
    // outside the image is 0 (transparent black). False when the image cannot be read or the
    // rectangle misses it.
    bool GetBitmapData(const std::string& path, uint64_t x, uint64_t y, uint64_t width,
                       uint64_t height, std::vector<uint8_t>& out);
    // Writes the whole image as PNG; false when it cannot be decoded or written.
    bool writeToPNG(const std::string& source, const std::string& target);
    // Writes the image scaled, keeping its aspect ratio, to cover width x height, as PNG.
    bool resizeToPNG(const std::string& source, const std::string& target, uint64_t width,
                     uint64_t height);

    // The size resizeToPNG makes from an image of w x h for a request of width x height: the
    // scaled size that covers the request, each side rounded to the nearest pixel but never
    // below the request.
    static void CoverSize(uint64_t w, uint64_t h, uint64_t width, uint64_t height,
                          uint64_t& outWidth, uint64_t& outHeight);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace pelor::sdk::rendering::OCWrapper

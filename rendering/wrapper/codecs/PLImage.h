// The platform's image services: sRGB test, sizes, pixels as sRGB, JPEG and PNG files.
#pragma once

#include <cstdint>
#include <functional>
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

    // The same scaling as resizeToPNG, written as a JPEG of the highest quality (transparent
    // parts drawn over black); the sides are rounded to whole pixels first.
    bool ResizeJPEGFile(const std::string& source, const std::string& target, double width,
                        double height);
    // Encodes a raw file of R,G,B rows (width x 3 bytes each, top row first) as a JPEG of the
    // highest quality; false when the raw file holds fewer bytes or the target is not written.
    static bool ToJPEGFile(const std::string& rawPath, const std::string& target, uint64_t width,
                           uint64_t height);
    // The file's bytes as Base64 text without line breaks; "" when it cannot be read.
    static std::string ToBase64String(const std::string& path);

    // The size resizeToPNG makes from an image of w x h for a request of width x height: the
    // scaled size that covers the request, each side rounded to the nearest pixel but never
    // below the request.
    static void CoverSize(uint64_t w, uint64_t h, uint64_t width, uint64_t height,
                          uint64_t& outWidth, uint64_t& outHeight);

private:
    // Scales the kept image to cover width x height and hands the rows to the writer; alpha is
    // kept only when the writer takes it.
    using RowWriter = bool (*)(const std::string& target, uint64_t width, uint64_t height,
                               bool alpha, const std::function<bool(uint64_t, uint8_t*)>& fill);
    bool ResizeTo(const std::string& source, const std::string& target, uint64_t width,
                  uint64_t height, bool writerTakesAlpha, RowWriter writer);

    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace pelor::sdk::rendering::OCWrapper

// Takes the JPEG or PNG file out of a legacy image container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pelor::ubodatamanager::util {

// Takes the JPEG or PNG file out of a legacy image container (".vux").
class ExtractVux {
public:
    ExtractVux() = default;
    ExtractVux(const ExtractVux&) = delete;
    ExtractVux& operator=(const ExtractVux&) = delete;

    // Reads the container; success shows as a non-zero length.
    void extract(const std::string& path);

    const uint8_t* getBuffer() const { return buffer_.get(); }
    size_t getLength() const { return length_; }
    // "jpg", "png", or empty.
    std::string getExtension() const { return extension_; }

    // Replaces the file with the extracted bytes; after a failed extraction it writes nothing
    // and leaves an existing file as it was. Answers whether the file was written.
    bool writeToFile(const std::string& path) const;

private:
    std::unique_ptr<uint8_t[]> buffer_;
    size_t length_ = 0;
    std::string extension_;
};

// The unsigned value of 2 or 4 bytes, least significant byte first.
uint16_t convertToInt16(const uint8_t* bytes);
uint32_t convertToInt32(const uint8_t* bytes);

}  // namespace pelor::ubodatamanager::util

// Turns a scrambled template JPEG back into a plain JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelor::ubodatamanager::util {

// Turns a scrambled template JPEG ("pajpeg") back into a plain JPEG, as a file or as bytes,
// shrinking it through the JPEG codec on request so that its short edge comes near a length.
class ExtractPAJpeg {
public:
    // 0 switches scaling off: the unscrambled bytes come out unchanged.
    void setMaximumShortEdgeLength(uint32_t length) { maximumShortEdgeLength_ = length; }

    // Writes the plain JPEG to the destination, which is replaced only on success; false for an
    // unreadable or empty source, a read or write error or a codec failure.
    bool extractToFile(const std::string& sourcePath, const std::string& destinationPath);

    // Fills the vector with the plain JPEG; on failure it is empty and false is answered.
    bool extractToBuffer(const std::string& sourcePath, std::vector<uint8_t>& output);

private:
    uint32_t maximumShortEdgeLength_ = 0;
};

}  // namespace pelor::ubodatamanager::util

#pragma once

#include <string>

namespace pelor::sdk::rendering::image {

// The JSON front of photo import and of shrinking images for printing.
class CImageManager {
public:
    CImageManager();
    ~CImageManager();

    std::string CreateImage(const std::string& request);
    std::string GetShrinkImages(const std::string& request);
};

}  // namespace pelor::sdk::rendering::image

// The JSON front of photo import and of shrinking images for printing.
#include "image/CImageManager.h"

namespace pelor::sdk::rendering::image {

// The import lives in CImageManagerCreateImage.cpp, the shrinking for printing in
// CImageManagerShrink.cpp.
CImageManager::CImageManager() = default;
CImageManager::~CImageManager() = default;

}  // namespace pelor::sdk::rendering::image

// Helpers of the store's template images: path extensions and the short-edge bound.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace pelor::ubodatamanager {

// The text after the last "." of the path's last component, lower-cased (ASCII letters only);
// empty without a dot.
inline std::string LowerCasePathExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// A screen length as the template JPEG extractor's maximum short edge: cut to a whole unsigned
// number, 0 (no scaling) for anything that is not at least 1.
inline uint32_t MaximumShortEdgeFor(double length) {
    if (!(length >= 1)) return 0;
    if (length >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(length);
}

}  // namespace pelor::ubodatamanager

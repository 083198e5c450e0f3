// Whether two images share memory.
#pragma once

#include <cstdint>
#include <utility>

#include "Image/CIBImageBase.h"

// Whether the memory of two images (stride x height bytes from their first row in memory)
// shares any byte.
inline bool IB_ImagesOverlap(const CIBImageBase& a, const CIBImageBase& b) {
    const auto range = [](const CIBImageBase& image) {
        const auto first = reinterpret_cast<uintptr_t>(image.GetImagePtr());
        const int64_t bytes = int64_t{image.GetStride()} * image.GetHeight();
        return std::pair<uintptr_t, uintptr_t>(
            first, first + static_cast<uintptr_t>(bytes > 0 ? bytes : 0));
    };
    const auto ra = range(a), rb = range(b);
    return ra.first < rb.second && rb.first < ra.second;
}

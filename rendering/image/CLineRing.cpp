#include "image/CLineRing.h"

#include <cmath>

namespace pelor::sdk::rendering::image {

CLineRing::CLineRing(uint64_t rowBytes)
    : m_RowBytes(rowBytes), m_Memory(kRows * rowBytes), m_Rows(kRows) {
    for (uint64_t i = 0; i < kRows; ++i) {
        m_Rows[i] = m_Memory.data() + i * rowBytes;
    }
}

void CLineRing::MapCoordinate(uint64_t index, uint64_t outSize, uint64_t srcSize, uint64_t& low,
                              double& position) {
    double y =
        static_cast<double>(index) / (static_cast<double>(outSize) / static_cast<double>(srcSize));
    if (std::floor(y) >= static_cast<double>(srcSize - 1)) {
        y -= 1.0;
        if (y < 0.0) {
            y = 0.0;
        }
    }
    low = static_cast<uint64_t>(y);
    position = y;
}

}  // namespace pelor::sdk::rendering::image

// The ring of source rows through which every shrinker streams an image.
#include "image/CLineRing.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace pelor::sdk::rendering::image {

namespace {

constexpr uint64_t kHugePage = uint64_t{2} << 20;

// kRows rows of rowBytes, whole huge pages from 2 MiB up.
uint8_t* AllocateRows(uint64_t rowBytes) {
    if (rowBytes > std::numeric_limits<uint64_t>::max() / CLineRing::kRows - kHugePage) {
        throw std::bad_alloc();
    }
    const uint64_t bytes = CLineRing::kRows * rowBytes;
    if (bytes < kHugePage) {
        void* memory = std::malloc(bytes == 0 ? 1 : bytes);
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<uint8_t*>(memory);
    }
    const uint64_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) throw std::bad_alloc();
    // Only advice: without huge pages the memory is the same.
    madvise(memory, rounded, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(memory);
}

}  // namespace

void CLineRing::Release::operator()(uint8_t* memory) const {
    std::free(memory);
}

CLineRing::CLineRing(uint64_t rowBytes)
    : m_RowBytes(rowBytes), m_Memory(AllocateRows(rowBytes)), m_Rows(kRows) {
    for (uint64_t i = 0; i < kRows; ++i) {
        m_Rows[i] = m_Memory.get() + i * rowBytes;
    }
}

void CLineRing::MapCoordinate(uint64_t index, uint64_t outSize, uint64_t srcSize, uint64_t& low,
                              double& position) {
    double y =
        static_cast<double>(index) / (static_cast<double>(outSize) / static_cast<double>(srcSize));
    if (srcSize < 2) {
        low = 0;
        position = 0.0;
        return;
    }
    // The last source index is reached as the bottom neighbour with its full weight, so an
    // image kept at its size keeps its last row and column (rather than repeating the one
    // before); positions past it never extrapolate.
    const double last = static_cast<double>(srcSize - 1);
    if (y > last) {
        y = last;
    }
    low = std::min(static_cast<uint64_t>(y), srcSize - 2);
    position = y;
}

CBilinearColumns::CBilinearColumns(uint64_t outWidth, uint64_t srcWidth, int bytesPerPixel)
    : left(outWidth),
      right(outWidth),
      fx(outWidth),
      wx0(outWidth),
      sameWidth(outWidth == srcWidth) {
    const uint64_t bpp = static_cast<uint64_t>(bytesPerPixel);
    for (uint64_t j = 0; j < outWidth; ++j) {
        uint64_t u = 0;
        double x = 0;
        CLineRing::MapCoordinate(j, outWidth, srcWidth, u, x);
        left[j] = u * bpp;
        // A source one pixel wide is its own right neighbour.
        right[j] = (srcWidth > 1 ? u + 1 : u) * bpp;
        fx[j] = x - static_cast<double>(u);
        wx0[j] = static_cast<double>(u + 1) - x;
    }
}

}  // namespace pelor::sdk::rendering::image

#include "image/CLineRing.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace pelor::sdk::rendering::image {

namespace {

// Ring memory given back by rings that ended, for the next rings of the same process. A
// request takes a kept block of exactly its size (the rows of one photo width).
struct RingCache {
    static constexpr std::size_t kMaxBlocks = 3;
    std::mutex mutex;
    std::vector<std::pair<uint64_t, std::unique_ptr<uint8_t[]>>> blocks;

    static RingCache& Get() {
        static RingCache cache;
        return cache;
    }

    std::unique_ptr<uint8_t[]> Take(uint64_t bytes) {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if (it->first == bytes) {
                std::unique_ptr<uint8_t[]> block = std::move(it->second);
                blocks.erase(it);
                return block;
            }
        }
        return nullptr;
    }

    void Give(uint64_t bytes, std::unique_ptr<uint8_t[]> block) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (blocks.size() == kMaxBlocks) {
            blocks.erase(blocks.begin());
        }
        blocks.emplace_back(bytes, std::move(block));
    }
};

}  // namespace

CLineRing::CLineRing(uint64_t rowBytes)
    : m_RowBytes(rowBytes),
      m_Memory(RingCache::Get().Take(kRows * rowBytes)),
      m_Bytes(kRows * rowBytes),
      m_Rows(kRows) {
    if (m_Memory == nullptr) {
        // Left uninitialised on purpose: every slot is written before it is read.
        m_Memory.reset(new uint8_t[m_Bytes]);
    }
    for (uint64_t i = 0; i < kRows; ++i) {
        m_Rows[i] = m_Memory.get() + i * rowBytes;
    }
}

CLineRing::~CLineRing() {
    RingCache::Get().Give(m_Bytes, std::move(m_Memory));
}

void CLineRing::ReleaseCache() {
    RingCache& cache = RingCache::Get();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    cache.blocks.clear();
}

int CLineRing::CachedBlocks() {
    RingCache& cache = RingCache::Get();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return static_cast<int>(cache.blocks.size());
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
    : left(outWidth), right(outWidth), fx(outWidth), wx0(outWidth) {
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

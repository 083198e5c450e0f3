// Rows of large images written with stores that bypass the caches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace IBPixel {

// Destinations from this size on are written past the caches: an image that large does not
// stay in them until it is read again, and a plain store would first read in every line it
// fills. (A new working image is not among them: the kernel has just cleared its pages, so
// their lines are in the cache already.)
constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

// 8.8 samples into 8-bit ones, rounded half up and clamped: d[i] = (min(s[i], 65152) + 128) >> 8.
// The AVX2 variant streams its stores and has them complete and ordered when it returns; the
// plain one (PLSDK_PLAIN_PATHS, processors without AVX2) is the plain loop with plain stores.
void StreamNarrowRow(const uint16_t* __restrict s, uint8_t* __restrict d, int64_t n);

}  // namespace IBPixel

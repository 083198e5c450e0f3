// Rows of large images written with stores that bypass the caches.
#include "Image/IBStreamRows.h"

#include <algorithm>

#include "IBVectorPaths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace IBPixel {
namespace {

inline void NarrowPlain(const uint16_t* __restrict s, uint8_t* __restrict d, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const uint16_t m = s[i] < 65152 ? s[i] : uint16_t{65152};
        d[i] = static_cast<uint8_t>(static_cast<uint16_t>(m + 128) >> 8);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void NarrowAvx2(const uint16_t* __restrict s, uint8_t* __restrict d,
                                                int64_t n) {
    // Streaming stores need 32-byte aligned addresses: the samples before the first boundary
    // take the plain loop, and so do the last ones.
    const auto misalign = static_cast<int64_t>(reinterpret_cast<uintptr_t>(d) & 31);
    const int64_t head = misalign == 0 ? 0 : std::min<int64_t>(32 - misalign, n);
    NarrowPlain(s, d, head);
    const __m256i top = _mm256_set1_epi16(static_cast<short>(65152));
    const __m256i half = _mm256_set1_epi16(128);
    int64_t i = head;
    for (; i + 32 <= n; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 16));
        a = _mm256_srli_epi16(_mm256_add_epi16(_mm256_min_epu16(a, top), half), 8);
        b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_min_epu16(b, top), half), 8);
        // The pack interleaves the two 128-bit lanes; the permute puts them back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), packed);
    }
    NarrowPlain(s + i, d + i, n - i);
    _mm_sfence();
}
#endif

}  // namespace

void StreamNarrowRow(const uint16_t* __restrict s, uint8_t* __restrict d, int64_t n) {
#if defined(__x86_64__) || defined(__i386__)
    if (IB_UseVectorPaths()) {
        NarrowAvx2(s, d, n);
        return;
    }
#endif
    NarrowPlain(s, d, n);
}

}  // namespace IBPixel

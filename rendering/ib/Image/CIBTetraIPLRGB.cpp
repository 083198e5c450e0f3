// Tetrahedral interpolation through 3D tables for the image classes.
#include "Image/CIBTetraIPLRGB.h"

#include "IBVectorPaths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IB_TETRA_X86 1
#endif

namespace IBTetraDetail {

#ifdef IB_TETRA_X86
namespace {

// 32 bits at each of eight places of a table of 16-bit values.
__attribute__((target("avx2"))) inline __m256i Pairs(const unsigned short* base, __m256i at) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 2);
}

// The node below and the weight of the node above of eight table positions, as the table's
// index and weight tables hold them, worked out rather than gathered: the cells are 4096
// positions wide (the weight is the position in the cell over 4), bar the last one of 3840 from
// 61440 on (the weight is 1024 (k - 61440) / 3840 = 4 (k - 61440) / 15, the division by 15 a
// product with 34953 shifted by 19, exact for every position of that cell).
__attribute__((target("avx2"))) inline void NodeAndWeight(__m256i k, __m256i& node,
                                                          __m256i& weight) {
    constexpr int kCell = 4096;
    constexpr int kLastCell = (CIB3DRGB::kGrid - 2) * kCell;
    static_assert(CIB3DRGB::kLastPosition - kLastCell == 3840 && CIB3DRGB::kWeightOne == 1024);
    const __m256i inLast = _mm256_cmpgt_epi32(k, _mm256_set1_epi32(kLastCell - 1));
    const __m256i lastWeight = _mm256_srli_epi32(
        _mm256_mullo_epi32(_mm256_slli_epi32(_mm256_sub_epi32(k, _mm256_set1_epi32(kLastCell)), 2),
                           _mm256_set1_epi32(34953)),
        19);
    node = _mm256_blendv_epi8(_mm256_srli_epi32(k, 12), _mm256_set1_epi32(CIB3DRGB::kGrid - 2),
                              inLast);
    weight =
        _mm256_blendv_epi8(_mm256_srli_epi32(_mm256_and_si256(k, _mm256_set1_epi32(kCell - 1)), 2),
                           lastWeight, inLast);
}

__attribute__((target("avx2"))) int Raw88Avx2(const uint16_t* s, uint16_t* d, int width,
                                              const RowTables& t) {
    constexpr int G = CIB3DRGB::kGrid;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(CIB3DRGB::kLastPosition);
    const __m256i one = _mm256_set1_epi32(CIB3DRGB::kWeightOne);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.first));
    const __m256i seconds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.second));
    const __m256i oRGB = _mm256_set1_epi32(t.oRGB);
    // Sample k of the eight pixels lies 3 * k samples on.
    const __m256i step = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    alignas(32) int32_t out[3][8];
    int x = 0;
    for (; x + 8 < width; x += 8) {
        const uint16_t* p = s + 3 * x;
        // The pairs at R, G and B: the low half is the sample (B's pair reaches the next
        // pixel's R, which follows in the row).
        const __m256i r = _mm256_and_si256(Pairs(p, step), low16);
        const __m256i g = _mm256_and_si256(Pairs(p + 1, step), low16);
        const __m256i b = _mm256_and_si256(Pairs(p + 2, step), low16);
        const __m256i kR = _mm256_min_epi32(_mm256_max_epi32(r, zero), last);
        const __m256i kG = _mm256_min_epi32(_mm256_max_epi32(g, zero), last);
        const __m256i kB = _mm256_min_epi32(_mm256_max_epi32(b, zero), last);
        __m256i wR, wG, wB, iR, iG, iB;
        NodeAndWeight(kR, iR, wR);
        NodeAndWeight(kG, iG, wG);
        NodeAndWeight(kB, iB, wB);
        const __m256i n0 = _mm256_mullo_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(
                                 _mm256_add_epi32(_mm256_mullo_epi32(iR, _mm256_set1_epi32(G)), iG),
                                 _mm256_set1_epi32(G)),
                             iB),
            _mm256_set1_epi32(3));
        // The order code (wR >= wG, wG >= wB, wR >= wB) as three bits.
        const __m256i rg = _mm256_andnot_si256(_mm256_cmpgt_epi32(wG, wR), _mm256_set1_epi32(4));
        const __m256i gb = _mm256_andnot_si256(_mm256_cmpgt_epi32(wB, wG), _mm256_set1_epi32(2));
        const __m256i rb = _mm256_andnot_si256(_mm256_cmpgt_epi32(wB, wR), _mm256_set1_epi32(1));
        const __m256i code = _mm256_or_si256(_mm256_or_si256(rg, gb), rb);
        const __m256i n1 = _mm256_add_epi32(n0, _mm256_permutevar8x32_epi32(firsts, code));
        const __m256i n2 = _mm256_add_epi32(n0, _mm256_permutevar8x32_epi32(seconds, code));
        const __m256i n3 = _mm256_add_epi32(n0, oRGB);
        const __m256i wMax = _mm256_max_epi32(_mm256_max_epi32(wR, wG), wB);
        const __m256i wMin = _mm256_min_epi32(_mm256_min_epi32(wR, wG), wB);
        const __m256i wMid = _mm256_sub_epi32(
            _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(wR, wG), wB), wMax), wMin);
        const __m256i a0 = _mm256_sub_epi32(one, wMax);
        const __m256i a1 = _mm256_sub_epi32(wMax, wMid);
        const __m256i a2 = _mm256_sub_epi32(wMid, wMin);
        const __m256i at[4] = {n0, n1, n2, n3};
        const __m256i by[4] = {a0, a1, a2, wMin};
        __m256i sum[3] = {zero, zero, zero};
        for (int k = 0; k < 4; ++k) {
            // Channels 0 and 1 from the pair at the node, channel 2 from the pair after it, so
            // that no read passes the node's own three values.
            const __m256i first2 = Pairs(t.nodes, at[k]);
            const __m256i next2 = Pairs(t.nodes, _mm256_add_epi32(at[k], _mm256_set1_epi32(1)));
            const __m256i c[3] = {_mm256_and_si256(first2, low16), _mm256_srli_epi32(first2, 16),
                                  _mm256_srli_epi32(next2, 16)};
            for (int ch = 0; ch < 3; ++ch) {
                sum[ch] = _mm256_add_epi32(sum[ch], _mm256_mullo_epi32(c[ch], by[k]));
            }
        }
        for (int ch = 0; ch < 3; ++ch) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(out[ch]), _mm256_srai_epi32(sum[ch], 10));
        }
        uint16_t* q = d + 3 * x;
        for (int k = 0; k < 8; ++k) {
            q[3 * k] = static_cast<uint16_t>(out[0][k]);
            q[3 * k + 1] = static_cast<uint16_t>(out[1][k]);
            q[3 * k + 2] = static_cast<uint16_t>(out[2][k]);
        }
    }
    return x;
}

}  // namespace
#endif

int RowRaw88Wide(const uint16_t* s, uint16_t* d, int width, const RowTables& t) {
#ifdef IB_TETRA_X86
    if (IB_UseVectorPaths()) return Raw88Avx2(s, d, width, t);
#endif
    (void)s;
    (void)d;
    (void)width;
    (void)t;
    return 0;
}

}  // namespace IBTetraDetail

// The pairs the image classes apply tables with. The two 8.8 classes share one layout, so
// both apply through the instances of that layout.
template void CIB_TetraIPLRGB<CIBImageRAW8_8_t, CIBImageRAW8_8_t, CIB3DRGB>(CIBImageRAW8_8_t*,
                                                                            CIBImageRAW8_8_t*,
                                                                            CIB3DRGB*, CIBRect*);
template void CIB_TetraIPLRGB<CIBImageRAW8_8_t, CIBImageRAW8_8_t, CIB3DexsRGB>(CIBImageRAW8_8_t*,
                                                                               CIBImageRAW8_8_t*,
                                                                               CIB3DexsRGB*,
                                                                               CIBRect*);
template void CIB_TetraIPLRGB<CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DexsRGB>(CIBImageEXSRGB48*,
                                                                               CIBImageEXSRGB48*,
                                                                               CIB3DexsRGB*,
                                                                               CIBRect*);
template void CIB_TetraIPLRGB<CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DRGB>(CIBImageEXSRGB48*,
                                                                            CIBImageEXSRGB48*,
                                                                            CIB3DRGB*, CIBRect*);
template void CIB_TetraIPLRGB<CIBImageYCC24, CIBImageYCC24, CIB3DRGB>(CIBImageYCC24*,
                                                                      CIBImageYCC24*, CIB3DRGB*,
                                                                      CIBRect*);

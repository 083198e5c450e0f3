// Tetrahedral interpolation through 3D tables: sample indexing and rounding per layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "Image/CIB3DLUT.h"
#include "Image/CIBException.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// How a sample of a pixel layout indexes a table and how the interpolation sum (1024 times a
// node value) becomes an output sample, for each pair of layout and table in use.
template <typename Image, typename Table>
struct IBTetraSampleMap;

// 8.8 samples through the 8.8 table: the sample is its own position.
template <typename Image>
requires(std::is_same_v<typename Image::sample_type, uint16_t>&& Image::kFracBits ==
         8) struct IBTetraSampleMap<Image, CIB3DRGB> {
    static int32_t Position(int32_t v) { return v; }
    static uint16_t Output(int32_t s) { return static_cast<uint16_t>(s >> 10); }
};

// 8.8 samples through the extended table (10.6 from -128.0).
template <typename Image>
requires(std::is_same_v<typename Image::sample_type, uint16_t>&& Image::kFracBits ==
         8) struct IBTetraSampleMap<Image, CIB3DexsRGB> {
    static int32_t Position(int32_t v) { return (v >> 2) - CIB3DexsRGB::kMinFixed; }
    static uint16_t Output(int32_t s) { return static_cast<uint16_t>((s >> 10) * 4); }
};

// Signed 10.6 samples through the extended table.
template <>
struct IBTetraSampleMap<CIBImageEXSRGB48, CIB3DexsRGB> {
    static int32_t Position(int32_t v) { return v - CIB3DexsRGB::kMinFixed; }
    static int16_t Output(int32_t s) { return static_cast<int16_t>(s >> 10); }
};

// Signed 10.6 samples through the 8.8 table.
template <>
struct IBTetraSampleMap<CIBImageEXSRGB48, CIB3DRGB> {
    static int32_t Position(int32_t v) { return v * 4; }
    static int16_t Output(int32_t s) { return static_cast<int16_t>(s >> 12); }
};

// Bytes (Y, Cb + 128, Cr + 128 in the places of R, G, B) through the 8.8 table.
template <>
struct IBTetraSampleMap<CIBImageYCC24, CIB3DRGB> {
    static int32_t Position(int32_t v) { return v * 256; }
    static uint8_t Output(int32_t s) { return static_cast<uint8_t>(s >> 18); }
};

// Applies the table to the pixels of `src` (or of the rectangle: columns x1 .. x2 - 1 of rows
// y1 .. y2 - 1) by tetrahedral interpolation and writes them into `dst` from its origin; the
// two may be one image. The destination is not created: it must already hold at least the
// processed area. An empty area (y1 >= y2 or x1 >= x2) writes nothing. A rectangle that is
// not inside the source, a destination that is too small or a table that is not filled is
// code 3. Samples outside the table's input range take the nearest end of it.
// Maximum and minimum by the sign of the difference; the compiler would otherwise turn some of
// them into branches that the weights of real pictures mispredict half of the time.
namespace IBTetraDetail {
inline int32_t Max(int32_t a, int32_t b) {
    const int32_t d = a - b;
    return a - (d & (d >> 31));
}
inline int32_t Min(int32_t a, int32_t b) {
    const int32_t d = a - b;
    return b + (d & (d >> 31));
}

// What the loop below needs of a table, for a row kernel of its own.
struct RowTables {
    const unsigned short* nodes;
    const int32_t* first;   // [8], by the order code of the weights
    const int32_t* second;  // [8]
    int32_t oRGB;
};

// 8.8 samples through the 8.8 table, eight pixels at a time on processors with AVX2: the same
// integer sums as the loop below. Takes whole eights of pixels while at least one more pixel
// follows them in the row (its samples are read, never used); answers the pixels done, 0 where
// the processor has no AVX2.
int RowRaw88Wide(const uint16_t* s, uint16_t* d, int width, const RowTables& t);
}  // namespace IBTetraDetail

template <typename Src, typename Dst, typename Table>
void CIB_TetraIPLRGB(Src* src, Dst* dst, Table* table, CIBRect* rect) {
    using Map = IBTetraSampleMap<Src, Table>;
    using T = typename Table::node_type;
    using DstSample = typename Dst::sample_type;
    static_assert(Src::kChannels == 3 && Dst::kChannels == 3);
    static_assert(Src::kPosR == 0 && Src::kPosB == 2 && Dst::kPosR == 0 && Dst::kPosB == 2);
    static_assert(std::is_same_v<decltype(Map::Output(0)), DstSample>);

    int left = 0, top = 0, right = src->GetWidth(), bottom = src->GetHeight();
    if (rect != nullptr) {
        left = rect->x1;
        top = rect->y1;
        right = rect->x2;
        bottom = rect->y2;
    }
    if (top >= bottom || left >= right) {
        return;
    }
    if (left < 0 || top < 0 || right > src->GetWidth() || bottom > src->GetHeight() ||
        src->GetImagePtr() == nullptr || dst->GetImagePtr() == nullptr ||
        dst->GetWidth() < right - left || dst->GetHeight() < bottom - top) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (!table->IsAllocated() || !table->IsFilled()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }

    constexpr int G = Table::kGrid;
    constexpr int32_t kLast = Table::kLastPosition;
    const T* const nodes = table->GetTable();
    const int32_t* const index = table->GetIndexTable();
    const int32_t* const weight = table->GetWeightTable();
    const int32_t* const offsets = table->GetOffsets();
    const int32_t oB = offsets[Table::kB], oRB = offsets[Table::kRB], oR = offsets[Table::kR];
    const int32_t oGB = offsets[Table::kGB], oG = offsets[Table::kG], oRG = offsets[Table::kRG];
    const int32_t oRGB = offsets[Table::kRGB];
    // Indexed by (wR >= wG, wG >= wB, wR >= wB) as three bits; codes 0b110 and 0b001 cannot
    // occur.
    const int32_t first[8] = {oB, oB, oG, oG, oB, oR, oR, oR};
    const int32_t second[8] = {oGB, oGB, oGB, oRG, oRB, oRB, oRG, oRG};
    const int width = right - left;

    constexpr bool kRaw88 = std::is_same_v<Table, CIB3DRGB> &&
                            std::is_same_v<typename Src::sample_type, uint16_t> &&
                            std::is_same_v<DstSample, uint16_t> && Src::kFracBits == 8;
    for (int y = top; y < bottom; ++y) {
        auto* s = src->RowPtr(y) + static_cast<int64_t>(left) * 3;
        DstSample* d = dst->RowPtr(y - top);
        src->SetCursor(s);
        int x = 0;
        if constexpr (kRaw88) {
            const IBTetraDetail::RowTables tables{nodes, first, second, oRGB};
            x = IBTetraDetail::RowRaw88Wide(s, d, width, tables);
            s += 3 * static_cast<int64_t>(x);
            d += 3 * static_cast<int64_t>(x);
        }
        for (; x < width; ++x, s += 3, d += 3) {
            const int32_t kR = std::clamp<int32_t>(Map::Position(s[0]), 0, kLast);
            const int32_t kG = std::clamp<int32_t>(Map::Position(s[1]), 0, kLast);
            const int32_t kB = std::clamp<int32_t>(Map::Position(s[2]), 0, kLast);
            const int32_t wR = weight[kR], wG = weight[kG], wB = weight[kB];
            const T* n0 = nodes + ((index[kR] * G + index[kG]) * G + index[kB]) * 3;

            // The tetrahedron from the order of the weights, without a branch: which axis
            // leads (first neighbour) and which two lead (second neighbour). Where weights tie,
            // the neighbour that differs between the tied orders is multiplied by zero, so
            // any of them gives the same sum.
            // (a >= b is the sign of b - a - 1; written so, the compiler keeps it branch-free.)
            const uint32_t code = (static_cast<uint32_t>(wG - wR - 1) >> 31) << 2 |
                                  (static_cast<uint32_t>(wB - wG - 1) >> 31) << 1 |
                                  (static_cast<uint32_t>(wB - wR - 1) >> 31);
            const int32_t o1 = first[code];
            const int32_t o2 = second[code];
            const int32_t wMax = IBTetraDetail::Max(IBTetraDetail::Max(wR, wG), wB);
            const int32_t wMin = IBTetraDetail::Min(IBTetraDetail::Min(wR, wG), wB);
            const int32_t wMid = wR + wG + wB - wMax - wMin;
            const T* n1 = n0 + o1;
            const T* n2 = n0 + o2;
            const T* n3 = n0 + oRGB;
            const int32_t a0 = Table::kWeightOne - wMax;
            const int32_t a1 = wMax - wMid;
            const int32_t a2 = wMid - wMin;
            for (int c = 0; c < 3; ++c) {
                const int32_t sum = n0[c] * a0 + n1[c] * a1 + n2[c] * a2 + n3[c] * wMin;
                d[c] = Map::Output(sum);
            }
        }
        dst->SetCursor(d);
    }
}

#define IB_TETRA_INSTANCE(S, D, T) \
    extern template void CIB_TetraIPLRGB<S, D, T>(S*, D*, T*, CIBRect*);
IB_TETRA_INSTANCE(CIBImageRAW8_8_t, CIBImageRAW8_8_t, CIB3DRGB)
IB_TETRA_INSTANCE(CIBImageRAW8_8_t, CIBImageRAW8_8_t, CIB3DexsRGB)
IB_TETRA_INSTANCE(CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DexsRGB)
IB_TETRA_INSTANCE(CIBImageEXSRGB48, CIBImageEXSRGB48, CIB3DRGB)
IB_TETRA_INSTANCE(CIBImageYCC24, CIBImageYCC24, CIB3DRGB)
#undef IB_TETRA_INSTANCE

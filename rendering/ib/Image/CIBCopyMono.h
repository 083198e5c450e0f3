// Luminance and full-range YCbCr in integer arithmetic on constant tables.
#pragma once

#include <array>
#include <cstdint>

#include "Image/CIBImageClasses.h"

// Luminance and full-range YCbCr in integer arithmetic on constant tables: each entry is an
// exact product of a coefficient scaled by 2^20 and the channel value (the reverse tables of
// the channel value minus 128).
namespace IBYcc {
constexpr std::array<int32_t, 256> MakeTable(int32_t k, int32_t offset) {
    std::array<int32_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = k * (i - offset);
    return t;
}
}  // namespace IBYcc

inline constexpr std::array<int32_t, 256> g_TrY_R = IBYcc::MakeTable(313524, 0);
inline constexpr std::array<int32_t, 256> g_TrY_G = IBYcc::MakeTable(615514, 0);
inline constexpr std::array<int32_t, 256> g_TrY_B = IBYcc::MakeTable(119538, 0);
inline constexpr std::array<int32_t, 256> g_TrCb_R = IBYcc::MakeTable(-176895, 0);
inline constexpr std::array<int32_t, 256> g_TrCb_G = IBYcc::MakeTable(-347393, 0);
inline constexpr std::array<int32_t, 256> g_TrCr_G = IBYcc::MakeTable(-439039, 0);
inline constexpr std::array<int32_t, 256> g_TrCr_B = IBYcc::MakeTable(-85249, 0);
inline constexpr std::array<int32_t, 256> g_TrR_Cr = IBYcc::MakeTable(1470104, 128);
inline constexpr std::array<int32_t, 256> g_TrG_Cb = IBYcc::MakeTable(-360857, 128);
inline constexpr std::array<int32_t, 256> g_TrG_Cr = IBYcc::MakeTable(-748830, 128);
inline constexpr std::array<int32_t, 256> g_TrB_Cb = IBYcc::MakeTable(1858077, 128);

static_assert(313524 + 615514 + 119538 == 1 << 20, "white must give Y = 255");
static_assert(-176895 - 347393 == -(1 << 19) && -439039 - 85249 == -(1 << 19),
              "grey must give Cb = Cr = 128");

namespace IBYcc {

// Channel value 0-255 of a sample: the byte, or the integer part of an 8.8 sample.
template <class Src>
inline int Channel(typename Src::sample_type v) {
    return static_cast<int>(v) >> Src::kFracBits;
}

template <class Src>
inline int32_t Luma(const typename Src::sample_type* s) {
    return (g_TrY_R[Channel<Src>(s[Src::kPosR])] + g_TrY_G[Channel<Src>(s[Src::kPosG])] +
            g_TrY_B[Channel<Src>(s[Src::kPosB])]) >>
           20;
}

inline uint8_t ClampByte(int32_t v) {
    v = v >= 255 ? 255 : v;
    return static_cast<uint8_t>(v <= 0 ? 0 : v);
}

}  // namespace IBYcc

// Colour image to 8-bit luminance, same size.
template <class Src, class Dst>
void CIB_CopyToMono(Src* src, Dst* dst) {
    const int width = src->GetWidth();
    const int height = src->GetHeight();
    dst->Create(width, height);
    for (int y = 0; y < height; ++y) {
        const auto* __restrict s = src->RowPtr(y);
        uint8_t* __restrict d = dst->RowPtr(y);
        src->SetCursor(const_cast<typename Src::sample_type*>(s));
        dst->SetCursor(d);
        for (int x = 0; x < width; ++x) {
            d[x] = static_cast<uint8_t>(
                IBYcc::Luma<Src>(s + static_cast<int64_t>(x) * Src::kChannels));
        }
    }
}

// Colour image to Y, Cb + 128, Cr + 128 bytes, same size. Chroma floors (arithmetic shift).
template <class Src, class Dst>
void CIB_CopyRGBToYCC(Src* src, Dst* dst) {
    const int width = src->GetWidth();
    const int height = src->GetHeight();
    dst->Create(width, height);
    for (int y = 0; y < height; ++y) {
        const auto* __restrict s = src->RowPtr(y);
        uint8_t* __restrict d = dst->RowPtr(y);
        src->SetCursor(const_cast<typename Src::sample_type*>(s));
        dst->SetCursor(d);
        for (int x = 0; x < width; ++x) {
            const auto* p = s + static_cast<int64_t>(x) * Src::kChannels;
            const int r = IBYcc::Channel<Src>(p[Src::kPosR]);
            const int g = IBYcc::Channel<Src>(p[Src::kPosG]);
            const int b = IBYcc::Channel<Src>(p[Src::kPosB]);
            const int32_t yy = (g_TrY_R[r] + g_TrY_G[g] + g_TrY_B[b]) >> 20;
            const int32_t cb = ((b << 19) + g_TrCb_R[r] + g_TrCb_G[g]) >> 20;
            const int32_t cr = ((r << 19) + g_TrCr_G[g] + g_TrCr_B[b]) >> 20;
            uint8_t* q = d + static_cast<int64_t>(x) * 3;
            q[0] = static_cast<uint8_t>(yy);
            q[1] = static_cast<uint8_t>(cb + 128);
            q[2] = static_cast<uint8_t>(cr + 128);
        }
    }
}

// Y, Cb, Cr bytes back to R, G, B bytes, same size, clamped to 0-255.
template <class Src, class Dst>
void CIB_CopyYCCToRGB(Src* src, Dst* dst) {
    const int width = src->GetWidth();
    const int height = src->GetHeight();
    dst->Create(width, height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* __restrict s = src->RowPtr(y);
        uint8_t* __restrict d = dst->RowPtr(y);
        src->SetCursor(const_cast<uint8_t*>(s));
        dst->SetCursor(d);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = s + static_cast<int64_t>(x) * 3;
            const int32_t yy = static_cast<int32_t>(p[0]) << 20;
            const int cb = p[1];
            const int cr = p[2];
            uint8_t* q = d + static_cast<int64_t>(x) * 3;
            q[Dst::kPosR] = IBYcc::ClampByte((yy + g_TrR_Cr[cr]) >> 20);
            q[Dst::kPosG] = IBYcc::ClampByte((yy + g_TrG_Cb[cb] + g_TrG_Cr[cr]) >> 20);
            q[Dst::kPosB] = IBYcc::ClampByte((yy + g_TrB_Cb[cb]) >> 20);
        }
    }
}

// Per-pixel building blocks shared by the layout conversion and the resize families.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "Image/CIBColorConvert.h"

// Per-pixel building blocks shared by the layout conversion and the resize families: the
// sample-scale step of equal colour spaces and the sRGB / Adobe RGB conversion of differing
// ones, both over the layout traits of the source and destination classes.
namespace IBPixel {

// How a down-shift treats the dropped fraction: the layout conversion rounds (adds half a step
// first, so halves go up), the resize families truncate.
enum class Rounding { HalfUp, Truncate };

// Sample scale change between fraction bits Fs and Fd; up-shifts are exact.
template <int Fs, int Fd, Rounding R>
inline int32_t Rescale(int32_t v) {
    if constexpr (Fs == Fd) {
        return v;
    } else if constexpr (Fd > Fs) {
        return v * (1 << (Fd - Fs));
    } else if constexpr (R == Rounding::HalfUp) {
        return (v + (1 << (Fs - Fd - 1))) >> (Fs - Fd);
    } else {
        return v >> (Fs - Fd);  // arithmetic for the signed layout
    }
}

// One sample rescaled and clamped to the destination's full scale, in the narrowest arithmetic
// that gives the same result as the 32-bit shift and clamp: an unsigned 8.0 source shifted up
// never passes full scale, an unsigned 8.8 sample at or above 65152 already rounds to 255, and
// a truncated 8.8 sample never passes 255, so those paths stay in 16-bit lanes and vectorise
// twice as wide.
template <class Src, class Dst, Rounding R>
inline typename Dst::sample_type ScaleSample(typename Src::sample_type v) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    constexpr int Fs = Src::kFracBits;
    constexpr int Fd = Dst::kFracBits;
    constexpr int32_t full = Dst::kFullScale;
    constexpr int up = Fd >= Fs ? Fd - Fs : 0;
    constexpr bool exactUp = std::is_unsigned_v<ST> && Fd >= Fs &&
                             (int64_t{std::numeric_limits<ST>::max()} << up) <= full;
    constexpr bool u16To8 = std::is_same_v<ST, uint16_t> && Fs == 8 && Fd == 0;
    if constexpr (exactUp) {
        return static_cast<DT>(static_cast<uint32_t>(v) << up);
    } else if constexpr (u16To8 && R == Rounding::HalfUp) {
        const uint16_t m = v < 65152 ? v : uint16_t{65152};
        return static_cast<DT>(static_cast<uint16_t>(m + 128) >> 8);
    } else if constexpr (u16To8) {
        return static_cast<DT>(v >> 8);
    } else {
        return static_cast<DT>(IBColor::Clamp<full>(Rescale<Fs, Fd, R>(v)));
    }
}

struct NoTable {
    explicit NoTable(IBColor::Direction) {}
};

// Converts one source pixel between sRGB and Adobe RGB into destination samples, quantised and
// clamped. An 8-bit source decodes through a 256-entry table made once per converter (the
// same doubles as decoding per pixel); wider sources decode per pixel.
template <IBColor::Direction Dir, class Src, class Dst>
class PixelConverter {
public:
    using ST = typename Src::sample_type;
    static_assert(Dir == IBColor::Direction::SRGBToAdobe || Dir == IBColor::Direction::AdobeToSRGB);

    PixelConverter() : m_table(Dir) {}

    void Convert(const ST* s, int32_t& r, int32_t& g, int32_t& b) const {
        double x = Decode(s[Src::kPosR]);
        double y = Decode(s[Src::kPosG]);
        double z = Decode(s[Src::kPosB]);
        if constexpr (Dir == IBColor::Direction::SRGBToAdobe) {
            IBColor::LinearSRGBToAdobe(x, y, z);
        } else {
            IBColor::LinearAdobeToSRGB(x, y, z);
        }
        constexpr int Fd = Dst::kFracBits;
        r = IBColor::QuantiseClamp<Fd>(x);
        g = IBColor::QuantiseClamp<Fd>(y);
        b = IBColor::QuantiseClamp<Fd>(z);
    }

private:
    static constexpr bool kTable = sizeof(ST) == 1;

    double Decode(ST v) const {
        if constexpr (kTable) {
            return m_table.v[v];
        } else {
            const double x = IBColor::Normalise<Src::kFracBits>(v);
            return Dir == IBColor::Direction::SRGBToAdobe ? IBColor::DecodeSRGB(x)
                                                          : IBColor::DecodeAdobe(x);
        }
    }

    std::conditional_t<kTable, IBColor::DecodeTable8, NoTable> m_table;
};

// Walks the W x H pixels of two images row by row, top picture row first, each image with its
// own stride and row direction; `op` converts one pixel. The cursors follow the rows.
template <class Src, class Dst, class PixelOp>
inline void ForEachPixel(Src* src, Dst* dst, int width, int height, PixelOp op) {
    using ST = typename Src::sample_type;
    using DT = typename Dst::sample_type;
    for (int y = 0; y < height; ++y) {
        const ST* __restrict s = src->RowPtr(y);
        DT* __restrict d = dst->RowPtr(y);
        src->SetCursor(const_cast<ST*>(s));
        dst->SetCursor(d);
        for (int x = 0; x < width; ++x) {
            op(s + static_cast<int64_t>(x) * Src::kChannels,
               d + static_cast<int64_t>(x) * Dst::kChannels);
        }
    }
}

}  // namespace IBPixel

// One pixel of an engine image as (R, G, B), whatever the layout's channel order.
#pragma once

#include <array>

// One pixel of an engine image as (R, G, B), whatever the layout's channel order.
using Px = std::array<int, 3>;

template <class Img>
void SetPixel(Img& img, int x, int y, Px rgb) {
    auto* p = img.RowPtr(y) + x * Img::kChannels;
    p[Img::kPosR] = static_cast<typename Img::sample_type>(rgb[0]);
    p[Img::kPosG] = static_cast<typename Img::sample_type>(rgb[1]);
    p[Img::kPosB] = static_cast<typename Img::sample_type>(rgb[2]);
}

template <class Img>
Px GetPixel(const Img& img, int x, int y) {
    const auto* p = img.RowPtr(y) + x * Img::kChannels;
    return {p[Img::kPosR], p[Img::kPosG], p[Img::kPosB]};
}

// Synthetic flash-lit eyes for the red-eye tests.
#pragma once

#include <cmath>
#include <cstdint>

// Synthetic flash-lit eyes for the red-eye tests, painted into any 8-bit R,G,B engine image
// (or anything with RowPtr, GetWidth and GetHeight and R,G,B samples).
namespace ibredeye_test {

// A small deterministic texture value in -a..a.
inline int Texture(int x, int y, int a) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % static_cast<uint32_t>(2 * a + 1)) - a;
}

inline uint8_t Byte(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5));
}

template <class Img>
void Put(Img& img, int x, int y, double r, double g, double b) {
    uint8_t* p = img.RowPtr(y) + 3 * x;
    p[0] = Byte(r);
    p[1] = Byte(g);
    p[2] = Byte(b);
}

// A flash-lit red pupil of radius r: saturated red at the centre falling off to a darker rim,
// with a small white catch-light up and left of the centre.
template <class Img>
void PaintRedPupil(Img& img, double cx, double cy, double r) {
    const double cr = std::max(1.0, r / 4.0);
    const double lx = cx - r / 3.0, ly = cy - r / 3.0;
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y) {
        for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
            if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) continue;
            const double d = std::hypot(x - cx, y - cy);
            if (d > r) continue;
            if (std::hypot(x - lx, y - ly) <= cr) {
                Put(img, x, y, 252, 252, 252);
                continue;
            }
            const double t = d / r;
            const double red = 225.0 - 105.0 * t * t;
            Put(img, x, y, red, red * 0.14, red * 0.16);
        }
    }
}

// Textured skin over the whole image.
template <class Img>
void PaintSkin(Img& img) {
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            const int t = Texture(x, y, 6);
            Put(img, x, y, 215 + t, 165 + t, 135 + t);
        }
    }
}

// An eye on the image: a textured blue-grey iris of radius 2.3 r around a red pupil of radius r.
template <class Img>
void PaintEye(Img& img, double cx, double cy, double r) {
    const double ri = 2.3 * r;
    for (int y = static_cast<int>(cy - ri) - 1; y <= static_cast<int>(cy + ri) + 1; ++y) {
        for (int x = static_cast<int>(cx - ri) - 1; x <= static_cast<int>(cx + ri) + 1; ++x) {
            if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) continue;
            if (std::hypot(x - cx, y - cy) > ri) continue;
            const int t = Texture(x, y, 15);
            Put(img, x, y, 70 + t, 85 + t, 100 + t);
        }
    }
    PaintRedPupil(img, cx, cy, r);
}

}  // namespace ibredeye_test

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "IBTestPhoto.h"
#include "Image/CIBImageClasses.h"

// Measures of an 8.8 engine image for checks on real photos: luma statistics, per-channel
// means, the mean absolute Laplacian and the tint angle of toned pixels. Independent of the
// engine's own arithmetic: plain loops over the samples.
namespace ib_photo_check {

// Loads tests/data/photos/<name> into an sRGB 8.8 image (v x 256); false when unreadable.
inline bool Load(const std::string& name, CIBImageRAW8_8& image) {
    IBTestPhoto photo;
    if (!photo.Load(name)) {
        return false;
    }
    image.SetColorSpace(CIBImageBase::CS_SRGB);
    image.Create(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
        uint16_t* row = image.RowPtr(y);
        const uint8_t* in = photo.rgb.data() + static_cast<size_t>(y) * photo.width * 3;
        for (int i = 0; i < photo.width * 3; ++i) row[i] = static_cast<uint16_t>(in[i] << 8);
    }
    return true;
}

inline void Copy(const CIBImageRAW8_8& from, CIBImageRAW8_8& to) {
    to.SetColorSpace(from.GetColorSpace());
    to.Create(from.GetWidth(), from.GetHeight());
    for (int y = 0; y < from.GetHeight(); ++y) {
        const uint16_t* s = from.RowPtr(y);
        uint16_t* d = to.RowPtr(y);
        for (int i = 0; i < from.GetWidth() * 3; ++i) d[i] = s[i];
    }
}

// BT.601 luma of one pixel in 8-bit units.
inline double Luma(const uint16_t* p) {
    return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 256.0;
}

struct Stats {
    double mean = 0;
    double deviation = 0;
};

inline Stats LumaStats(const CIBImageRAW8_8& image) {
    double sum = 0, squares = 0;
    const double n = static_cast<double>(image.GetWidth()) * image.GetHeight();
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double l = Luma(row + 3 * x);
            sum += l;
            squares += l * l;
        }
    }
    Stats s;
    s.mean = sum / n;
    s.deviation = std::sqrt(std::max(0.0, squares / n - s.mean * s.mean));
    return s;
}

// Mean of one channel (0 R, 1 G, 2 B) in 8-bit units.
inline double ChannelMean(const CIBImageRAW8_8& image, int channel) {
    double sum = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x) sum += row[3 * x + channel];
    }
    return sum / 256.0 / (static_cast<double>(image.GetWidth()) * image.GetHeight());
}

// Mean |4 l - l(left) - l(right) - l(up) - l(down)| of the luma over the interior pixels.
inline double MeanAbsLaplacian(const CIBImageRAW8_8& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    double sum = 0;
    for (int y = 1; y + 1 < h; ++y) {
        const uint16_t* up = image.RowPtr(y - 1);
        const uint16_t* row = image.RowPtr(y);
        const uint16_t* down = image.RowPtr(y + 1);
        for (int x = 1; x + 1 < w; ++x) {
            const double l = 4 * Luma(row + 3 * x) - Luma(row + 3 * (x - 1)) -
                             Luma(row + 3 * (x + 1)) - Luma(up + 3 * x) - Luma(down + 3 * x);
            sum += std::fabs(l);
        }
    }
    return sum / (static_cast<double>(w - 2) * (h - 2));
}

inline bool AllGrey(const CIBImageRAW8_8& image) {
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (row[3 * x] != row[3 * x + 1] || row[3 * x + 1] != row[3 * x + 2]) return false;
        }
    }
    return true;
}

// The toning luminance (5 R + 9 G + 2 B) / 16 and tint angle atan2(R - Y, B - Y) in degrees of
// one pixel given in any unit.
struct Tone {
    double luminance;
    double angle;
};
inline Tone ToneOf(double r, double g, double b) {
    const double lum = (5 * r + 9 * g + 2 * b) / 16;
    double a = std::atan2(r - lum, b - lum) * 180.0 / 3.14159265358979323846;
    if (a < 0) a += 360;
    return {lum, a};
}

// Mean |Laplacian| of the luma over the interior pixels of rows first .. last - 1 (clipped to
// the interior).
inline double MeanAbsLaplacianRows(const CIBImageRAW8_8& image, int first, int last) {
    const int w = image.GetWidth();
    first = std::max(first, 1);
    last = std::min(last, image.GetHeight() - 1);
    double sum = 0;
    for (int y = first; y < last; ++y) {
        const uint16_t* up = image.RowPtr(y - 1);
        const uint16_t* row = image.RowPtr(y);
        const uint16_t* down = image.RowPtr(y + 1);
        for (int x = 1; x + 1 < w; ++x) {
            sum += std::fabs(4 * Luma(row + 3 * x) - Luma(row + 3 * (x - 1)) -
                             Luma(row + 3 * (x + 1)) - Luma(up + 3 * x) - Luma(down + 3 * x));
        }
    }
    return sum / (static_cast<double>(w - 2) * std::max(1, last - first));
}

// Mean luma (8-bit units) of the rectangle x0 .. x1 - 1, y0 .. y1 - 1.
inline double MeanLumaOf(const CIBImageRAW8_8& image, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) sum += Luma(image.RowPtr(y) + 3 * x);
    }
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// Mean HSV saturation (max - min) / max over all pixels; black pixels count as 0.
inline double MeanSaturation(const CIBImageRAW8_8& image) {
    double sum = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint16_t* p = row + 3 * x;
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi > 0) sum += static_cast<double>(hi - lo) / hi;
        }
    }
    return sum / (static_cast<double>(image.GetWidth()) * image.GetHeight());
}

}  // namespace ib_photo_check

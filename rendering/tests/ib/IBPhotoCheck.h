// Photo checks of the engine tests: plain statistics and before/after JPEG images.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "IBTestPhoto.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cstdio>

// Checks of the corrections on real photos: a test photo loaded into the engine's 8.8 working
// layout, before/after JPEGs written for a person to look at, and measures of an 8.8 image or of
// its regions: luma statistics, per-channel means, the mean absolute Laplacian and the tint
// angle of toned pixels. Independent of the engine's own arithmetic: plain loops over the
// samples.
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

// 8-bit R, G, B of a pixel of an 8-bit or 8.8 R,G,B image.
template <class Img>
void Rgb8(const Img& img, int x, int y, int rgb[3]) {
    const auto* p = img.RowPtr(y) + x * Img::kChannels;
    rgb[0] = p[Img::kPosR] >> Img::kFracBits;
    rgb[1] = p[Img::kPosG] >> Img::kFracBits;
    rgb[2] = p[Img::kPosB] >> Img::kFracBits;
}

// The path of artifacts/corrections/<name>-<stage>.jpg under the build folder; the folder is
// made on the way.
inline std::string ArtifactPath(const std::string& name, const std::string& stage) {
    const std::filesystem::path dir = std::filesystem::path(PLSDK_TEST_ARTIFACTS) / "corrections";
    std::filesystem::create_directories(dir);
    return (dir / (name + "-" + stage + ".jpg")).string();
}

// Writes the image as an 8-bit baseline JPEG (quality 92); false on failure.
template <class Img>
bool WriteJpeg(const std::string& path, const Img& img) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct jc{};
    jpeg_error_mgr error{};
    jc.err = jpeg_std_error(&error);
    jpeg_create_compress(&jc);
    jpeg_stdio_dest(&jc, file);
    jc.image_width = static_cast<JDIMENSION>(img.GetWidth());
    jc.image_height = static_cast<JDIMENSION>(img.GetHeight());
    jc.input_components = 3;
    jc.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jc);
    jpeg_set_quality(&jc, 92, TRUE);
    jpeg_start_compress(&jc, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(img.GetWidth()) * 3);
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            int rgb[3];
            Rgb8(img, x, y, rgb);
            for (int c = 0; c < 3; ++c)
                row[static_cast<size_t>(x) * 3 + c] = static_cast<unsigned char>(rgb[c]);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jc, rows, 1);
    }
    jpeg_finish_compress(&jc);
    jpeg_destroy_compress(&jc);
    return std::fclose(file) == 0;
}

struct RegionStats {
    double luma = 0.0;       // mean BT.601 luma, 0..255
    double redness = 0.0;    // mean (R - G) / R (0 where R is 0)
    double laplacian = 0.0;  // mean |4-neighbour Laplacian| of the luma, inner pixels
    double hue = 0.0;        // circular mean of the hue angle in degrees, 0..360
};

// Measures of the region (x2, y2 exclusive), clipped to the image.
template <class Img>
RegionStats Measure(const Img& img, CIBRect r) {
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, img.GetWidth());
    r.y2 = std::min(r.y2, img.GetHeight());
    auto luma = [&](int x, int y) {
        int rgb[3];
        Rgb8(img, x, y, rgb);
        return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    };
    RegionStats s;
    double sinSum = 0.0, cosSum = 0.0;
    long n = 0, inner = 0;
    for (int y = r.y1; y < r.y2; ++y) {
        for (int x = r.x1; x < r.x2; ++x) {
            int rgb[3];
            Rgb8(img, x, y, rgb);
            ++n;
            s.luma += luma(x, y);
            if (rgb[0] > 0) s.redness += static_cast<double>(rgb[0] - rgb[1]) / rgb[0];
            const double angle =
                std::atan2(std::sqrt(3.0) * (rgb[1] - rgb[2]), 2.0 * rgb[0] - rgb[1] - rgb[2]);
            sinSum += std::sin(angle);
            cosSum += std::cos(angle);
            if (x > 0 && y > 0 && x + 1 < img.GetWidth() && y + 1 < img.GetHeight()) {
                ++inner;
                s.laplacian += std::fabs(luma(x - 1, y) + luma(x + 1, y) + luma(x, y - 1) +
                                         luma(x, y + 1) - 4.0 * luma(x, y));
            }
        }
    }
    if (n > 0) {
        s.luma /= n;
        s.redness /= n;
        double deg = std::atan2(sinSum, cosSum) * 180.0 / M_PI;
        s.hue = deg < 0 ? deg + 360.0 : deg;
    }
    if (inner > 0) s.laplacian /= inner;
    return s;
}

// A set of pixels, by position.
using PixelSet = std::function<bool(int x, int y)>;

// BT.601 luma of a pixel on the 8-bit scale.
inline double Luma(const CIBImageRAW8_8& img, int x, int y) {
    const uint16_t* p = img.RowPtr(y) + 3 * x;
    return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 256.0;
}

inline double MeanLuma(const CIBImageRAW8_8& img, const PixelSet& in) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (!in(x, y)) continue;
            sum += Luma(img, x, y);
            ++n;
        }
    }
    return n == 0 ? 0 : sum / n;
}

// Mean over the set of the luma variance in each pixel's 3 x 3 neighbourhood (pixels whose
// neighbourhood lies in the image).
inline double MeanLocalVariance(const CIBImageRAW8_8& img, const PixelSet& in) {
    double total = 0;
    int n = 0;
    for (int y = 1; y + 1 < img.GetHeight(); ++y) {
        for (int x = 1; x + 1 < img.GetWidth(); ++x) {
            if (!in(x, y)) continue;
            double s = 0, s2 = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int k = -1; k <= 1; ++k) {
                    const double v = Luma(img, x + k, y + j);
                    s += v;
                    s2 += v * v;
                }
            }
            total += s2 / 9 - (s / 9) * (s / 9);
            ++n;
        }
    }
    return n == 0 ? 0 : total / n;
}

// Mean |4-neighbour Laplacian| of the luma over the set.
inline double MeanAbsLaplacian(const CIBImageRAW8_8& img, const PixelSet& in) {
    double total = 0;
    int n = 0;
    for (int y = 1; y + 1 < img.GetHeight(); ++y) {
        for (int x = 1; x + 1 < img.GetWidth(); ++x) {
            if (!in(x, y)) continue;
            total += std::fabs(4 * Luma(img, x, y) - Luma(img, x - 1, y) - Luma(img, x + 1, y) -
                               Luma(img, x, y - 1) - Luma(img, x, y + 1));
            ++n;
        }
    }
    return n == 0 ? 0 : total / n;
}

// Pixels outside the set whose samples differ between the two images.
inline int ChangedOutside(const CIBImageRAW8_8& a, const CIBImageRAW8_8& b, const PixelSet& in) {
    int changed = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            if (in(x, y)) continue;
            const uint16_t* p = a.RowPtr(y) + 3 * x;
            const uint16_t* q = b.RowPtr(y) + 3 * x;
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++changed;
        }
    }
    return changed;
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

// Mean of one channel (0 R, 1 G, 2 B) over the set, in 8-bit units; 0 for an empty set.
inline double ChannelMeanOf(const CIBImageRAW8_8& img, const PixelSet& in, int channel) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (!in(x, y)) continue;
            sum += img.RowPtr(y)[3 * x + channel] / 256.0;
            ++n;
        }
    }
    return n == 0 ? 0 : sum / n;
}

}  // namespace ib_photo_check

namespace ib_photo_check {

// The path of artifacts/<area>/<name>-<stage>.jpg under the build folder; the folder is made
// on the way.
inline std::string AreaArtifactPath(const std::string& area, const std::string& name,
                                    const std::string& stage) {
    const std::filesystem::path dir = std::filesystem::path(PLSDK_TEST_ARTIFACTS) / area;
    std::filesystem::create_directories(dir);
    return (dir / (name + "-" + stage + ".jpg")).string();
}

// Loads tests/data/photos/<name> into an 8-bit R,G,B image; false when unreadable.
inline bool Load8(const std::string& name, CIBImageRAW8_0& image) {
    IBTestPhoto photo;
    if (!photo.Load(name)) {
        return false;
    }
    image.Create(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
        uint8_t* row = image.RowPtr(y);
        const uint8_t* in = photo.rgb.data() + static_cast<size_t>(y) * photo.width * 3;
        for (int i = 0; i < photo.width * 3; ++i) row[i] = in[i];
    }
    return true;
}

// Mean BT.601 luma (0..255) and mean chroma sqrt(Cb^2 + Cr^2) of the pixels of an 8-bit
// R,G,B image that `keep(x, y)` selects (all when it is empty).
struct SetMeasures {
    double luma = 0.0;
    double chroma = 0.0;
    long count = 0;
};
template <class Img, class Keep>
SetMeasures MeasureSet(const Img& img, Keep&& keep) {
    SetMeasures s;
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (!keep(x, y)) continue;
            int rgb[3];
            Rgb8(img, x, y, rgb);
            const double l = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
            const double cb = -0.168736 * rgb[0] - 0.331264 * rgb[1] + 0.5 * rgb[2];
            const double cr = 0.5 * rgb[0] - 0.418688 * rgb[1] - 0.081312 * rgb[2];
            s.luma += l;
            s.chroma += std::sqrt(cb * cb + cr * cr);
            ++s.count;
        }
    }
    if (s.count > 0) {
        s.luma /= s.count;
        s.chroma /= s.count;
    }
    return s;
}

}  // namespace ib_photo_check

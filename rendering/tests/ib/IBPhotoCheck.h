#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "IBFaceTestUtil.h"
#include "IBTestPhoto.h"
#include "Image/CIBImageClasses.h"

// Measurements of photo checks: a test photo as a working image, and statistics of its 8-bit
// luma over a chosen set of pixels.
namespace IBPhotoCheck {

using PixelSet = std::function<bool(int x, int y)>;

// Loads tests/data/photos/<name> into an 8.8 working image (v x 256).
inline bool Load(const std::string& name, CIBImageRAW8_8& out) {
    IBTestPhoto photo;
    if (!photo.Load(name)) return false;
    out.SetColorSpace(CIBImageBase::CS_SRGB);
    out.Create(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
        uint16_t* row = out.RowPtr(y);
        const uint8_t* in = &photo.rgb[static_cast<size_t>(y) * photo.width * 3];
        for (int i = 0; i < photo.width * 3; ++i) row[i] = static_cast<uint16_t>(in[i] << 8);
    }
    return true;
}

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

}  // namespace IBPhotoCheck

// The index and weight tables and checks that the effect toolkit's plain and masked resizes share.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"

// The index and weight tables and the small checks that the plain and the masked resize passes
// of the effect toolkit share.
namespace ib_effect {

inline bool Negligible(double v) {
    return std::fabs(v) < 1e-5;
}

inline uint16_t Limit(int v, int high) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > high ? high : v));
}

// Area-average table for S source positions into D < S: destination i takes `first` with
// weight `wFirst` (0: left out), the positions first + 1 .. last - 1 with weight `whole`, and
// `last` with `wLast` (0: left out).
struct AreaTable {
    std::vector<int> first, last;
    std::vector<double> wFirst, wLast;
    double whole = 0;

    AreaTable(int s, int d) : first(d), last(d), wFirst(d), wLast(d) {
        const double step = static_cast<double>(s) / d;
        whole = static_cast<double>(d) / s;
        std::vector<int> p(d + 1);
        std::vector<double> f(d + 1);
        for (int i = 0; i <= d; ++i) {
            const double e = step * i;
            p[i] = static_cast<int>(e);
            f[i] = e - p[i];
        }
        for (int i = 0; i < d; ++i) {
            first[i] = p[i];
            last[i] = p[i + 1];
            wFirst[i] = Negligible(1.0 - f[i]) ? 0.0 : (1.0 - f[i]) * whole;
            wLast[i] = (p[i + 1] < s && !Negligible(f[i + 1])) ? f[i + 1] * whole : 0.0;
        }
    }
};

// Linear table for S source positions into D: destination i is source `c` alone when `copy`,
// else c + trunc((s[c + 1] - s[c]) x f).
struct LinearTable {
    std::vector<int> c;
    std::vector<double> f;
    std::vector<char> copy;

    LinearTable(int s, int d) : c(d), f(d), copy(d) {
        const double step = static_cast<double>(s) / d;
        for (int i = 0; i < d; ++i) {
            const double x = step * i - 0.5;
            c[i] = static_cast<int>(x);
            f[i] = x - c[i];
            copy[i] = Negligible(f[i]) || c[i] + 1 >= s;
        }
    }
};

// A target below 1 x 1 has no pixels to divide the source among.
inline void RequireSize(int width, int height) {
    if (width < 1 || height < 1) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
}

// Gives the image a buffer of width x height pixels. One it already has at that size is kept:
// every pixel is written anyway, and a fresh buffer costs its first touch of every page.
template <class Image>
void Ensure(Image& image, int width, int height) {
    if (image.GetImagePtr() == nullptr || image.GetWidth() != width ||
        image.GetHeight() != height) {
        image.Create(width, height);
    }
}

// A source without pixels has nothing to sample.
template <class Image>
void RequirePixels(Image& src) {
    if (src.GetImagePtr() == nullptr || src.GetWidth() < 1 || src.GetHeight() < 1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

// A second object over the image's own pixels, so that a two-image form can read them while
// it re-creates the image.
template <class Image>
void Wrap(Image& image, Image& view) {
    view.SetBufferWithoutCopy(image.GetImagePtr(), image.GetWidth(), image.GetHeight(),
                              image.GetStride());
    view.SetColorSpace(image.GetColorSpace());
}

}  // namespace ib_effect

// Turns an image by an angle in degrees (clockwise on screen) into an image of the same class.
#pragma once

#include <cmath>
#include <cstdint>

#include "Image/CIBCopyBase.h"
#include "Image/CIBException.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBMath.h"

// Turns an image by an angle in degrees (clockwise on screen) into an image of the same class.
// Angles within 0.001 degree of a multiple of 90 are exact pixel moves; any other angle samples
// the source without interpolation into the bounding box of the turned image, black outside.
namespace IBRotate {

// Reduces an angle to -180 .. 180.
inline double ReduceAngle(double angle) {
    if (angle >= 360.0 || angle <= -360.0) {
        angle = std::fmod(angle, 360.0);
    }
    if (angle > 180.0) {
        angle -= 360.0;
    } else if (angle < -180.0) {
        angle += 360.0;
    }
    return angle;
}

constexpr double kExactTolerance = 0.001;

template <class T>
inline void MovePixel(const typename T::sample_type* s, typename T::sample_type* d) {
    d[T::kPosR] = s[T::kPosR];
    d[T::kPosG] = s[T::kPosG];
    d[T::kPosB] = s[T::kPosB];
}

template <class T>
inline void BlackPixel(typename T::sample_type* d) {
    d[T::kPosR] = 0;
    d[T::kPosG] = 0;
    d[T::kPosB] = 0;
}

// Destination pixel (j, i) takes source pixel map(j, i) for the exact paths.
template <class T, class Map>
inline void MoveAll(T* src, T* dst, Map map) {
    using ST = typename T::sample_type;
    const int dw = dst->GetWidth();
    const int dh = dst->GetHeight();
    for (int i = 0; i < dh; ++i) {
        ST* d = dst->RowPtr(i);
        dst->SetCursor(d);
        for (int j = 0; j < dw; ++j) {
            int x, y;
            map(j, i, x, y);
            const ST* s = src->RowPtr(y) + static_cast<int64_t>(x) * T::kChannels;
            MovePixel<T>(s, d + static_cast<int64_t>(j) * T::kChannels);
        }
    }
}

}  // namespace IBRotate

template <class T>
void CIB_RotateImageMain(T* src, T* dst, double angle) {
    using ST = typename T::sample_type;
    if (!std::isfinite(angle) || src == dst) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int W = src->GetWidth();
    const int H = src->GetHeight();
    if (W > 0 && H > 0 && src->GetImagePtr() == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    angle = IBRotate::ReduceAngle(angle);
    constexpr double tol = IBRotate::kExactTolerance;

    if (std::fabs(angle) < tol) {
        CIB_CopyToSame<T>(src, dst);
        return;
    }
    // Every other path writes pixels that are still to be read when both share one buffer.
    if (src->GetImagePtr() != nullptr && src->GetImagePtr() == dst->GetImagePtr()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (std::fabs(angle - 90.0) < tol) {
        dst->Create(H, W);  // source (x, y) -> destination (H - 1 - y, x)
        IBRotate::MoveAll(src, dst, [H](int j, int i, int& x, int& y) {
            x = i;
            y = H - 1 - j;
        });
        return;
    }
    if (std::fabs(angle + 90.0) < tol) {
        dst->Create(H, W);  // source (x, y) -> destination (y, W - 1 - x)
        IBRotate::MoveAll(src, dst, [W](int j, int i, int& x, int& y) {
            x = W - 1 - i;
            y = j;
        });
        return;
    }
    if (std::fabs(angle - 180.0) < tol || std::fabs(angle + 180.0) < tol) {
        dst->Create(W, H);
        IBRotate::MoveAll(src, dst, [W, H](int j, int i, int& x, int& y) {
            x = W - 1 - j;
            y = H - 1 - i;
        });
        return;
    }

    const double rho = 3.141592653589793 * angle / 180.0;
    const double c = IBcos(rho);
    const double s = IBsin(rho);
    const double outW = std::fabs(s * H) + std::fabs(c * W);
    const double outH = std::fabs(c * H) + std::fabs(s * W);
    if (!(outW < 2147483647.0 && outH < 2147483647.0)) {
        throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
    }
    dst->Create(static_cast<int>(outW), static_cast<int>(outH));
    double x0, y0;
    if (angle > 0.0 && angle < 90.0) {
        x0 = -(c * H) * s;
        y0 = (s * H) * s;
    } else if (angle >= 90.0) {
        x0 = c * c * W;
        y0 = H - s * c * W;
    } else if (angle > -90.0) {
        x0 = (s * W) * s;
        y0 = (c * W) * s;
    } else {
        x0 = W + s * (c * H);
        y0 = (c * H) * c;
    }
    const int dw = dst->GetWidth();
    const int dh = dst->GetHeight();
    for (int i = 0; i < dh; ++i) {
        double sx = s * i + x0;
        double sy = c * i + y0;
        ST* d = dst->RowPtr(i);
        dst->SetCursor(d);
        for (int j = 0; j < dw; ++j, sx += c, sy -= s) {
            ST* q = d + static_cast<int64_t>(j) * T::kChannels;
            // Positions far outside the source are black; test them before converting.
            if (sx > -1.0 && sx < W && sy > -1.0 && sy < H) {
                const int ix = static_cast<int>(sx);
                const int iy = static_cast<int>(sy);
                IBRotate::MovePixel<T>(src->RowPtr(iy) + static_cast<int64_t>(ix) * T::kChannels,
                                       q);
            } else {
                IBRotate::BlackPixel<T>(q);
            }
        }
    }
}

// clang-format off
#define IB_ROTATE_INSTANCES(X) \
    X(CIBImageRAW8_8) \
    X(CIBImagesRAW8_8) \
    X(CIBImageaRAW8_8) \
    X(CIBImageSRGB48) \
    X(CIBImageEXSRGB48) \
    X(CIBImageRAW8_0) \
    X(CIBImagesRAW8_0) \
    X(CIBImageYCC24) \
    X(CIBImageDIB8_0) \
    X(CIBImagesDIB8_0) \
    X(CIBImageRGBA8_0) \
    X(CIBImagesRGBA8_0) \
    X(CIBImageBGRA8_0) \
    X(CIBImagesBGRA8_0)
// clang-format on
#define IB_DECLARE_ROTATE(T) extern template void CIB_RotateImageMain<T>(T*, T*, double);
IB_ROTATE_INSTANCES(IB_DECLARE_ROTATE)
#undef IB_DECLARE_ROTATE

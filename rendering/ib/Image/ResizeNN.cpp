// Nearest-neighbour resizing between two layouts.
#include "Image/ResizeNN.h"

#include <cmath>

// Sets the shorter side to exactly n and scales the other by the same factor; below it, the resize
// templates that the header declares extern are compiled. For 400 x 300 and n = 150 the factor is
// 0.5, giving 200 x 150.
void CIB_ShortFixSize(int width, int height, int n, int* targetWidth, int* targetHeight) {
    if (width <= 0 || height <= 0) {
        // No aspect ratio: hand on sizes that the resize refuses with code 3.
        *targetWidth = 0;
        *targetHeight = 0;
        return;
    }
    auto scaled = [](int side, double factor) {
        const double v = side * factor + 0.5;
        // Tested before the cast, because converting a double outside int's range is undefined.
        if (!(v < 2147483647.0 && v > -2147483648.0)) {
            throw CIBException(CIBException::IBEX_IMAGE_TOO_LARGE);
        }
        return static_cast<int>(v);  // toward zero, also for negative n
    };
    if (width < height) {
        *targetWidth = n;
        *targetHeight = scaled(height, static_cast<double>(n) / width);
    } else {
        *targetWidth = scaled(width, static_cast<double>(n) / height);
        *targetHeight = n;
    }
}

#define IB_INSTANTIATE_RESIZENN(S, D) \
    template void CIB_ResizeNNBitmapMainFast<S, D>(S*, D*, int, int);
// Takes only D: the source class is chosen at run time from the descriptor's colour format.
#define IB_INSTANTIATE_RESIZENN_FROMBASE(D) \
    template void CIB_ResizeNNBitmapMainFastFromBase<D>(CIBImageBase*, D*, int, int);
IB_RESIZENN_INSTANCES(IB_INSTANTIATE_RESIZENN)
IB_RESIZENN_FROMBASE_INSTANCES(IB_INSTANTIATE_RESIZENN_FROMBASE)
template void CIB_ResizeNNBitmapMainFastMono<CIBImageY8, CIBImageY8>(CIBImageY8*, CIBImageY8*, int,
                                                                     int);

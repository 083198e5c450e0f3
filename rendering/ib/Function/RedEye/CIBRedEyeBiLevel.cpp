// Red-eye detection's bi-level map of red candidate pixels.
#include <algorithm>
#include <vector>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeMeasure.h"

namespace {

// The redness a window averages: capped at 0.6, 0 where green is not below red.
double WindowRedness(const uint8_t* p) {
    return p[1] < p[0] ? std::min(0.6, ibredeye::Redness(p[0], p[1])) : 0.0;
}

bool RedCandidate(const uint8_t* p) {
    return p[0] > 50 && p[1] < p[0] && p[2] < p[0];
}

}  // namespace

void CIBRedEyeCorrectAuto::RedEyePrv_AdaptBiLevelConv(const CIBImagesRAW8_0* image,
                                                      CIBImageY8* map) {
    if (image == nullptr || map == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    if (map->GetWidth() != width || map->GetHeight() != height) {
        map->Create(width, height);
    }
    map->Clear();
    // Below 8 pixels a side the window would not fit a row: nothing counts as red.
    if (std::min(width, height) < 8) {
        return;
    }
    const int L = std::max(5, std::min(10000, static_cast<int>(std::min(width, height) * 0.02)));
    std::vector<double> red(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image->RowPtr(y);
        uint8_t* out = map->RowPtr(y);
        for (int x = 0; x < width; ++x) red[x] = WindowRedness(row + 3 * x);

        // Against the L pixels left of each pixel (the first L for the first pixels).
        double sum = 0.0;
        for (int i = 0; i < L; ++i) sum += red[i];
        for (int x = 0; x < width; ++x) {
            if (x > L) sum += red[x - 1] - red[x - 1 - L];
            const double mean = std::max(0.2, sum / L);
            const uint8_t* p = row + 3 * x;
            out[x] = RedCandidate(p) && ibredeye::Redness(p[0], p[1]) > mean + 0.1 ? 255 : 0;
        }

        // Against the L pixels right of each pixel (the last L for the last pixels).
        sum = 0.0;
        for (int i = width - L; i < width; ++i) sum += red[i];
        for (int x = width - 1; x >= 0; --x) {
            if (x < width - 1 - L) sum += red[x + 1] - red[x + 1 + L];
            const double mean = std::max(0.2, sum / L);
            const uint8_t* p = row + 3 * x;
            if (p[0] != 0 && !(RedCandidate(p) && p[0] - p[1] > (mean + 0.1) * p[0])) {
                out[x] = 0;
            }
        }
    }
}

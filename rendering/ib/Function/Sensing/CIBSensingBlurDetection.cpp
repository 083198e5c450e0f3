// How sharp each detected face is, for the layout.
#include "Function/Sensing/CIBSensingBlurDetection.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CIBParamPrv.h"

namespace {

// Every face crop is measured at this short side.
constexpr int kShortSide = 192;

// The mean response of the strongest 3 % of the Laplacian responses, times 10.
int Sharpness(const CIBImageY8& grey) {
    // Only interior pixels are measured, since each response needs all eight neighbours. An image
    // under 3 pixels on a side counts nothing and scores 0.
    const int w = grey.GetWidth();
    const int h = grey.GetHeight();
    int64_t histogram[256] = {};
    for (int y = 1; y + 1 < h; ++y) {
        const uint8_t* above = grey.RowPtr(y - 1);
        const uint8_t* row = grey.RowPtr(y);
        const uint8_t* below = grey.RowPtr(y + 1);
        for (int x = 1; x + 1 < w; ++x) {
            const int r = above[x - 1] + above[x] + above[x + 1] + row[x - 1] - 8 * row[x] +
                          row[x + 1] + below[x - 1] + below[x] + below[x + 1];
            // The sum is at most 8 * 255 = 2040 in size, and 2040 / 9 gives 226, so the index
            // stays inside the 256 bins.
            ++histogram[std::abs(r / 9)];
        }
    }
    // The share is of the full area, border included: 192 x 192 gives 1105.92, so the walk down
    // from bin 255 stops once 1106 responses are in. The last bin is taken whole, so the mean may
    // cover more than 3 %.
    const double top = 0.03 * (static_cast<double>(w) * h);
    int64_t c = 0, s = 0;
    for (int bin = 255; bin >= 0; --bin) {
        c += histogram[bin];
        s += static_cast<int64_t>(bin) * histogram[bin];
        if (static_cast<double>(c) > top) break;
    }
    return c == 0 ? 0 : static_cast<int>(s * 10 / c);
}

int FaceScore(const CIBImagesRAW8_0& image, const CIBFacePosition& face) {
    const CIBPoint corners[4] = {face.topLeft, face.topRight, face.bottomLeft, face.bottomRight};
    int xmin = corners[0].x, xmax = corners[0].x, ymin = corners[0].y, ymax = corners[0].y;
    for (const CIBPoint& p : corners) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    // The right and bottom edges are exclusive: x from 10 to 110 means the 100 columns 10 to 109.
    // An empty box or one reaching outside scores 0; without this test the row copies below would
    // read past the image.
    if (xmin < 0 || ymin < 0 || xmax > image.GetWidth() || ymax > image.GetHeight() ||
        xmax <= xmin || ymax <= ymin) {
        return 0;
    }
    const int cw = xmax - xmin;
    const int ch = ymax - ymin;
    CIBImagesRAW8_0 crop;
    crop.Create(cw, ch);
    for (int y = 0; y < ch; ++y) {
        std::memcpy(crop.RowPtr(y), image.RowPtr(ymin + y) + 3 * static_cast<size_t>(xmin),
                    3 * static_cast<size_t>(cw));
    }
    CIBImagesRAW8_0 scaled;
    // Neighbour differences depend on the pixel scale, so small and large faces are brought to one
    // short side to make their scores comparable.
    if (std::min(cw, ch) <= kShortSide) {
        crop.ResizeNNShortFix(&scaled, kShortSide);
    } else {
        crop.ResizeAveShortFix(&scaled, kShortSide);
    }
    CIBImageY8 grey;
    scaled.CopyTo(&grey);
    return Sharpness(grey);
}

}  // namespace

void CIBSensingBlurDetection::FaceBlurDetection(CIBImagesRAW8_0* image, CIBFaceArray* faces,
                                                CIBParamPrv* prv) {
    if (image == nullptr || faces == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const int n = faces->GetCount();
    if (n == 0) {
        return;
    }
    CIBArray<int, 256>& scores = prv->faceBlurScores;
    try {
        // Faces a recoverable failure leaves unmeasured keep 0.
        scores.RemoveAll();
        for (int i = 0; i < n; ++i) scores.Add(0);
        // A failure ends the loop: at index 2 of five faces it keeps the first two scores and
        // leaves the other three at 0.
        for (int i = 0; i < n; ++i) {
            scores[i] = FaceScore(*image, faces->ElementAt(i));
        }
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) throw;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

// The scene-analysis step of the automatic fix's sensing, faces included.
#include <algorithm>

#include "CIBParamPrv.h"
#include "Function/Sensing/IBSensingMain.h"
#include "Function/Sensing/IICSImageAnalysis.h"
#include "Function/Sensing/IICSSensingStep.h"
#include "Image/IBMemory.h"

namespace {

// The result borrows the image's pixels, so the image must outlive it.
_IICS_IMAGEINFO Describe(const CIBImageBase& image) {
    return {image.GetWidth(), image.GetHeight(), image.GetStride(),
            static_cast<const uint8_t*>(image.GetImagePtr())};
}

// The scratch buffer of one analysis, released however the analysis ends.
struct WorkBuffer {
    WorkBuffer() : data(IBAlloc(_IICS_ANALYSISINPUT::kWorkBytes)) {}
    ~WorkBuffer() { IBFree(data); }
    // A copy would free the same buffer a second time.
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    void* data;
};

// Takes a face-image point into the Y,Cb,Cr image, cutting off fractions and clamping to 0..side -
// 2. With r = 0.5 and a width of 640, x = 101 becomes 50 and x = 1300 becomes 638. A side of 1
// puts each corner at -1, which MeasureFace then rejects as a box without extent.
CIBPoint Scaled(CIBPoint p, double r, int width, int height) {
    int x = static_cast<int>(p.x * r);
    int y = static_cast<int>(p.y * r);
    x = std::min(std::max(x, 0), width - 2);
    y = std::min(std::max(y, 0), height - 2);
    return {x, y};
}

// The statistics of the face's region: the quadrangle with its bottom edge shortened by a third
// at each end, in the Y,Cb,Cr image.
void MeasureFace(const CIBImageYCC24& ycc, const CIBFacePosition& face, double r,
                 _ANALYSIS_FACE& out) {
    const int width = ycc.GetWidth();
    const int height = ycc.GetHeight();
    // The bottom edge is shortened in face-image coordinates, before scaling: with corners at x =
    // 100 and 190, dx is 30 and the edge runs from 130 to 160.
    const int dx = (face.bottomRight.x - face.bottomLeft.x) / 3;
    const int dy = (face.bottomRight.y - face.bottomLeft.y) / 3;
    // The corners go round the outline (top left, top right, bottom right, bottom left), because
    // the inside test below takes each neighbouring pair as an edge. Swapping two of them would
    // make the edges cross.
    const CIBPoint corner[4] = {
        Scaled(face.topLeft, r, width, height),
        Scaled(face.topRight, r, width, height),
        Scaled({face.bottomRight.x - dx, face.bottomRight.y - dy}, r, width, height),
        Scaled({face.bottomLeft.x + dx, face.bottomLeft.y + dy}, r, width, height),
    };
    // The upright box round the four corners only limits the scan; the edge tests decide which of
    // its pixels count.
    int x0 = corner[0].x, x1 = corner[0].x, y0 = corner[0].y, y1 = corner[0].y;
    for (const CIBPoint& p : corner) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // A box without width or height holds no pixel (its edges say nothing once they collapse).
    if (x1 <= x0 || y1 <= y0) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    int max[3] = {0, 0, 0};
    int min[3] = {255, 255, 255};
    int64_t sum[3] = {0, 0, 0};
    int64_t count = 0;
    const auto* pixels = static_cast<const uint8_t*>(ycc.GetImagePtr());
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* row = pixels + static_cast<int64_t>(y) * ycc.GetStride();
        for (int x = x0; x <= x1; ++x) {
            const CIBPoint p{x, y};
            bool inside = true;
            for (int e = 0; e < 4 && inside; ++e) {
                inside = IBQuadrangle_IsPointRightSide(p, corner[e], corner[(e + 1) % 4]);
            }
            if (!inside) continue;
            const uint8_t* px = row + 3 * x;
            // Cb and Cr are stored with an offset of 128; the statistics use signed values, so a
            // byte of 100 counts as -28.
            const int v[3] = {px[0], px[1] - 128, px[2] - 128};
            for (int c = 0; c < 3; ++c) {
                max[c] = std::max(max[c], v[c]);
                min[c] = std::min(min[c], v[c]);
                sum[c] += v[c];
            }
            ++count;
        }
    }
    // A box with extent can still hold no pixel that passes all four edge tests, and the means
    // below would then divide by zero.
    if (count == 0) {
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    out.yMax = max[0];
    out.yMin = min[0];
    out.yMean = static_cast<int32_t>(sum[0] / count);
    out.cbMax = max[1];
    out.cbMin = min[1];
    out.cbMean = static_cast<int32_t>(sum[1] / count);
    out.crMax = max[2];
    out.crMin = min[2];
    out.crMean = static_cast<int32_t>(sum[2] / count);
}

}  // namespace

// Works in two rounds: first the corners and weights of the faces go into the record, then their
// regions are measured. An exception from the second round therefore leaves the count and corners
// in place. Faces beyond kFaces are ignored.
void CIB_SensingMain_FaceAnalysis(CIBImageYCC24* ycc, CIBParamPrv* prv, CIBFaceArray& faces) {
    _ANALYSIS_INFO& info = prv->analysisInfo;
    const int n = std::min(faces.GetCount(), _ANALYSIS_INFO::kFaces);
    info.faceCount = n;
    for (int i = 0; i < n; ++i) {
        const CIBFacePosition& f = faces.ElementAt(i);
        _ANALYSIS_FACE& entry = info.face[i];
        entry.weight = 100;
        const CIBPoint corners[4] = {f.topLeft, f.topRight, f.bottomLeft, f.bottomRight};
        for (int k = 0; k < 4; ++k) {
            // The record keeps x,y pairs in the order top left, top right, bottom left, bottom
            // right, so the bottom-left corner (k = 2) goes to entries 4 and 5. This differs from
            // the outline order in MeasureFace.
            entry.corner[2 * k] = static_cast<int16_t>(corners[k].x);
            entry.corner[2 * k + 1] = static_cast<int16_t>(corners[k].y);
        }
    }
    if (n == 0) return;
    const int fw = prv->faceDetectWidth;
    const int fh = prv->faceDetectHeight;
    if (fw <= 0 || fh <= 0) {
        // Without the face image's size the faces cannot be placed in the Y,Cb,Cr image.
        throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    }
    const int width = ycc->GetWidth();
    const int height = ycc->GetHeight();
    // One factor serves both axes. The quotients compared are whole numbers and a tie takes the
    // width's ratio: 1000 x 700 over 640 x 480 compares 1 with 1 and gives r = 1.5625.
    const double r = width / fw < height / fh ? static_cast<double>(height) / fh
                                              : static_cast<double>(width) / fw;
    // The first face without a pixel ends the loop by its exception, leaving later faces
    // unmeasured.
    for (int i = 0; i < n; ++i) MeasureFace(*ycc, faces.ElementAt(i), r, info.face[i]);
}

void IB_SensingMain_SceneAnalysis(CIBImagesRAW8_0* face, CIBImageYCC24* ycc, CIBParamPrv* prv,
                                  CIBFaceArray& faces) {
    if (face == nullptr || ycc == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IICS_RunSensingStep(
        [&] {
            // Cleared before the work buffer is requested, so that a failure ahead of
            // IICS_ImageAnalysis leaves no figures of an earlier picture.
            IICS_esd_memset(&prv->analysisInfo, 0, sizeof(prv->analysisInfo));
            WorkBuffer work;
            // The face image goes in twice: once for the recorded size, once for the R,G,B pass.
            // The Y,Cb,Cr image serves the other two passes.
            const _IICS_ANALYSISINPUT input = {Describe(*face), Describe(*face), Describe(*ycc),
                                               work.data};
            // This clears the whole record first, so the face section has to be written after it.
            IICS_ImageAnalysis(&input, &prv->analysisInfo);
            // Each level is where at least 0.5 % of the pixels lie at or beyond it, counted from
            // its own end. A picture with Y = 90 throughout gives 90 for both and stops before the
            // faces are recorded.
            const _ANALYSIS_BLOCK& whole = prv->analysisInfo.whole;
            if (whole.darkLevel >= whole.brightLevel) {
                // A flat image: nothing to correct.
                throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
            }
            CIB_SensingMain_FaceAnalysis(ycc, prv, faces);
        },
        [&] { prv->outputInfo.valid = 0; });
}

// The light-source estimation's tone step on Y, Cb, Cr pictures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/IICCGamutEdges.h"
#include "Function/AutoRevivo/IICCToneControl.h"
#include "Function/Sensing/IBSensingMain.h"

namespace {

constexpr int kToneSize = 65536;

// Halves move away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3, and opposite chroma
// values keep equal size.
int RoundHalfAway(double v) {
    return static_cast<int>(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// One colour through the light-source tone step: the tone table with chroma control, then the
// chroma scaled with 0.4 of the luminance gain. Y 0 gives neutral chroma.
void ToneColour(const IICCGamutTables& gamut, const int* table, int y, int cb, int cr, int& oy,
                int& ocb, int& ocr) {
    // The tone step works in place on these copies. Only its Y is used afterwards; the output
    // chroma comes from the unchanged cb and cr.
    double Y = y;
    double Cb = cb;
    double Cr = cr;
    ToneSaturationControl(gamut.S, gamut.Y, table, Y, Cb, Cr);
    oy = static_cast<int>(Y + 0.5);
    if (y == 0) {
        ocb = 0;
        ocr = 0;
        return;
    }
    // With y 100 toned to 150 the gain is 1.5 * 0.4 + 0.6 = 1.2, so a cb of 20 becomes 24. The
    // return above keeps y = 0 out of this division.
    const double G = (Y / y) * 0.4 + 0.6;
    ocb = RoundHalfAway(cb * G);
    ocr = RoundHalfAway(cr * G);
}

uint8_t Byte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// Builds one tone table from the analysis and sends the picture, the judged faces and the grid
// blocks through it, so the colours stored in prv match the toned picture in dst.
void CIB_LSEToneCorrection(CIBImageYCC24* src, CIBImageYCC24* dst, CIBParamPrv* prv) {
    if (src == nullptr || dst == nullptr || prv == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const IICCGamutTables gamut = IICC_GamutTablesFor(prv->boundColorSpace);
    const _ANALYSIS_INFO& a = prv->analysisInfo;

    // A highlight point of 0 (black image or failed analysis) leaves the stretch out.
    const double c = a.whole.brightLevel;
    // The bright level is stretched to at least 245: with c = 200, e is 1.225 and level 200 lands
    // on 245. From 245 upwards e is 1 and nothing moves.
    const double ch = std::max(245.0, c);
    const double e = c > 0.0 ? ch / c : 1.0;
    const double d = c > 0.0 ? ch - c * e : 0.0;

    double f = 130.0;
    const int faces = std::clamp(a.faceCount, 0, _ANALYSIS_INFO::kFaces);
    if (faces > 0) {
        int smallest = a.face[0].yMean;
        // The darkest face sets the knee.
        for (int i = 1; i < faces; ++i) smallest = std::min(smallest, a.face[i].yMean);
        f = smallest;
    } else if (prv->outputInfo.sceneId == 6) {
        f = prv->outputInfo.representativeY;
    }
    const double g = f * e + d;
    double t = 1.0;
    double h = 1.0;
    double l = 0.0;
    if (g <= 130.0) {
        // At g = 0 no level lies below the knee, so the lower line is never used.
        t = g > 0.0 ? 130.0 / g : 1.0;
        // The two lines meet at (g, 130) and the upper one ends at (255, 255). For g = 98, t is
        // about 1.327, h about 0.796 and l about 52.
        h = 125.0 / (255.0 - g);
        l = 255.0 - 255.0 * h;
    }
    std::vector<int> table(kToneSize);
    for (int i = 0; i < kToneSize; ++i) {
        const double x = std::clamp((i / 256.0) * e + d, 0.0, 255.0);
        const double y = x < g ? t * x : h * x + l;
        table[i] = y > 0.0 ? static_cast<int>(std::min(y, 255.0) * 256.0 + 0.5) : 0;
    }

    src->CopyTo(dst);
    for (int row = 0; row < dst->GetHeight(); ++row) {
        uint8_t* p = static_cast<uint8_t*>(dst->GetImagePtr()) +
                     static_cast<int64_t>(row) * dst->GetStride();
        for (int x = 0; x < dst->GetWidth(); ++x, p += 3) {
            int y = 0;
            int cb = 0;
            int cr = 0;
            ToneColour(gamut, table.data(), p[0], p[1] - 128, p[2] - 128, y, cb, cr);
            p[0] = Byte(y);
            p[1] = Byte(cb + 128);
            p[2] = Byte(cr + 128);
        }
    }

    // Cleared first, so a repeated run does not pile up samples.
    prv->lseFaceSamples.RemoveAll();
    const _IICS_OUTPUTINFO& out = prv->outputInfo;
    const int judged = std::clamp(static_cast<int>(out.faceCount), 0, _IICS_OUTPUTINFO::kFaces);
    for (int i = 0; i < judged; ++i) {
        LSEColorRecord r{};
        ToneColour(gamut, table.data(), out.face[i].y, out.face[i].cb, out.face[i].cr, r.value[0],
                   r.value[1], r.value[2]);
        prv->lseFaceSamples.Add(r);
    }
    for (int r = 0; r < _ANALYSIS_INFO::kGrid; ++r) {
        for (int col = 0; col < _ANALYSIS_INFO::kGrid; ++col) {
            const _ANALYSIS_BLOCK& part = a.part[r][col];
            // Blocks are stored row by row, so the index is row times kGrid plus column.
            LSEColorRecord& rec = prv->blockColors[r * _ANALYSIS_INFO::kGrid + col];
            ToneColour(gamut, table.data(), part.brightLevel, part.brightCb, part.brightCr,
                       rec.value[0], rec.value[1], rec.value[2]);
        }
    }
}

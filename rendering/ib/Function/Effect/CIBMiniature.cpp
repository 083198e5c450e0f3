// The miniature effect (tilt-shift look).
#include "Function/Effect/CIBMiniature.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Function/CIBRGBFineTune.h"
#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/IBEffectRows.h"
#include "Function/Effect/IBEffectStream.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/IBToneUtil.h"

namespace {

using Raw = CIBImageRAW8_8;

// Band fractions of the quarter-size, half-size, working-size and full-size stages per level.
constexpr double kFractions[3][4] = {
    {0.96, 0.448, 0.192, 0.064},
    {0.64, 0.2986666666666667, 0.128, 0.042666666666666665},
    {0.32, 0.14933333333333335, 0.064, 0.021333333333333333},
};

int HalfHeight(int height, double fraction) {
    return static_cast<int>(height * fraction * 0.5);
}

// The rows that a blend of the band around row a (half-height c, ramp b of at least 1) touches,
// from `from` up to `to`, and the weight of the sharp image on row i among them.
struct BandRows {
    int a, c, b, from, to;
    BandRows(int height, int row, double fraction, int ramp)
        : a(row), c(HalfHeight(height, fraction)), b(ramp == 0 ? 1 : ramp) {
        from = std::max(0, a - c - b);
        to = std::min(height, a + c + b + 1);
    }
    double Weight(int i) const {
        if (i > a + c) return static_cast<double>(a + c + b + 1 - i) / b;
        if (i < a - c) return static_cast<double>(i - (a - c - b)) / b;
        return 1.0;
    }
};

// Half the width and height by nearest neighbour into a new image.
void Halve(Raw& from, Raw& to) {
    from.ResizeNN(&to, from.GetWidth() / 2, from.GetHeight() / 2);
}

// The last steps, one row at a time: the enlargement of the blurred build-up to the source's
// size, the blend of the source into it inside the final band (written back into the source) and
// the contrast raise into dst; the samples of ResizeFast, conflation and contrast one after the
// other, without a whole enlarged image.
void FinishByRows(Raw& build, Raw& src, Raw& dst, const CIBMiniature::Stage& full, int level,
                  bool keep) {
    const int w = src.GetWidth(), h = src.GetHeight();
    const IBEffectToneTables tone(8 * level);
    // The contrast raise treats the three channels alike, so their tables are one: a single
    // sample table keeps a third of the look-ups' cache footprint.
    const std::vector<uint16_t> samples = IB_SampleTable(tone.r);
    const IBChannelTables tables(samples.data(), samples.data(), samples.data());
    if (!keep) dst.Create(w, h);
    if (dst.GetColorSpace() == CIBImageBase::CS_UNSET) dst.SetColorSpace(src.GetColorSpace());
    const BandRows band(h, full.row, full.fraction, full.ramp);
    const int64_t n = static_cast<int64_t>(w) * 3;
    const bool stream = IBChannelTables::Streams(dst);
    std::vector<uint16_t> blended(static_cast<size_t>(n));
    IB_EnlargeRows(build, w, h, [&](int y, const uint16_t* blur) {
        uint16_t* sharp = src.RowPtr(y);
        const uint16_t* row = blur;
        if (y >= band.from && y < band.to) {
            const double weight = band.Weight(y);
            IB_MixRow(blur, 1 - weight, sharp, weight, blended.data(), n);
            row = blended.data();
        }
        // Both images are written past the caches when large: nothing reads them again here.
        if (stream) {
            IB_StreamRow(row, sharp, n);
        } else {
            std::copy(row, row + n, sharp);
        }
        tables.ApplyRow(row, dst.RowPtr(y), w, stream);
    });
}

}  // namespace

int CIBMiniature::getMiniatureWidth(int level) const {
    if (level < 1 || level > 3) return 0;
    return 59 - 15 * level;
}

CIBMiniature::Plan CIBMiniature::MakePlan(int w, int h, int row, int level) {
    IB_RequireLevel(level, 1, 3);
    if (w < 1 || h < 1) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    Plan plan;
    const bool landscape = w > h;
    plan.workWidth = landscape ? 2000 : 1488;
    plan.workHeight = landscape ? 1488 : 2000;
    const double* f = kFractions[level - 1];
    const int s = landscape ? 2976 : 4000;
    const int v = static_cast<int>(static_cast<double>(row) * s / h * 0.125);
    const int h0 = plan.workHeight, h1 = h0 / 2, h2 = h1 / 2;
    const int heights[4] = {h2, h1, h0, h};
    const int rows[4] = {v, 2 * v, 4 * v, row};
    const int ramps[4] = {
        static_cast<int>(std::max(h2 - v, v) - 0.5 * f[0] * h2),
        static_cast<int>(h1 * (f[0] - f[1]) * 0.5),
        static_cast<int>(h0 * (f[1] - f[2]) * 0.5),
        static_cast<int>(h * (f[2] - f[3]) * 0.5),
    };
    for (int i = 0; i < 4; ++i) {
        plan.stage[i].row = rows[i];
        plan.stage[i].fraction = f[i];
        plan.stage[i].ramp = ramps[i];
        plan.stage[i].height = heights[i];
        plan.stage[i].half = HalfHeight(heights[i], f[i]);
    }
    return plan;
}

// The kernel's weights are binary fractions, so each truncated double sum equals the shifted
// integer sum of the row kernels, and a convex sum never leaves 0 .. 65280.
void CIBMiniature::GaussianFiller(Raw& src, Raw& dst, int radius) {
    if (radius < 1 || radius > 3) return;
    const int w = src.GetWidth(), h = src.GetHeight(), taps = 2 * radius + 1;
    const int64_t n = static_cast<int64_t>(w) * 3;
    // Row by row: the source rows that outputs still need are kept in a ring (row y + radius is
    // taken before output row y is written, so dst may be src), the pass down goes into one row
    // and the pass across from it into dst.
    std::vector<std::vector<uint16_t>> ring(taps, std::vector<uint16_t>(n));
    const auto take = [&](int j) {
        std::copy(src.RowPtr(j), src.RowPtr(j) + n, ring[j % taps].data());
    };
    for (int j = 0; j < std::min(radius, h); ++j) take(j);
    std::vector<uint16_t> down(n), padded;
    const uint16_t* rows[7];
    for (int y = 0; y < h; ++y) {
        if (y + radius < h) take(y + radius);
        for (int t = 0; t < taps; ++t) {
            rows[t] = ring[std::clamp(y - radius + t, 0, h - 1) % taps].data();
        }
        IB_BinomialDown(rows, down.data(), n, radius);
        IB_BinomialRow(down.data(), dst.RowPtr(y), w, radius, padded);
    }
}

void CIBMiniature::GaussianFiller(Raw& image, int radius) {
    GaussianFiller(image, image, radius);
}

void CIBMiniature::conflation(Raw& blur, Raw& sharp, Raw& out, int a, double fraction, int b,
                              int /*extra*/) {
    const int h = blur.GetHeight();
    if (sharp.GetWidth() != blur.GetWidth() || sharp.GetHeight() != h) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    const BandRows band(h, a, fraction, b);
    const int64_t n = static_cast<int64_t>(blur.GetWidth()) * 3;
    for (int i = band.from; i < band.to; ++i) {
        const double weight = band.Weight(i);
        IB_MixRow(blur.RowPtr(i), 1 - weight, sharp.RowPtr(i), weight, blur.RowPtr(i), n);
    }
    IB_CopyInto(blur, out);
}

void CIBMiniature::contrast(Raw& src, Raw& dst, int level) {
    IBEffectToneTables tables(8 * level);
    CIBRGBFineTune::adjustRGBFineTune(&src, &dst, tables.r.data(), tables.g.data(),
                                      tables.b.data());
}

void CIBMiniature::contrast(Raw& image, int level) {
    contrast(image, image, level);
}

void CIBMiniature::miniature(Raw* src, Raw* dst, int row, int level, int /*extra*/) {
    IB_RequireLevel(level, 1, 3);
    if (!IB_HasPixels(src) || !IB_HasPixels(dst) || row < 0 || row >= src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        width = src->GetWidth();
        height = src->GetHeight();
        const Plan plan = MakePlan(width, height, row, level);
        CIBEffectTool tool;
        // A destination that owns a buffer of the size keeps it: every sample is written, and
        // fresh pages cost their first touch.
        const bool keep = dst->GetOwnsFlag() == 1 && dst->GetImagePtr() != nullptr &&
                          dst->GetWidth() == width && dst->GetHeight() == height &&
                          dst->GetImagePtr() != src->GetImagePtr();
        if (keep) {
            dst->ResetStatus();
        } else {
            dst->Delete();
        }

        // The pyramid: the working copy, then three halvings, each after a blur.
        Raw work, half, quarter, eighth, blurred, build;
        tool.ResizeFast(*src, work, plan.workWidth, plan.workHeight);
        Halve(work, half);
        blurred.Create(half.GetWidth(), half.GetHeight());
        GaussianFiller(half, blurred, 1);
        Halve(blurred, quarter);
        blurred.Create(quarter.GetWidth(), quarter.GetHeight());
        GaussianFiller(quarter, blurred, 1);
        Halve(blurred, eighth);
        blurred.Delete();

        // Back up: blur, enlarge, keep the finer level inside its band.
        GaussianFiller(eighth, 1);
        tool.LinearResizeDouble(eighth, build);
        eighth.Delete();
        Raw* levels[3] = {&quarter, &half, &work};
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                GaussianFiller(build, 1);
                tool.LinearResizeDouble(build);
            }
            const Stage& s = plan.stage[i];
            conflation(build, *levels[i], build, s.row, s.fraction, s.ramp, 0);
            levels[i]->Delete();
        }
        GaussianFiller(build, 1);
        const Stage& full = plan.stage[3];
        if (IB_StreamsEnlargement(build.GetWidth(), build.GetHeight(), width, height)) {
            FinishByRows(build, *src, *dst, full, level, keep);
            return;
        }
        tool.ResizeFast(build, width, height);
        build.SetColorSpace(src->GetColorSpace());
        conflation(build, *src, *src, full.row, full.fraction, full.ramp, 0);
        build.Delete();

        if (!keep) dst->Create(width, height);
        contrast(*src, *dst, level);
    });
}

#include "Function/Effect/CIBPinhole.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Function/Effect/CIBSoftFocus.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/IBToneUtil.h"
#include "Image/IBMath.h"

// The samples must be the ones of separate multiplications and additions: no fused
// multiply-add in any processor variant.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// An 8.8 sample from a double, as Limit88, in a form that every processor variant can run on
// whole vectors.
inline double Clamp88(double v) {
    v = v < 0.0 ? 0.0 : v;
    return v > 65280.0 ? 65280.0 : v;
}

struct RowScratch {
    std::vector<int32_t> r, g, b;
    std::vector<double> dark;
    explicit RowScratch(int w) : r(w), g(w), b(w), dark(w) {}
};

// The pixel steps of one row after the soft focus: tone, darkening, drain toward the median.
// The channels are taken apart first so that the arithmetic runs on whole vectors.
__attribute__((target_clones("avx2", "default"))) void PixelRow(
    uint16_t* row, int w, int y, const CIBPinhole::Shape& shape, const uint16_t* tr,
    const uint16_t* tg, const uint16_t* tb, int32_t* __restrict r, int32_t* __restrict g,
    int32_t* __restrict b, double* __restrict darkening) {
    for (int x = 0; x < w; ++x) {
        r[x] = tr[row[3 * x]];
        g[x] = tg[row[3 * x + 1]];
        b[x] = tb[row[3 * x + 2]];
    }
    const double dy = shape.cy - y, dy2 = dy * dy;
    const double falloff = shape.falloff, colour = shape.colour;
    const double inner = shape.inner;
    // trunc(radius) > inner exactly when the whole squared distance reaches (inner + 1)^2 (the
    // square root is correctly rounded), so no root is taken inside the circle.
    const double edge = (inner + 1.0) * (inner + 1.0);
    for (int x = 0; x < w; ++x) {
        const double dx = shape.cx - x;
        const double squared = dx * dx + dy2;
        double dark = 0.0;
        if (squared >= edge) {
            const double d = std::sqrt(squared) - inner;
            dark = falloff * (d * d) * 65280.0;
        }
        darkening[x] = dark;
    }
    for (int x = 0; x < w; ++x) {
        const double dark = darkening[x];
        const int vr = static_cast<int>(Clamp88(r[x] - dark));
        const int vg = static_cast<int>(Clamp88(g[x] - dark));
        const int vb = static_cast<int>(Clamp88(b[x] - dark));
        const int mid = std::max(std::min(vr, vg), std::min(std::max(vr, vg), vb));
        r[x] = static_cast<int>(Clamp88((vr - mid) * colour + mid));
        g[x] = static_cast<int>(Clamp88((vg - mid) * colour + mid));
        b[x] = static_cast<int>(Clamp88((vb - mid) * colour + mid));
    }
    for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<uint16_t>(r[x]);
        row[3 * x + 1] = static_cast<uint16_t>(g[x]);
        row[3 * x + 2] = static_cast<uint16_t>(b[x]);
    }
}

uint16_t Limit88(double v) {
    return IB_Sample88(v);
}

}  // namespace

CIBPinhole::Shape CIBPinhole::MakeShape(int width, int height, int level) {
    Shape s;
    const double w = width, h = height;
    const double diagonal = IBsqrt(w * w + h * h);
    const double longest = std::max(width, height);
    s.cx = width / 2;
    s.cy = height / 2;
    s.inner = static_cast<int>(level * longest * (-0.03) + 0.4 * diagonal);
    s.outer = 0.58 * diagonal;
    s.falloff = 1.0 / ((s.outer - s.inner) * (s.outer - s.inner));
    s.colour = (100 - 5 * level) / 100.0;
    s.contrast = static_cast<int>(2.5 * level);
    return s;
}

double CIBPinhole::Darkening(const Shape& shape, int x, int y) {
    const double dx = shape.cx - x, dy = shape.cy - y;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (static_cast<int>(r) <= shape.inner) return 0.0;
    const double d = r - shape.inner;
    return shape.falloff * (d * d) * 65280.0;
}

void CIBPinhole::Drain(int32_t rgb[3], double colour) {
    const int32_t lo = std::min({rgb[0], rgb[1], rgb[2]});
    const int32_t hi = std::max({rgb[0], rgb[1], rgb[2]});
    const int32_t mid = rgb[0] + rgb[1] + rgb[2] - lo - hi;
    for (int c = 0; c < 3; ++c) {
        rgb[c] = Limit88((rgb[c] - mid) * colour + mid);
    }
}

void CIBPinhole::gradeControl(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, int /*level*/) {
    CIBSoftFocus().softFocus(&src, &dst, 3);
}

void CIBPinhole::pinholeFAST(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level,
                             CIBImageRAW8_8& work) {
    IB_RequireLevel(level, 1, 10);
    if (!IB_HasPixels(src) || !IB_HasPixels(dst)) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // The work image is scratch: empty whichever way the call ends.
    struct Emptied {
        CIBImageRAW8_8& image;
        ~Emptied() { image.Delete(); }
    } emptied{work};
    const int w = src->GetWidth(), h = src->GetHeight();
    const Shape shape = MakeShape(w, h, level);
    std::vector<uint16_t> table[3];
    bool ready = false;
    // src may be a view of dst's buffer, which the soft focus replaces: it is read only here.
    IB_RunCorrection(src, dst, [&] {
        const IBEffectToneTables tone(shape.contrast);
        table[0] = IB_SampleTable(tone.r);
        table[1] = IB_SampleTable(tone.g);
        table[2] = IB_SampleTable(tone.b);
        IB_CopyInto(*src, work);
        ready = true;
    });
    if (!ready) return;
    gradeControl(work, *dst, level);
    work.Delete();
    RowScratch scratch(w);
    for (int y = 0; y < h; ++y) {
        PixelRow(dst->RowPtr(y), w, y, shape, table[0].data(), table[1].data(), table[2].data(),
                 scratch.r.data(), scratch.g.data(), scratch.b.data(), scratch.dark.data());
    }
}

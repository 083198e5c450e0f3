#include "Function/Effect/CIBPinhole.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Function/Effect/CIBSoftFocus.h"
#include "Function/Effect/IBEffectUtil.h"
#include "Function/IBToneUtil.h"
#include "Image/IBMath.h"

namespace {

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
    return shape.falloff * (r - shape.inner) * (r - shape.inner) * 65280.0;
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
        src->CopyTo(&work);
        ready = true;
    });
    if (!ready) return;
    gradeControl(work, *dst, level);
    work.Delete();
    for (int y = 0; y < h; ++y) {
        uint16_t* row = dst->RowPtr(y);
        for (int x = 0; x < w; ++x) {
            uint16_t* p = row + 3 * x;
            const double dark = Darkening(shape, x, y);
            int32_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = Limit88(table[c][p[c]] - dark);
            }
            Drain(rgb, shape.colour);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint16_t>(rgb[c]);
        }
    }
}

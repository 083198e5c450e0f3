// The fish-eye effect: the picture bulged around a centre like a wide-angle lens.
#include "Function/Effect/CIBFishEye.h"

#include <algorithm>
#include <cstdint>

#include "Function/Effect/IBEffectUtil.h"
#include "Function/IBToneUtil.h"
#include "Image/IBMath.h"

namespace {

// A level's A, B (second scaling) and C, D (first scaling).
constexpr double kCoefficients[3][4] = {
    {5700, 273, 8150, -67},
    {4300, 377, 8200, -71},
    {2900, 481, 8250, -75},
};

// Keeps a position within 0 .. last, so its whole part is a valid row or column index.
double ClampTo(double v, int last) {
    if (v <= 0) return 0;
    return v > last ? last : v;
}

}  // namespace

// Any other level gives nullptr, so a caller must check the level before reading the four values,
// as fishEye does.
const double* CIBFishEye::Coefficients(int level) {
    return level >= 1 && level <= 3 ? kCoefficients[level - 1] : nullptr;
}

// Must run before Normalise and Map: the scales start at 0 and Normalise divides by them. A 4000 x
// 3000 source gives scales of 1.
void CIBFishEye::SetUp(int w, int h, const CIBPoint& c) {
    width = w;
    height = h;
    centre = c;
    scaleX = w / 4000.0;
    scaleY = h / 3000.0;
}

// r is the distance from the centre to the farthest corner in 4000 x 3000 units. Dividing B and D
// by its square makes the quadratic terms weigh about the same there for any size or centre.
CIBFishEye::Normalised CIBFishEye::Normalise(double A, double B, double C, double D) const {
    const double sx = scaleX, sy = scaleY;
    const int mx = static_cast<int>(std::max(width - centre.x, centre.x) / sx);
    const int my = static_cast<int>(std::max(height - centre.y, centre.y) / sy);
    const double r = IBsqrt(static_cast<double>(mx) * mx + static_cast<double>(my) * my);
    const double k = sx * sx * sy * sy * (r * 128 / 2500) * (r * 2048 / 2500) * 8192;
    return {A / 8192, B / k, C / 8192, D / k};
}

// At level 1 with 4000 x 3000 and centre (2000, 1500), output (0, 0) has s1 of about 0.80 and
// lands on (400, 300); s2 of about 1.20 then gives a source near (73.1, 54.8).
void CIBFishEye::Map(const Normalised& k, int x, int y, double& sourceX, double& sourceY) const {
    const double sx2 = scaleX * scaleX, sy2 = scaleY * scaleY;
    const double dx = x - centre.x, dy = y - centre.y;
    const double s1 = (sy2 * dx * dx + sx2 * dy * dy) * k.d + k.c;
    // The first scaling ends on a whole pixel inside the image, and the second starts from that
    // rounded point.
    const int x1 = std::clamp(static_cast<int>(dx * s1 + centre.x), 0, width - 1);
    const int y1 = std::clamp(static_cast<int>(dy * s1 + centre.y), 0, height - 1);
    const double ex = x1 - centre.x, ey = y1 - centre.y;
    const double s2 = (sx2 * ey * ey + sy2 * ex * ex) * k.b + k.a;
    sourceX = ClampTo(ex * s2 + centre.x, width - 1);
    sourceY = ClampTo(ey * s2 + centre.y, height - 1);
}

void CIBFishEye::SourcePosition(int x, int y, double A, double B, double C, double D,
                                double& sourceX, double& sourceY) const {
    Map(Normalise(A, B, C, D), x, y, sourceX, sourceY);
}

// Needs SetUp first, and images that do not share pixels, since later rows may read source rows
// above them.
void CIBFishEye::allaxisDoble(CIBImageRAW8_8& src, CIBImageRAW8_8& dst, double A, double B,
                              double C, double D) {
    const Normalised k = Normalise(A, B, C, D);
    for (int y = 0; y < height; ++y) {
        uint16_t* out = dst.RowPtr(y);
        for (int x = 0; x < width; ++x) {
            double fxPos = 0, fyPos = 0;
            Map(k, x, y, fxPos, fyPos);
            const int ix = static_cast<int>(fxPos), iy = static_cast<int>(fyPos);
            const uint16_t* p = src.RowPtr(iy) + 3 * ix;
            uint16_t* o = out + 3 * x;
            // The last column and row have no right or lower neighbour, so the pixel is copied
            // unblended.
            if (ix >= width - 1 || iy >= height - 1) {
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
                continue;
            }
            const uint16_t* q = src.RowPtr(iy + 1) + 3 * ix;
            const double fx = fxPos - ix, fy = fyPos - iy;
            for (int c = 0; c < 3; ++c) {
                // The signed step truncates toward zero: 100 to 50 at 0.25 gives 100 - 12 = 88.
                const int top = p[c] + static_cast<int>((p[3 + c] - p[c]) * fx);
                const int bottom = q[c] + static_cast<int>((q[3 + c] - q[c]) * fx);
                o[c] = static_cast<uint16_t>(top + static_cast<int>((bottom - top) * fy));
            }
        }
    }
}

void CIBFishEye::fishEye(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int level, CIBPoint& c) {
    IB_RequireLevel(level, 1, 3);
    // The pixel checks come first, so src's size is read only after they pass.
    if (!IB_HasPixels(src) || !IB_HasPixels(dst) || c.x < 0 || c.y < 0 || c.x >= src->GetWidth() ||
        c.y >= src->GetHeight()) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    IB_RunCorrection(src, dst, [&] {
        // The mapping writes every pixel of dst, which must have the size of src.
        IB_PrepareDestination(src, dst);
        SetUp(src->GetWidth(), src->GetHeight(), c);
        const double* k = Coefficients(level);
        allaxisDoble(*src, *dst, k[0], k[1], k[2], k[3]);
    });
}

#include "Function/IB_Monotone_Conversion.h"

#include <cmath>

#include "Function/IBToneUtil.h"

void IB_Monotone_Conversion(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int angle) {
    IB_RequireImages(src, dst);
    IB_RunCorrection(src, dst, [&] {
        IB_PrepareDestination(src, dst);
        // The hue in radians with pi in single precision; no tint for a negative angle.
        const bool tint = angle >= 0;
        const double theta = tint ? (angle % 360) * 3.1415927410125732 / 180.0 : 0.0;
        const double su = tint ? std::sin(theta) : 0.0;
        const double cv = tint ? std::cos(theta) : 0.0;
        const int w = src->GetWidth();
        const int h = src->GetHeight();
        for (int y = 0; y < h; ++y) {
            const uint16_t* s = src->RowPtr(y);
            uint16_t* d = dst->RowPtr(y);
            for (int x = 0; x < w; ++x) {
                const double r = s[3 * x] / 256.0;
                const double g = s[3 * x + 1] / 256.0;
                const double b = s[3 * x + 2] / 256.0;
                const double lum = 0.3125 * r + 0.5625 * g + 0.125 * b;
                // Without a tint both factors are 0 and so are u and v.
                const double c = lum * 100.0 / 255.0 + 10.0;
                const double u = su * c;
                const double v = cv * c;
                d[3 * x] = IB_Sample88((lum + u) * 256.0);
                d[3 * x + 1] = IB_Sample88((lum - (2.0 * v + 5.0 * u) / 9.0) * 256.0);
                d[3 * x + 2] = IB_Sample88((lum + v) * 256.0);
            }
        }
    });
}

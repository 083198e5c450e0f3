// Tone curves of the dynamic-range table lutB: a standard curve of three straight lines joined
// by circular arcs that lifts the darkest face to its target, and the same curve scaled so that
// the face lands on the target after the blend with the lutA result by the mask.
#include <algorithm>
#include <cmath>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Function/AutoRevivo/IICCDrcWeight.h"
#include "Image/CIBException.h"

namespace {

constexpr int kQuarters = 1024;
constexpr int kFull = tagRVVMake3DInfo::kFullScale;

double RoundHalfAway(double v) {
    return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

int Fixed(double level) {
    return static_cast<int>(RoundHalfAway(level * 256.0));
}

void SetLevel(int* out, int x, double level) {
    out[4 * x] = Fixed(level);
}

// The arc that replaces the corner at (px, py) between a line of slope sIn arriving from the
// left over a segment of length lenIn and one of slope sOut leaving over lenOut; written only
// when its contact points lie within [lo, px] and [px, hi].
void Corner(int* out, double px, double py, double sIn, double sOut, double lenIn, double lenOut,
            double lo, double hi) {
    const double half = std::min(lenIn, lenOut) / 2.0;
    const double xa = px - half / std::sqrt(sIn * sIn + 1.0);
    const double ya = py - sIn * (px - xa);
    const double xb = px + half / std::sqrt(sOut * sOut + 1.0);
    const double yb = py + sOut * (xb - px);
    // Normals: (x - xa) + sIn (y - ya) = 0 and (x - xb) + sOut (y - yb) = 0.
    const double cy = (sIn * ya - sOut * yb + xa - xb) / (sIn - sOut);
    const double cx = xa - sIn * (cy - ya);
    const double r2 = (xa - cx) * (xa - cx) + (ya - cy) * (ya - cy);
    if (!(xa >= lo && xa <= px && xb >= px && xb <= hi)) return;
    for (int x = static_cast<int>(xa + 1.0); x <= static_cast<int>(xb) - 1; ++x) {
        if (x < 0 || x > 255) continue;
        const double dx = x - cx;
        SetLevel(out, x, cy + std::sqrt(std::max(0.0, r2 - dx * dx)));
    }
}

bool CornerApplies(double sIn, double sOut) {
    return sIn > sOut + 0.1 && sIn >= 0.001 && sOut >= 0.001 && std::fabs(sIn - sOut) >= 0.001;
}

double Length(double x0, double y0, double x1, double y1) {
    return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

}  // namespace

void Drc1DLUTInterpolation(int* table, int n, int step) {
    if (table == nullptr || step < 1 || n < step) return;
    for (int k = 0; k + step <= n - 1; k += step) {
        const int a = table[k];
        const int b = table[k + step];
        for (int j = 1; j < step; ++j) {
            table[k + j] =
                a + static_cast<int>(RoundHalfAway(j * (b - a) / static_cast<double>(step)));
        }
    }
    for (int i = n - step + 1; i <= n - 1; ++i) table[i] = table[n - step];
}

void DrcGetStandardToneCurve(int weight, tagRVVMake3DInfo* info, int* out) {
    const int Yt = static_cast<int>(info->tonedY);
    const int T = DrcCalcTargetY(Yt, weight);
    info->targetY = T;

    double k1 = 1.59;
    if (Yt > 16) {
        const double y16 = 16.0 * T / Yt;
        if (RoundHalfAway((16 - Yt) * 1.59 + T) < y16) {
            k1 = std::max(1.0, (T - y16) / (Yt - 16));
        }
    }

    int x1 = 150;
    double y1 = 150.0;
    double y16w = 16.0;
    bool knee = false;
    for (int x = 16; x <= 255; ++x) {
        const int v = Fixed((x - Yt) * k1 + T);
        out[4 * x] = v;
        if (v > 38400) {
            x1 = x - 1;
            y1 = (x1 - Yt) * k1 + T;
            knee = true;
            break;
        }
    }
    if (knee) y16w = out[4 * 16] / 256.0;

    double k2 = 0.72;
    double b2 = y1 - 0.72 * x1;
    if (RoundHalfAway(b2 + 183.6) < 255.0) {
        k2 = (255.0 - y1) / (255.0 - x1);
        b2 = y1 - k2 * x1;
    }
    int xe = 255;
    for (int x = std::max(x1, 0); x <= 255; ++x) {
        const int v = Fixed(x * k2 + b2);
        if (v > kFull) {
            xe = x - 1;
            for (int z = x; z <= 255; ++z) out[4 * z] = kFull;
            break;
        }
        out[4 * x] = v;
    }

    const double s0 = y16w / 16.0;
    for (int x = 0; x <= 16; ++x) SetLevel(out, x, x * s0);

    if (CornerApplies(s0, k1)) {
        Corner(out, 16.0, y16w, s0, k1, Length(0, 0, 16, y16w), Length(16, y16w, x1, y1), 0.0, x1);
    }
    if (CornerApplies(k1, k2)) {
        Corner(out, x1, y1, k1, k2, Length(16, y16w, x1, y1), Length(x1, y1, xe, 255.0), 16.0, xe);
    }
    Drc1DLUTInterpolation(out, kQuarters, 4);
}

void DrcGetToneCuvreLow(tagRVVMake3DInfo* info, const int* in, int* out) {
    const int toned = static_cast<int>(info->tonedY);
    const int i3 = in[std::clamp(4 * toned, 0, kQuarters - 4)] / 256;
    if (i3 == 0) throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    const int reference = static_cast<int>(info->referenceY);
    if (reference == 255) throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
    const int i6 = in[600] / 256;
    if (i6 == 0) throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);

    // A double quotient: as an integer it would be 0 below 255 and lose the blend.
    const double r = reference / 255.0;
    double gain = ((static_cast<int>(info->targetY) - toned * r) / (1.0 - r)) / i3;
    gain = std::min(gain, 255.0 / i6);
    for (int x = 0; x <= 255; ++x) {
        const double v = RoundHalfAway(in[4 * x] * gain);
        out[4 * x] = static_cast<int>(std::clamp(v, 0.0, static_cast<double>(kFull)));
    }
    Drc1DLUTInterpolation(out, kQuarters, 4);
}

void CIB_Make1DLUTforB(CIBParamPrv* prv, tagRVVMake3DInfo* info) {
    int standard[kQuarters] = {};
    int low[kQuarters] = {};
    DrcGetStandardToneCurve(prv->drcWeight, info, standard);
    DrcGetToneCuvreLow(info, standard, low);
    for (int q = 0; q < kQuarters - 1; ++q) {
        for (int k = 0; k < 64; ++k) {
            info->toneLut[64 * q + k] =
                static_cast<int>((k / 64.0) * low[q + 1] + (1.0 - k / 64.0) * low[q]);
        }
    }
    for (int i = 65472; i < tagRVVMake3DInfo::kToneSize; ++i) info->toneLut[i] = low[kQuarters - 1];
    ShadowControlLutB(info);
}

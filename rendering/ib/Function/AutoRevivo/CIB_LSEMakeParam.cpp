// The light-source estimation's parameter making: the colour adaptation's matrices.
#include <algorithm>
#include <cmath>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_LSE.h"
#include "Image/CIBGeometry.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Ycc {
    double y;
    double cb;
    double cr;
};

Ycc FromRgb(double r, double g, double b) {
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.1687 * r - 0.3312 * g + 0.5 * b,
            0.5 * r - 0.4187 * g - 0.0813 * b};
}

// Reads slot 3, the RGB record StoreColour writes beside the YCC skin colour in slot 2.
Ycc SkinOf(const CIBParamPrv* prv) {
    const LSEColorRecord& rgb = prv->lseColors[3];
    return FromRgb(rgb.value[0], rgb.value[1], rgb.value[2]);
}

// The share of the face strength in the corrections when the photo has face samples.
double FaceShare(const CIBParamPrv* prv) {
    return prv->lseFaceSamples.GetCount() > 0 ? prv->lseReliability / 100.0 : 1.0;
}

void Identity(double* m) {
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

// The point is truncated towards zero, so cb = -7.9 is tested as -7. It must lie on the right of
// all four edges, so the corners have to keep their turning direction.
bool InsideSkinRegion(double cb, double cr) {
    static constexpr CIBPoint kCorners[4] = {{-18, 14}, {-7, 10}, {-12, 26}, {-29, 32}};
    const CIBPoint p{static_cast<int32_t>(cb), static_cast<int32_t>(cr)};
    for (int i = 0; i < 4; ++i) {
        if (!IBQuadrangle_IsPointRightSide(p, kCorners[i], kCorners[(i + 1) % 4])) return false;
    }
    return true;
}

// The matrix that maps s onto t: a scale along s, then the rotation of s onto t.
void CastMatrix(const double* s, const double* t, double* out) {
    const double ls = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const double lt = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    if (!(ls > 0.0) || !(lt > 0.0)) {
        Identity(out);
        return;
    }
    const double sh[3] = {s[0] / ls, s[1] / ls, s[2] / ls};
    const double th[3] = {t[0] / lt, t[1] / lt, t[2] / lt};
    // S changes only the component along s: lengths 100 and 90 give k = -0.1, so s shrinks to 0.9
    // of itself while perpendicular vectors stay.
    const double k = lt / ls - 1.0;
    double S[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) S[i][j] = (i == j ? 1.0 : 0.0) + k * sh[i] * sh[j];
    }
    const double axis[3] = {sh[1] * th[2] - sh[2] * th[1], sh[2] * th[0] - sh[0] * th[2],
                            sh[0] * th[1] - sh[1] * th[0]};
    const double sn = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double cs = sh[0] * th[0] + sh[1] * th[1] + sh[2] * th[2];
    double R[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // Rotates about the common normal by the angle between s and t. For nearly parallel vectors R
    // stays the identity, as the axis would be divided by almost zero.
    if (sn >= 0.0001) {
        const double u[3] = {axis[0] / sn, axis[1] / sn, axis[2] / sn};
        const double ux[3][3] = {{0.0, -u[2], u[1]}, {u[2], 0.0, -u[0]}, {-u[1], u[0], 0.0}};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                R[i][j] = (i == j ? cs : 0.0) + sn * ux[i][j] + (1.0 - cs) * u[i] * u[j];
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[3 * i + j] = R[i][0] * S[0][j] + R[i][1] * S[1][j] + R[i][2] * S[2][j];
        }
    }
}

}  // namespace

// Cancel must run first, because the white search in CIB_LSEMakeParamCam02 passes the skin through
// the matrix and table it fills. Both steps leave prv untouched from 10000 upwards, which covers
// the 10000, 20000, 30000 and 40000 that sensing stores when it has no estimate.
void CIB_LSEMakeParam(CIBParamPrv* prv) {
    CIB_LSEMakeParamCancel(prv);
    CIB_LSEMakeParamCam02(prv);
}

void CIB_LSEMakeParamCancel(CIBParamPrv* prv) {
    const int T = prv->colorTemperature;
    if (T >= 10000) return;
    const LSETables& tables = CIB_LSETables();
    double ref[3];
    for (int c = 0; c < 3; ++c) ref[c] = tables.referenceSkin[0][c];
    for (int k = 1; k <= 5; ++k) {
        const int lo = 3000 + 1000 * (k - 1);
        if (T > lo && T <= lo + 1000) {
            // T = 4500 falls in k = 2 with lo = 4000 and f = 0.5, the mean of entries 1 and 2. Up
            // to 3000 entry 0 stays in use.
            const double f = (T - lo) * 0.001;
            for (int c = 0; c < 3; ++c) {
                ref[c] =
                    (1.0 - f) * tables.referenceSkin[k - 1][c] + f * tables.referenceSkin[k][c];
            }
        }
    }
    if (T > 8000) {
        for (int c = 0; c < 3; ++c) ref[c] = tables.referenceSkin[5][c];
    }
    const Ycc s = SkinOf(prv);
    const Ycc r = FromRgb(ref[0], ref[1], ref[2]);

    // Weight of the skin correction by luma: full below the skin, then falling to zero at 255.
    // With s.y = 155, level 205 gets 50 / 100 = 0.5.
    for (int i = 0; i < 256; ++i) {
        if (i < s.y) {
            prv->cam02Table[i] = 1.0;
        } else {
            prv->cam02Table[i] = s.y < 255.0 ? (255.0 - i) / (255.0 - s.y) : 0.0;
        }
    }

    // The skin is pulled towards the reference only when both point the same way.
    const double ls = std::sqrt(s.cb * s.cb + s.cr * s.cr);
    const double lr = std::sqrt(r.cb * r.cb + r.cr * r.cr);
    double a = 0.0;
    if (ls > 0.0 && lr > 0.0) {
        // Rounding can push the quotient just past 1.0, where acos returns NaN.
        const double cosine = std::clamp((s.cb * r.cb + s.cr * r.cr) / (ls * lr), -1.0, 1.0);
        const double theta = std::acos(cosine) * 180.0 / kPi;
        a = theta <= 20.0 ? 1.0 - theta / 20.0 : 0.0;
    }
    // The pull may only lower cb and raise cr, so a skin already past the reference in either one
    // is left alone.
    if (s.cb < r.cb || s.cr > r.cr) a = 0.0;
    const double strength = a * prv->indoorReliability / 100.0 * FaceShare(prv);
    const double sv[3] = {s.y, s.cb, s.cr};
    // Luma is equal on both sides, so for the skin itself the matrix moves only chroma. An angle
    // of 5 degrees, an indoor reliability of 80 and no face samples give 0.75 * 0.8 = 0.6 of the
    // way to the reference.
    const double tv[3] = {s.y, (1.0 - strength) * s.cb + strength * r.cb,
                          (1.0 - strength) * s.cr + strength * r.cr};
    if (strength == 0.0) {
        Identity(prv->cam02Param);
    } else {
        CastMatrix(sv, tv, prv->cam02Param);
    }
    for (double v : prv->cam02Param) {
        if (!std::isfinite(v)) throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    }
}

// Searches for the white that, once adapted out, brings the skin closest to its target chroma.
// That white goes as X, Y, Z into lseResults 1 to 3, and a factor goes into lseResults 0.
void CIB_LSEMakeParamCam02(CIBParamPrv* prv) {
    const int T = prv->colorTemperature;
    if (T >= 10000) return;
    const LSETables& tables = CIB_LSETables();
    double wcb = tables.whiteCb[0];
    double wcr = tables.whiteCr[0];
    for (int k = 1; k < 7; ++k) {
        const double lo = tables.whiteTemperature[k - 1];
        const double hi = tables.whiteTemperature[k];
        if (T > lo && T <= hi) {
            const double f = (T - lo) / (hi - lo);
            wcb = (1.0 - f) * tables.whiteCb[k - 1] + f * tables.whiteCb[k];
            wcr = (1.0 - f) * tables.whiteCr[k - 1] + f * tables.whiteCr[k];
        }
    }
    if (T > tables.whiteTemperature[6]) {
        wcb = tables.whiteCb[6];
        wcr = tables.whiteCr[6];
    }
    // 3000 gives 1000 and 8000 gives 500, which at f = 1.0 become factors of 0.6 and 0.8 below.
    const double h = T <= 5500 ? (5500 - T) * 0.4 : (T - 5500) * 0.2;

    const Ycc s = SkinOf(prv);
    double gcb = 0.0;
    double gcr = 0.0;
    CIB_LSECalcTargetSkinColor(s.cb, s.cr, gcb, gcr);
    const double d0 = std::hypot(s.cb - gcb, s.cr - gcr);
    Ycc c{};
    ApplyCanselingforFace(s.y, s.cb, s.cr, c.y, c.cb, c.cr, prv);

    const LSEColorRecord& high = prv->lseColors[0];
    const double hcb = high.value[1];
    const double hcr = high.value[2];
    const double yw = high.value[0] < 246 ? 245.0 : high.value[0];

    double best = 1000.0;
    double bestCb = 0.0;
    double bestCr = 0.0;
    // Tries ten whites, from the locus point at u = 0 to nine tenths of the way to the measured
    // highlight.
    for (int u = 0; u < 10; ++u) {
        const double bcb = ((10 - u) * wcb + u * hcb) / 10.0;
        const double bcr = ((10 - u) * wcr + u * hcr) / 10.0;
        // A white must have higher cb and lower cr than the corrected skin and lie more than 15
        // away. If none does, best stays 1000 and any d0 up to 1000 leads to the fallback.
        if (!(bcb > c.cb && c.cr > bcr && std::hypot(c.cb - bcb, c.cr - bcr) > 15.0)) continue;
        double wx = 0.0;
        double wy = 0.0;
        double wz = 0.0;
        YCCtoXYZ(yw, bcb, bcr, wx, wy, wz);
        Ycc adapted{};
        ApplyCIECAMO2(s.y, s.cb, s.cr, adapted.y, adapted.cb, adapted.cr, wx, wy, wz, 1.0, prv);
        const double n = std::hypot(adapted.cb - gcb, adapted.cr - gcr);
        if (n < best) {
            best = n;
            bestCb = bcb;
            bestCr = bcr;
        }
    }
    Ycc white{255.0, 0.0, 0.0};
    if (best < d0) {
        const double f = prv->indoorReliability / 100.0 * FaceShare(prv);
        prv->lseResults[0] = 1.0 - h * f / 2500.0;
        white = {255.0 - (255.0 - yw) * f, bestCb * f, bestCr * f};
    } else {
        prv->lseResults[0] = 1.0;
        // Zero weights make ApplyCanselingforFace return its input, so the fallback drops the skin
        // correction together with the tinted white.
        std::fill(std::begin(prv->cam02Table), std::end(prv->cam02Table), 0.0);
    }
    YCCtoXYZ(white.y, white.cb, white.cr, prv->lseResults[1], prv->lseResults[2],
             prv->lseResults[3]);
    for (double v : prv->lseResults) {
        if (!std::isfinite(v)) throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    }
}

// Walks from the colour towards -17, 22 in twentieths and keeps the first point inside the region,
// the one nearest the start. From 3, 2 the first hit is n = 9, giving -8, 13. With no hit the
// input comes back unchanged.
void CIB_LSECalcTargetSkinColor(double cb, double cr, double& outCb, double& outCr) {
    outCb = cb;
    outCr = cr;
    if (InsideSkinRegion(cb, cr)) return;
    for (int n = 19; n >= 1; --n) {
        const int h = 20 - n;
        const double pcb = (n * cb - 17.0 * h) / 20.0;
        const double pcr = (n * cr + 22.0 * h) / 20.0;
        if (InsideSkinRegion(pcb, pcr)) {
            outCb = pcb;
            outCr = pcr;
            return;
        }
    }
}

void ApplyCanselingforFace(double y, double cb, double cr, double& outY, double& outCb,
                           double& outCr, CIBParamPrv* prv) {
    const double* M = prv->cam02Param;
    // Keeps the index within the 256 entries; a y that is not finite has no defined int value and
    // uses level 0.
    const int level = std::isfinite(y) ? static_cast<int>(std::clamp(y, 0.0, 255.0)) : 0;
    const double w = prv->cam02Table[level];
    const double my = M[0] * y + M[1] * cb + M[2] * cr;
    const double mcb = M[3] * y + M[4] * cb + M[5] * cr;
    const double mcr = M[6] * y + M[7] * cb + M[8] * cr;
    outY = y + w * (my - y);
    outCb = cb + w * (mcb - cb);
    outCr = cr + w * (mcr - cr);
}

// Applies the skin correction first, then CIECAM02 in place; if the latter fails, the
// skin-corrected colour remains.
void ApplyCIECAMO2(double y, double cb, double cr, double& outY, double& outCb, double& outCr,
                   double whiteX, double whiteY, double whiteZ, double degree, CIBParamPrv* prv) {
    ApplyCanselingforFace(y, cb, cr, outY, outCb, outCr, prv);
    CIECAM02(whiteX, whiteY, whiteZ, degree, outY, outCb, outCr);
}

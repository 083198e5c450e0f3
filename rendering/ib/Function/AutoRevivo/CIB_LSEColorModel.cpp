// The colour appearance model of the light-source estimation's colour adaptation.
#include <cmath>
#include <cstdio>

#include "Function/AutoRevivo/CIB_LSE.h"
#include "Image/CIBException.h"

namespace {

constexpr double kPi = 3.141592653589793;

using Mat3 = double[3][3];

// Must stay the exact inverse of kCat02Inv, as kHpe must of kHpeInv: Forward and Inverse cancel
// each other only while both pairs match.
constexpr Mat3 kCat02 = {
    {0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
constexpr Mat3 kCat02Inv = {{1.096123820835514, -0.278869000218287, 0.182745179382773},
                            {0.454369041975359, 0.473533154307412, 0.072097803717229},
                            {-0.009627608738429, -0.005698031216113, 1.015325639954543}};
constexpr Mat3 kHpe = {{0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};
constexpr Mat3 kHpeInv = {{1.910196834052035, -1.112123892787875, 0.201907956767499},
                          {0.370950088248689, 0.629054257392613, -0.000008055142184},
                          {0.0, 0.0, 1.0}};

void Mul(const Mat3& m, const double* v, double* out) {
    const double a = v[0];
    const double b = v[1];
    const double c = v[2];
    for (int k = 0; k < 3; ++k) out[k] = m[k][0] * a + m[k][1] * b + m[k][2] * c;
}

[[noreturn]] void NotComputable() {
    throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
}

// Everything of the model that depends only on the viewing conditions.
struct Model {
    double D;
    double F;
    double c;
    double Nc;
    double FL;
    double n;
    double Nbb;
    double z;
    double gain[3];  // per-channel adaptation gains on the CAT02 responses
    double Aw;

    // The order of steps matters. Compressed reads FL and gain, and Achromatic reads Nbb, so all
    // three must be set before Aw can be derived from the white.
    explicit Model(const TCLViewingConditions* vc) {
        static constexpr TCLViewingConditions kDefault = {18.0, 1.0,   0.69,  1.0,  20.0,
                                                          -1.0, 96.42, 100.0, 82.49};
        const TCLViewingConditions& v = vc != nullptr ? *vc : kDefault;
        if (v.Yb == 0.0 || v.whiteY == 0.0) NotComputable();
        F = v.F;
        c = v.c;
        Nc = v.Nc;
        D = v.D;
        // The negated range test also replaces a NaN. The default's -1.0 comes here: F = 1.0 and
        // La = 20.0 give 1.0 - exp(-62 / 92) / 3.6, about 0.858.
        if (!(D >= 0.0 && D <= 1.0)) {
            D = v.F * (1.0 - std::exp(-(v.La + 42.0) / 92.0) / 3.6);
        }
        const double k = 1.0 / (5.0 * v.La + 1.0);
        const double k4 = k * k * k * k;
        FL = 0.2 * k4 * (5.0 * v.La) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * v.La);
        n = v.Yb / v.whiteY;
        Nbb = 0.725 * std::pow(1.0 / n, 0.2);
        z = 1.48 + std::sqrt(n);
        const double white[3] = {v.whiteX, v.whiteY, v.whiteZ};
        double rgbW[3];
        Mul(kCat02, white, rgbW);
        // At D = 1.0 each gain carries the white's response to whiteY, which makes the three
        // equal; at D = 0.0 each gain is 1.0 and nothing adapts. A zero response in rgbW gives a
        // non-finite gain, which makes Aw a NaN and ends in the throw below.
        for (int i = 0; i < 3; ++i) gain[i] = v.whiteY * D / rgbW[i] + 1.0 - D;
        double aw[3];
        Compressed(white, aw);
        Aw = Achromatic(aw);
        if (!(Aw > 0.0)) NotComputable();
    }

    // The post-adaptation compressed cone responses of an X, Y, Z colour.
    void Compressed(const double* xyz, double* out) const {
        double rgb[3];
        Mul(kCat02, xyz, rgb);
        for (int i = 0; i < 3; ++i) rgb[i] *= gain[i];
        double xyzc[3];
        Mul(kCat02Inv, rgb, xyzc);
        double p[3];
        Mul(kHpe, xyzc, p);
        for (int i = 0; i < 3; ++i) {
            // The magnitude is used because a negative base under a fractional exponent gives NaN;
            // the sign returns below. r stays under 400, a ceiling Inverse relies on.
            const double t = std::pow(FL * std::fabs(p[i]) / 100.0, 0.42);
            const double r = 400.0 * t / (27.13 + t);
            out[i] = (p[i] < 0.0 ? -r : r) + 0.1;
        }
    }

    double Achromatic(const double* a) const {
        // The 0.305 cancels the 0.1 that Compressed adds to each response: 2 * 0.1 + 0.1 + 0.1 /
        // 20 = 0.305, so black comes out at zero up to rounding.
        return (2.0 * a[0] + a[1] + a[2] / 20.0 - 0.305) * Nbb;
    }

    double ChromaFactor() const { return std::pow(1.64 - std::pow(0.29, n), 0.73); }

    void Forward(const double* xyz, double* jch) const {
        double p[3];
        Compressed(xyz, p);
        const double a = p[0] - 12.0 * p[1] / 11.0 + p[2] / 11.0;
        const double b = (p[0] + p[1] - 2.0 * p[2]) / 9.0;
        double h = std::atan2(b, a) * 180.0 / kPi;
        if (h < 0.0) h += 360.0;
        const double A = Achromatic(p);
        if (A < 0.0) NotComputable();
        const double J = 100.0 * std::pow(A / Aw, c * z);
        const double et = 0.25 * (std::cos(h * kPi / 180.0 + 2.0) + 3.8);
        const double t = (50000.0 / 13.0 * Nc * Nbb * et * std::sqrt(a * a + b * b)) /
                         (p[0] + p[1] + 21.0 / 20.0 * p[2]);
        const double C = std::pow(t, 0.9) * std::sqrt(J / 100.0) * ChromaFactor();
        jch[0] = J;
        jch[1] = C;
        jch[2] = h;
    }

    // Runs Forward backwards: t and A come from C and J, a and b are solved along the hue, the
    // compressed responses are rebuilt, and then compression, gains and matrices are undone in
    // reverse order.
    void Inverse(const double* jch, double* xyz) const {
        const double J = jch[0];
        const double C = jch[1];
        const double h = jch[2] * kPi / 180.0;
        if (J < 0.0) NotComputable();
        // J = 0.0 would divide by zero; t = 0.0 instead skips the hue solution and leaves a and b
        // at zero.
        const double t =
            J > 0.0 ? std::pow(C / (std::sqrt(J / 100.0) * ChromaFactor()), 1.0 / 0.9) : 0.0;
        const double et = 0.25 * (std::cos(h + 2.0) + 3.8);
        const double A = Aw * std::pow(J / 100.0, 1.0 / (c * z));
        const double p2 = A / Nbb + 0.305;
        const double p3 = 21.0 / 20.0;
        double a = 0.0;
        double b = 0.0;
        if (t > 0.0) {
            const double p1 = (50000.0 / 13.0 * Nc * Nbb * et) / t;
            const double sh = std::sin(h);
            const double ch = std::cos(h);
            // Divides by the larger of sine and cosine, which is at least about 0.707 in
            // magnitude. At h = 0 the sine is zero and only the other branch works.
            if (std::fabs(sh) >= std::fabs(ch)) {
                const double p4 = p1 / sh;
                b = p2 * (2.0 + p3) * (460.0 / 1403.0) /
                    (p4 + (2.0 + p3) * (220.0 / 1403.0) * (ch / sh) - 27.0 / 1403.0 +
                     p3 * (6300.0 / 1403.0));
                a = b * ch / sh;
            } else {
                const double p5 = p1 / ch;
                a = p2 * (2.0 + p3) * (460.0 / 1403.0) /
                    (p5 + (2.0 + p3) * (220.0 / 1403.0) -
                     (27.0 / 1403.0 - p3 * (6300.0 / 1403.0)) * (sh / ch));
                b = a * sh / ch;
            }
        }
        // Solves the definitions of p2, a and b for the three responses. Black as a check: p2 =
        // 0.305 with a = b = 0.0 gives 460 * 0.305 / 1403 = 0.1, the offset taken off next.
        const double pa[3] = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                              (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                              (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        double p[3];
        for (int i = 0; i < 3; ++i) {
            const double d = pa[i] - 0.1;
            const double m = std::fabs(d);
            // Holds only for m below 400. From there on the quotient is infinite or negative, the
            // result is not finite, and Transform's check throws.
            const double v = 100.0 / FL * std::pow(27.13 * m / (400.0 - m), 1.0 / 0.42);
            p[i] = d < 0.0 ? -v : v;
        }
        double xyzc[3];
        Mul(kHpeInv, p, xyzc);
        double rgb[3];
        Mul(kCat02, xyzc, rgb);
        for (int i = 0; i < 3; ++i) rgb[i] /= gain[i];
        Mul(kCat02Inv, rgb, xyz);
    }
};

void CheckFinite(const double* v) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i])) throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    }
}

// Builds the model once and applies step to count packed triples. Each step reads its triple
// before writing, so in and out may be the same array. A throw part way leaves the earlier triples
// converted, and the failing one may have been written too. A null vc selects the model's default
// conditions.
template <class Step>
void Transform(const double* in, double* out, const TCLViewingConditions* vc, int count,
               Step step) {
    if (in == nullptr || out == nullptr || count <= 0) NotComputable();
    const Model m(vc);
    for (int i = 0; i < count; ++i) {
        (m.*step)(in + 3 * i, out + 3 * i);
        CheckFinite(out + 3 * i);
    }
}

// sRGB curve keeping the sign, decoding and encoding direction.
double Linearise(double v) {
    // Working on the magnitude keeps colours outside the RGB gamut usable, as pow of a negative
    // base would be NaN. 0.5 decodes to about 0.214.
    const double a = std::fabs(v);
    const double l = a <= 0.03928 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return v < 0.0 ? -l : l;
}

double Encode(double v) {
    const double a = std::fabs(v);
    const double e = a <= 0.00304 ? 12.92 * a : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
    return v < 0.0 ? -e : e;
}

double LabF(double t) {
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double LabFInv(double f) {
    // Tests the cube instead of f, so the switch lies at the same 0.008856 as in LabF.
    const double t = f * f * f;
    return t > 0.008856 ? t : (f - 16.0 / 116.0) / 7.787;
}

}  // namespace

void TCLTransformXYZtoJCH(const double* xyz, double* jch, const TCLViewingConditions* vc,
                          int count) {
    Transform(xyz, jch, vc, count, &Model::Forward);
}

void TCLTransformJCHtoXYZ(const double* jch, double* xyz, const TCLViewingConditions* vc,
                          int count) {
    Transform(jch, xyz, vc, count, &Model::Inverse);
}

// cb and cr are centred on zero, and the results put white at 100: 255, 0, 0 gives 95.05, 100.0,
// 108.9. std::fmax removes negative results and also turns a NaN into 0.0.
void YCCtoXYZ(double y, double cb, double cr, double& X, double& Y, double& Z) {
    const double r = Linearise((y + 1.401978 * cr) / 255.0);
    const double g = Linearise((y - 0.34412 * cb - 0.71411 * cr) / 255.0);
    const double b = Linearise((y + 1.771973 * cb) / 255.0);
    X = std::fmax(100.0 * (0.4124 * r + 0.3576 * g + 0.1805 * b), 0.0);
    Y = std::fmax(100.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b), 0.0);
    Z = std::fmax(100.0 * (0.0193 * r + 0.1192 * g + 0.9505 * b), 0.0);
}

void XYZtoYCC(double X, double Y, double Z, double& y, double& cb, double& cr) {
    const double x = X / 100.0;
    const double yy = Y / 100.0;
    const double z = Z / 100.0;
    const double R = 255.0 * Encode(3.241 * x - 1.5374 * yy - 0.4986 * z);
    const double G = 255.0 * Encode(-0.9692 * x + 1.876 * yy + 0.0416 * z);
    const double B = 255.0 * Encode(0.0556 * x - 0.204 * yy + 1.057 * z);
    const double lum = 0.299 * R + 0.587 * G + 0.114 * B;
    // Only luma is limited to 0..255. A NaN luma becomes 0.0 here, so bad input shows up in cb and
    // cr alone.
    y = lum > 0.0 ? std::fmin(lum, 255.0) : 0.0;
    cb = -0.1687 * R - 0.3312 * G + 0.5 * B;
    cr = 0.5 * R - 0.4187 * G - 0.0813 * B;
}

// Takes the colour's appearance under the given white and rebuilds it under the white 95.04,
// 100.0, 108.89, with the other conditions unchanged. The references are assigned only after the
// finite check, so a failure can't leave a half-updated colour.
void CIECAM02(double whiteX, double whiteY, double whiteZ, double degree, double& y, double& cb,
              double& cr) {
    try {
        double xyz[3];
        YCCtoXYZ(y, cb, cr, xyz[0], xyz[1], xyz[2]);
        TCLViewingConditions vc = {20.0, 1.0, 0.69, 1.0, 38.197, degree, whiteX, whiteY, whiteZ};
        double jch[3];
        TCLTransformXYZtoJCH(xyz, jch, &vc, 1);
        vc.whiteX = 95.04;
        vc.whiteY = 100.0;
        vc.whiteZ = 108.89;
        TCLTransformJCHtoXYZ(jch, xyz, &vc, 1);
        double out[3];
        XYZtoYCC(xyz[0], xyz[1], xyz[2], out[0], out[1], out[2]);
        CheckFinite(out);
        y = out[0];
        cb = out[1];
        cr = out[2];
    } catch (const CIBException&) {
        // The colour stays as it was.
    }
}

void XYZtoLAB(double* lab, double X, double Y, double Z, double Xn, double Yn, double Zn) {
    const double yr = Y / Yn;
    const double fy = LabF(yr);
    lab[0] = yr > 0.008856 ? 116.0 * fy - 16.0 : 903.3 * yr;
    lab[1] = 500.0 * (LabF(X / Xn) - fy);
    lab[2] = 200.0 * (fy - LabF(Z / Zn));
}

void LABtoXYZ(double* xyz, double L, double a, double b, double Xn, double Yn, double Zn) {
    // Holds in the linear range too, since 903.3 / 116 is about 7.787, the slope LabF uses. The
    // limit on the next line, about 8.0, matches the switch in XYZtoLAB.
    const double fy = (L + 16.0) / 116.0;
    const double yr = L > 903.3 * 0.008856 ? fy * fy * fy : L / 903.3;
    xyz[0] = Xn * LabFInv(fy + a / 500.0);
    xyz[1] = Yn * yr;
    xyz[2] = Zn * LabFInv(fy - b / 200.0);
}

void CIB_LSETestCIECAM02() {
    FILE* f = std::fopen("LSEtestCIECAM02.csv", "a");
    if (f == nullptr) return;
    const TCLViewingConditions vc = {20.0, 1.0, 0.69, 1.0, 38.197, 1.0, 95.04, 100.0, 108.89};
    for (int i = 0; i <= 10; ++i) {
        // A ramp from black to white through a warm skin-like colour.
        const double y = 25.5 * i;
        double xyz[3];
        YCCtoXYZ(y, -0.8 * i, 1.0 * i, xyz[0], xyz[1], xyz[2]);
        // A throw before the first write prints these zeros; results that are not finite are
        // already stored when the check throws, and are printed as they are.
        double jch[3] = {0.0, 0.0, 0.0};
        try {
            TCLTransformXYZtoJCH(xyz, jch, &vc, 1);
        } catch (const CIBException&) {
        }
        std::fprintf(f, "%d, %f, %f, %f, %f, %f, %f, %f\n", i, y, xyz[0], xyz[1], xyz[2], jch[0],
                     jch[1], jch[2]);
    }
    std::fclose(f);
}

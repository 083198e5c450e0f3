// Tests of IPPColorHelpers: colour routines exported for outside use, with plain linkage.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Function/AutoRevivo/IPPColorHelpers.h"

namespace {

using Interpolator = void (*)(int, int, int, short*, short*, short*, const unsigned char*);

// One row per interpolation routine, so the same test bodies can drive tables of different size
// and byte layout. An input is split by step: input / step is the grid cell and input % step the
// position inside it. With step 16, input 100 lies in cell 6 at 4/16.
struct Family {
    const char* name;
    Interpolator fn;
    int points;
    int step;
    int stride[3];  // index stride of x, y, z
    bool reversed;  // bytes 2, 1, 0 -> outputs 1, 2, 3
};

// The strides must match the memory order the routine reads. In the first two rows z moves fastest
// and x slowest; in the third x moves fastest, and the three bytes of each entry are reversed as
// well. Each largest stride is points squared: 289, 256 and 1089.
const Family kFamilies[] = {
    {"G17", IPP_3DLUTEXTG17, 17, 16, {289, 17, 1}, false},
    {"G16", IPP_3DLUTEXTG16, 16, 17, {256, 16, 1}, false},
    {"G33BGR", IPP_3DLUTEXTG33BGR, 33, 8, {1, 33, 1089}, true},
};

// Counts entries, not bytes, so callers multiply by 3. For G17 the point (1, 2, 3) is entry 289 +
// 34 + 3 = 326, whose bytes start at 978.
int Index(const Family& f, int i, int j, int k) {
    return i * f.stride[0] + j * f.stride[1] + k * f.stride[2];
}

// Random bytes make a swapped axis or channel show up, which a smooth or symmetric table could
// hide.
TEST(IPPColorHelpers, GridPointReturnsItsBytes) {
    for (const Family& f : kFamilies) {
        // Exactly the table's size, so that a read past it is seen by AddressSanitizer.
        std::vector<unsigned char> table(3 * f.points * f.points * f.points);
        // The fixed seed gives each run the same table, so a failure can be repeated.
        std::mt19937 rng(7);
        for (unsigned char& b : table) b = static_cast<unsigned char>(rng() & 255);
        const int last = 255 / f.step;  // the last grid point an 8-bit input reaches
        const int probes[][3] = {
            {0, 0, 0}, {1, 2, 3}, {last, 0, last}, {last, last, last}, {3, last, 1}};
        for (const auto& p : probes) {
            short o[3];
            // Multiples of step fall exactly on a grid point, so no neighbour may contribute and
            // the output must be the stored bytes. The highest input is 15 * 16 = 240, 15 * 17 =
            // 255 or 31 * 8 = 248.
            f.fn(p[0] * f.step, p[1] * f.step, p[2] * f.step, &o[0], &o[1], &o[2], table.data());
            const unsigned char* e = &table[3 * Index(f, p[0], p[1], p[2])];
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(o[c], e[f.reversed ? 2 - c : c])
                    << f.name << " " << p[0] << "," << p[1] << "," << p[2] << " channel " << c;
            }
        }
    }
}

// A table whose entries are linear in the grid coordinates interpolates exactly (up to the
// final rounding) in every tetrahedron.
TEST(IPPColorHelpers, LinearTableInterpolatesExactly) {
    for (const Family& f : kFamilies) {
        // Rounded down so that the largest entry still fits a byte: 15 * 16 = 240, 17 * 15 = 255
        // and 7 * 32 = 224.
        const int scale = 255 / (f.points - 1);  // 15, 17, 7
        std::vector<unsigned char> table(3 * f.points * f.points * f.points);
        for (int i = 0; i < f.points; ++i) {
            for (int j = 0; j < f.points; ++j) {
                for (int k = 0; k < f.points; ++k) {
                    unsigned char* e = &table[3 * Index(f, i, j, k)];
                    const int v[3] = {scale * i, scale * j, scale * k};
                    for (int c = 0; c < 3; ++c)
                        e[f.reversed ? 2 - c : c] = static_cast<unsigned char>(v[c]);
                }
            }
        }
        // The order of the fractions inside a cell selects the tetrahedron, so the triples vary
        // that order; 77, 77 gives a tie between x and y. Input 255 with step 16 or 8 lies in the
        // last cell and needs the outermost grid point, which no input hits exactly.
        const int inputs[][3] = {{0, 0, 0},     {5, 9, 13},      {13, 9, 5},
                                 {9, 13, 5},    {100, 200, 50},  {77, 77, 200},
                                 {254, 1, 128}, {255, 255, 255}, {250, 3, 251}};
        for (const auto& in : inputs) {
            short o[3];
            f.fn(in[0], in[1], in[2], &o[0], &o[1], &o[2], table.data());
            for (int c = 0; c < 3; ++c) {
                // Adding half a step before the division rounds to nearest. For G17 and input 100
                // this is (1500 + 8) / 16 = 94; for G16 scale equals step, so the output is the
                // input itself.
                EXPECT_EQ(o[c], (scale * in[c] + f.step / 2) / f.step)
                    << f.name << " " << in[0] << "," << in[1] << "," << in[2] << " channel " << c;
            }
        }
    }
}

TEST(IPPColorHelpers, InputsOutsideTheByteRangeAreLimited) {
    std::vector<unsigned char> table(3 * 16 * 16 * 16, 0);
    // Only the first byte of the entry is set, which is why only the first output is checked
    // below.
    table[3 * (16 * 16 * 16 - 1)] = 200;  // last grid point
    short a, b, c;
    // Limited to 255, every axis lands on grid point 15 (255 / 17) with no fraction, giving the
    // undiluted 200. The negative inputs below must end at entry 0, which holds 0.
    IPP_3DLUTEXTG16(300, 1000, 256, &a, &b, &c, table.data());
    EXPECT_EQ(a, 200);
    IPP_3DLUTEXTG16(-5, -1, -100, &a, &b, &c, table.data());
    EXPECT_EQ(a, 0);
}

// Chroma is signed and centred on 0 here, without the offset of 128, so a grey has cb = cr = 0.
// One level of difference is allowed for rounding.
TEST(IPPColorHelpers, GreysStayGrey) {
    for (int v = 0; v <= 255; v += 5) {
        short r, g, b;
        IPP_sYCC8toaRGB8(v, 0, 0, &r, &g, &b);
        EXPECT_LE(std::abs(r - g), 1) << v;
        EXPECT_LE(std::abs(b - g), 1) << v;
        short y, cb, cr;
        IPP_aRGB8tosYCC8(v, v, v, &y, &cb, &cr);
        EXPECT_LE(std::abs(cb), 1) << v;
        EXPECT_LE(std::abs(cr), 1) << v;
    }
}

// Little CMS with an in-memory Adobe RGB (1998) profile and its sRGB profile; BT.601 on top.
class LittleCms {
public:
    // Both directions are built once and reused for every sample. The one gamma curve serves all
    // three channels and is freed once, after the profile has taken its own copy.
    LittleCms() {
        const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        m_adobe = cmsCreateRGBProfile(&d65, &primaries, curves);
        cmsFreeToneCurve(gamma);
        m_srgb = cmsCreate_sRGBProfile();
        m_toAdobe = cmsCreateTransform(m_srgb, TYPE_RGB_DBL, m_adobe, TYPE_RGB_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
        m_toSrgb = cmsCreateTransform(m_adobe, TYPE_RGB_DBL, m_srgb, TYPE_RGB_DBL,
                                      INTENT_RELATIVE_COLORIMETRIC, 0);
    }
    ~LittleCms() {
        cmsDeleteTransform(m_toAdobe);
        cmsDeleteTransform(m_toSrgb);
        cmsCloseProfile(m_adobe);
        cmsCloseProfile(m_srgb);
    }
    // Converts one pixel of three doubles in the range 0 to 1, not 0 to 255; callers scale.
    void SrgbToAdobe(const double* in, double* out) const { cmsDoTransform(m_toAdobe, in, out, 1); }
    void AdobeToSrgb(const double* in, double* out) const { cmsDoTransform(m_toSrgb, in, out, 1); }

private:
    cmsHPROFILE m_adobe;
    cmsHPROFILE m_srgb;
    cmsHTRANSFORM m_toAdobe;
    cmsHTRANSFORM m_toSrgb;
};

// Walks a coarse grid of Y, cb, cr and uses the BT.601 inverse followed by Little CMS as the
// reference.
TEST(IPPColorHelpers, SYccToAdobeAgreesWithLittleCms) {
    const LittleCms cms;
    int compared = 0;
    for (int Y = 0; Y <= 255; Y += 15) {
        for (int cb = -120; cb <= 120; cb += 20) {
            for (int cr = -120; cr <= 120; cr += 20) {
                const double rgb[3] = {(Y + 1.402 * cr) / 255.0,
                                       (Y - 0.344136 * cb - 0.714136 * cr) / 255.0,
                                       (Y + 1.772 * cb) / 255.0};
                // Many triples describe no sRGB colour and are skipped: Y = 0 with cb = 20 makes
                // green negative, while Y = 120, cb = 20, cr = 0 gives about 0.47, 0.44, 0.61 and
                // is compared.
                bool inside = true;
                for (double c : rgb) inside = inside && c >= 0.0 && c <= 1.0;
                if (!inside) continue;
                double adobe[3];
                cms.SrgbToAdobe(rgb, adobe);
                short o[3];
                IPP_sYCC8toaRGB8(Y, cb, cr, &o[0], &o[1], &o[2]);
                for (int c = 0; c < 3; ++c) {
                    // The linear stage has 12 bits (0 .. 4080): its first step spans Adobe RGB
                    // levels 0 .. 5.8, so below level 8 the step is the tolerance.
                    const double expected = 255.0 * std::clamp(adobe[c], 0.0, 1.0);
                    EXPECT_NEAR(o[c], expected, expected < 8.0 ? 6.0 : 2.0)
                        << Y << " " << cb << " " << cr << " channel " << c;
                }
                ++compared;
            }
        }
    }
    // Guards against a filter that rejects nearly everything, which would let the test pass
    // without comparing; the grid has 18 * 13 * 13 = 3042 triples.
    EXPECT_GT(compared, 300);
}

TEST(IPPColorHelpers, AdobeToSYccAgreesWithLittleCmsAndComesBack) {
    const LittleCms cms;
    int compared = 0;
    for (int r = 0; r <= 255; r += 17) {
        for (int g = 0; g <= 255; g += 17) {
            for (int b = 0; b <= 255; b += 17) {
                const double adobe[3] = {r / 255.0, g / 255.0, b / 255.0};
                double srgb[3];
                cms.AdobeToSrgb(adobe, srgb);
                bool inside = true;
                for (double c : srgb) inside = inside && c >= 0.0 && c <= 1.0;
                // Adobe RGB holds colours that sRGB lacks, such as its pure green, so only colours
                // inside both are compared and sent back.
                if (!inside) continue;
                const double R = 255.0 * srgb[0], G = 255.0 * srgb[1], B = 255.0 * srgb[2];
                const double ey = 0.299 * R + 0.587 * G + 0.114 * B;
                // The weights of each chroma row sum to 0, so equal R, G and B give no chroma.
                // Pure red gives about y = 76, cb = -43, cr = 127.5.
                const double ecb = -0.168736 * R - 0.331264 * G + 0.5 * B;
                const double ecr = 0.5 * R - 0.418688 * G - 0.081312 * B;
                short y, cb, cr;
                IPP_aRGB8tosYCC8(r, g, b, &y, &cb, &cr);
                EXPECT_NEAR(y, ey, 2.0) << r << " " << g << " " << b;
                EXPECT_NEAR(cb, ecb, 2.0) << r << " " << g << " " << b;
                EXPECT_NEAR(cr, ecr, 2.0) << r << " " << g << " " << b;
                short back[3];
                // The way back starts from the rounded shorts, not from the exact reference
                // values, so the tolerance of 2 covers the rounding of both conversions.
                IPP_sYCC8toaRGB8(y, cb, cr, &back[0], &back[1], &back[2]);
                EXPECT_NEAR(back[0], r, 2.0) << r << " " << g << " " << b;
                EXPECT_NEAR(back[1], g, 2.0) << r << " " << g << " " << b;
                EXPECT_NEAR(back[2], b, 2.0) << r << " " << g << " " << b;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 500);
}

}  // namespace

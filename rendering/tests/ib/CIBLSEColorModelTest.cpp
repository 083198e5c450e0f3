// Tests of the colour appearance model of the light-source estimation.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Function/AutoRevivo/CIB_LSE.h"
#include "IBTestUtil.h"

namespace {

// Checks the colour conversions behind the light-source estimation against themselves, against
// Little CMS and against known values. A grid of colours goes from R, G, B to Y, Cb, Cr and X, Y,
// Z, then through the model and either back again or beside the library's result. Other tests
// cover white adaptation, rejected input, L*a*b* and a diagnostic log. The tests share just the
// constant viewing conditions and the grid helper, so they can run in any order; the log test
// moves the process's working directory and puts it back.
struct Xyz {
    double x, y, z;
};

// Colours inside sRGB as X, Y, Z (0..100): a 6-point R, G, B grid through the engine's YCC.
std::vector<Xyz> SrgbColours() {
    std::vector<Xyz> out;
    for (int r = 0; r <= 255; r += 51) {
        for (int g = 0; g <= 255; g += 51) {
            for (int b = 0; b <= 255; b += 51) {
                // Y, Cb and Cr stay unrounded, with chroma centred on 0 rather than 128, so no
                // quantisation error enters the comparisons.
                const double y = 0.299 * r + 0.587 * g + 0.114 * b;
                const double cb = -0.1687 * r - 0.3312 * g + 0.5 * b;
                const double cr = 0.5 * r - 0.4187 * g - 0.0813 * b;
                Xyz c{};
                YCCtoXYZ(y, cb, cr, c.x, c.y, c.z);
                // Leaves out black and nearly black colours, so the tests make no claim about
                // them.
                if (c.y > 0.5) out.push_back(c);
            }
        }
    }
    return out;
}

// A D50 white with the average-surround constants 0.69, 1.0 and 1.0. The Little CMS test passes
// AVG_SURROUND for the same surround, so the two must change together.
constexpr TCLViewingConditions kConditions = {20.0, 1.0,   0.69,  1.0,  38.197,
                                              0.8,  96.42, 100.0, 82.49};

TEST(CIBLSEColorModel, ForwardThenInverseGivesTheColourBack) {
    // Null conditions are accepted too and must round-trip as well. The cast gives both list
    // elements one type, without which the loop would not compile.
    for (const TCLViewingConditions* vc :
         {&kConditions, static_cast<const TCLViewingConditions*>(nullptr)}) {
        for (const Xyz& c : SrgbColours()) {
            const double in[3] = {c.x, c.y, c.z};
            double jch[3];
            double back[3];
            TCLTransformXYZtoJCH(in, jch, vc, 1);
            TCLTransformJCHtoXYZ(jch, back, vc, 1);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], in[k], 1e-6);
        }
    }
}

TEST(CIBLSEColorModel, ForwardAgreesWithLittleCms) {
    cmsViewingConditions vc{};
    vc.whitePoint = {kConditions.whiteX, kConditions.whiteY, kConditions.whiteZ};
    vc.Yb = kConditions.Yb;
    vc.La = kConditions.La;
    vc.surround = AVG_SURROUND;
    vc.D_value = kConditions.D;
    cmsHANDLE model = cmsCIECAM02Init(nullptr, &vc);
    // A failed init ends the test here, when there is no handle to free yet.
    ASSERT_NE(model, nullptr);
    int compared = 0;
    for (const Xyz& c : SrgbColours()) {
        const double in[3] = {c.x, c.y, c.z};
        double ours[3];
        TCLTransformXYZtoJCH(in, ours, &kConditions, 1);
        const cmsCIEXYZ xyz = {c.x, c.y, c.z};
        cmsJCh ref{};
        cmsCIECAM02Forward(model, &xyz, &ref);
        EXPECT_NEAR(ours[0], ref.J, 0.1);
        EXPECT_NEAR(ours[1], ref.C, 0.1);
        // Hue is the angle of the chroma, so near grey a tiny difference can swing it widely; it
        // is compared only above chroma 1.
        if (ref.C > 1.0) {
            double dh = std::fabs(ours[2] - ref.h);
            // Takes the shorter way round the circle: 359.95 against 0.03 differs by 359.92, which
            // becomes 0.08.
            dh = std::fmin(dh, 360.0 - dh);
            EXPECT_LT(dh, 0.1) << c.x << " " << c.y << " " << c.z;
        }
        ++compared;
    }
    cmsCIECAM02Done(model);
    // Guards against passing on an empty list: of 216 grid points, at most 15 may have been
    // filtered out.
    EXPECT_GT(compared, 200);
}

TEST(CIBLSEColorModel, AdaptationFromD65WithFullDegreeKeepsTheColour) {
    const double colours[][3] = {
        {128.0, 0.0, 0.0}, {180.0, -20.0, 25.0}, {60.0, 30.0, -10.0}, {230.0, 5.0, 8.0}};
    for (const auto& c : colours) {
        // Copies, because the adaptation overwrites its last three arguments and the originals are
        // the expected values.
        double y = c[0], cb = c[1], cr = c[2];
        CIECAM02(95.04, 100.0, 108.89, 1.0, y, cb, cr);
        EXPECT_NEAR(y, c[0], 0.1);
        EXPECT_NEAR(cb, c[1], 0.1);
        EXPECT_NEAR(cr, c[2], 0.1);
    }
}

TEST(CIBLSEColorModel, AdaptationFromAWarmWhiteCoolsTheColour) {
    double wx = 0, wy = 0, wz = 0;
    // The white comes from the same Y, Cb, Cr as the colour adapted below, so the colour is the
    // white itself and full adaptation must bring its chroma close to 0.
    YCCtoXYZ(245.0, -20.0, 15.0, wx, wy, wz);  // a warm (yellowish-red) white
    double y = 245.0, cb = -20.0, cr = 15.0;
    CIECAM02(wx, wy, wz, 1.0, y, cb, cr);
    EXPECT_NEAR(cb, 0.0, 1.5);
    EXPECT_NEAR(cr, 0.0, 1.5);
}

TEST(CIBLSEColorModel, WhiteOfTheYccScaleIsD65) {
    double x = 0, y = 0, z = 0;
    YCCtoXYZ(255.0, 0.0, 0.0, x, y, z);
    EXPECT_NEAR(x, 95.04, 0.1);
    EXPECT_NEAR(y, 100.0, 0.1);
    EXPECT_NEAR(z, 108.89, 0.1);
    // Chroma starts at 1, so the zeros expected below prove that both outputs were written.
    double Y = 0, cb = 1, cr = 1;
    XYZtoYCC(x, y, z, Y, cb, cr);
    EXPECT_NEAR(Y, 255.0, 0.1);
    EXPECT_NEAR(cb, 0.0, 0.1);
    EXPECT_NEAR(cr, 0.0, 0.1);
}

// Each rejected call must throw code 16: null pointers, a last argument of 0, zero conditions,
// negative colours.
TEST(CIBLSEColorModel, ErrorCasesAreNotComputable) {
    const double in[3] = {20.0, 21.0, 22.0};
    double out[3];
    TCLViewingConditions zeroYb = kConditions;
    zeroYb.Yb = 0.0;
    TCLViewingConditions zeroWhite = kConditions;
    zeroWhite.whiteY = 0.0;
    const double negativeXyz[3] = {-5.0, -5.0, -5.0};
    const double negativeJ[3] = {-1.0, 10.0, 30.0};
    ExpectIBThrow([&] { TCLTransformXYZtoJCH(nullptr, out, &kConditions, 1); }, 16);
    ExpectIBThrow([&] { TCLTransformXYZtoJCH(in, nullptr, &kConditions, 1); }, 16);
    ExpectIBThrow([&] { TCLTransformXYZtoJCH(in, out, &kConditions, 0); }, 16);
    ExpectIBThrow([&] { TCLTransformXYZtoJCH(in, out, &zeroYb, 1); }, 16);
    ExpectIBThrow([&] { TCLTransformJCHtoXYZ(in, out, &zeroWhite, 1); }, 16);
    ExpectIBThrow([&] { TCLTransformXYZtoJCH(negativeXyz, out, &kConditions, 1); }, 16);
    ExpectIBThrow([&] { TCLTransformJCHtoXYZ(negativeJ, out, &kConditions, 1); }, 16);
    // The adaptation swallows the model's failure and keeps the colour.
    double y = 100.0, cb = 3.0, cr = 4.0;
    // A white with Y = 0 is the failing input here; exact equality below shows that the colour was
    // left alone, not converted and back.
    CIECAM02(95.04, 0.0, 108.89, 1.0, y, cb, cr);
    EXPECT_EQ(y, 100.0);
    EXPECT_EQ(cb, 3.0);
    EXPECT_EQ(cr, 4.0);
}

TEST(CIBLSEColorModel, DegreeOutsideZeroToOneIsComputed) {
    TCLViewingConditions computed = kConditions;
    computed.D = -1.0;
    TCLViewingConditions given = kConditions;
    // The CIECAM02 formula for D with F = 1.0 and the luminance 38.197 of the shared conditions: 1
    // - 0.418 / 3.6, about 0.884. That differs from the 0.8 in those conditions, so falling back
    // to 0.8 would fail.
    given.D = 1.0 * (1.0 - std::exp(-(38.197 + 42.0) / 92.0) / 3.6);
    const double in[3] = {30.0, 25.0, 10.0};
    double a[3], b[3];
    TCLTransformXYZtoJCH(in, a, &computed, 1);
    TCLTransformXYZtoJCH(in, b, &given, 1);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(a[k], b[k]);
}

TEST(CIBLSEColorModel, LabOfSrgbRedAndBack) {
    const double white[3] = {95.047, 100.0, 108.883};
    double lab[3];
    XYZtoLAB(lab, 41.24, 21.26, 1.93, white[0], white[1], white[2]);
    EXPECT_NEAR(lab[0], 53.24, 0.05);
    EXPECT_NEAR(lab[1], 80.09, 0.1);
    EXPECT_NEAR(lab[2], 67.20, 0.1);
    double xyz[3];
    LABtoXYZ(xyz, lab[0], lab[1], lab[2], white[0], white[1], white[2]);
    // Far tighter than the forward checks, since the inverse starts from the unrounded result
    // instead of published rounded figures.
    EXPECT_NEAR(xyz[0], 41.24, 1e-6);
    EXPECT_NEAR(xyz[1], 21.26, 1e-6);
    EXPECT_NEAR(xyz[2], 1.93, 1e-6);
    // Below the threshold L* is linear in Y.
    XYZtoLAB(lab, 0.4, 0.5, 0.5, white[0], white[1], white[2]);
    // Y / Yn = 0.005 lies below the threshold of about 0.008856, so L* = 4.5165. The tolerance
    // pins the rounded factor 903.3: the exact 24389 / 27 would give 4.51648 and fail.
    EXPECT_NEAR(lab[0], 903.3 * 0.005, 1e-9);
    LABtoXYZ(xyz, lab[0], lab[1], lab[2], white[0], white[1], white[2]);
    EXPECT_NEAR(xyz[1], 0.5, 1e-9);
}

}  // namespace

namespace {

TEST(CIBLSEColorModel, DiagnosticAppendsElevenLines) {
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("lse-diag-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The log is written under a relative name, so the working directory decides where it lands.
    std::filesystem::current_path(dir);
    CIB_LSETestCIECAM02();
    // The second call must add its 11 lines to the first's, giving the 22 counted below;
    // overwriting would leave 11.
    CIB_LSETestCIECAM02();
    // Must come before the directory is removed, or later tests would run in one that no longer
    // exists.
    std::filesystem::current_path(before);
    std::ifstream in(dir / "LSEtestCIECAM02.csv");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        // Seven commas mean eight fields in every line.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 7) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 22);
    std::filesystem::remove_all(dir);
}

}  // namespace

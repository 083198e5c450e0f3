// Tests of the automatic fix's flow: lutB tone curves, parameter making, table application.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_AutoRevivo_Correction.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Function/AutoRevivo/IICC_ATC.h"
#include "Function/Sensing/IBSensingMain.h"
#include "IBAutoFixScene.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

// The lutB tone curves, the parameter-making flow and the application of the tables.
namespace {

// Checks the automatic fix from its tone curves to the finished picture. The curve tests work on
// quarter-level curves, where entry 4x holds level x in 256ths, so 255 is 65280. The flow tests
// fill an analysis first, change single fields next and make the parameters last, then look at
// lutA, lutB and the switches. The application tests put hand-made tables on small images and
// compare with tables applied one by one. What ties the parts together is drcWeight: nonzero asks
// for the dynamic-range part, and it comes back as 0 when that part is given up.
constexpr int kQ = 1024;

// The block carries tables of 65536 entries, so it lives on the heap. It is initialised here, and
// a test then sets just the fields its step depends on.
std::unique_ptr<tagRVVMake3DInfo> NewBlock() {
    auto b = std::make_unique<tagRVVMake3DInfo>();
    CIB_IniRvvMake3DInfo(b.get());
    return b;
}

// Turns a level into 256ths, rounding halves up: 20.8 becomes 5324.8 and then 5325.
int Fixed(double level) {
    return static_cast<int>(std::floor(level * 256.0 + 0.5));
}

TEST(CIBAutoFixDrcCurve, SteepMiddleForDarkFaces) {
    auto b = NewBlock();
    // The middle line passes through the face, from level 10 to the target 63, with slope 1.59.
    // Level 38 therefore lands on 28 * 1.59 + 63 = 107.52.
    b->tonedY = 10;
    std::vector<int> out(kQ);
    DrcGetStandardToneCurve(100, b.get(), out.data());
    EXPECT_EQ(b->targetY, 63);  // 1.25 * 10 + 50 = 62.5, rounded away from zero
    // between the arc at 16 (to level 34) and the arc of the knee at 64 (from level 41)
    EXPECT_EQ(out[4 * 38], Fixed(28 * 1.59 + 63));
    // One level along the line is 1.59 * 256 = 407.04 units. Both entries are rounded on their
    // own, so the difference may be off by one.
    EXPECT_NEAR(out[4 * 39] - out[4 * 38], 1.59 * 256, 1);
    EXPECT_GT(out[4 * 16], Fixed(6 * 1.59 + 63) - 12 * 256);  // the arc rounds the corner
    EXPECT_LT(out[4 * 16], Fixed(6 * 1.59 + 63));
}

TEST(CIBAutoFixDrcCurve, UpperLineReaimedAtWhite) {
    auto b = NewBlock();
    b->tonedY = 100;  // target 130; k1 = (130 - 20.8) / 84 = 1.3; knee at 115
    std::vector<int> out(kQ);
    DrcGetStandardToneCurve(100, b.get(), out.data());
    EXPECT_EQ(b->targetY, 130);
    EXPECT_EQ(out[1020], 65280);
    // The lower line reaches 15 * 1.3 + 130 = 149.5 at the knee, and the upper line must get from
    // there to 255 at level 255: 105.5 / 140, about 0.754.
    const double k2 = (255.0 - 149.5) / (255.0 - 115.0);
    // outside the knee's arc the curve is the two lines
    EXPECT_EQ(out[4 * 50], Fixed((50 - 100) * 1.3 + 130));
    EXPECT_EQ(out[4 * 200], Fixed(200 * k2 + 149.5 - k2 * 115));
    EXPECT_EQ(out[4 * 16], Fixed(16 * 1.3));  // no arc at 16: equal slopes
    // Below level 16 the slope comes from the entry already rounded at 16, not from 1.3. That
    // entry is 5325, so level 8 gives 2662.5 and rounds to 2663, where 8 * 1.3 would give 2662.
    EXPECT_EQ(out[4 * 8], Fixed(8 * (Fixed(20.8) / 256.0 / 16.0)));
    // inside it the arc runs below the corner
    EXPECT_LT(out[4 * 115], Fixed(149.5));
    EXPECT_GT(out[4 * 115], Fixed(115 * k2 + 149.5 - k2 * 115) - 20 * 256);
    // The three entries between two levels are interpolated from the rounded level entries, with
    // halves going away from zero. A rise of 333 adds 83, 167 and 250.
    for (int x = 0; x < 255; ++x) {
        for (int j = 1; j < 4; ++j) {
            const double d = j * (out[4 * x + 4] - out[4 * x]) / 4.0;
            ASSERT_EQ(out[4 * x + j],
                      out[4 * x] + (d < 0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5)));
        }
    }
    for (int i = 1021; i < kQ; ++i) EXPECT_EQ(out[i], out[1020]);
}

TEST(CIBAutoFixDrcCurve, LowCurve) {
    std::vector<int> in(kQ);
    for (int i = 0; i < kQ; ++i) in[i] = i * 64;  // level x at entry 4x
    struct Case {
        const char* what;
        double toned, reference, target;
        int at100;
    };
    // The gain is read at level 100. Target 60 over face 50 gives 1.2. Target 200 would give 4,
    // but level 150 may not pass 255, which leaves 255 / 150 = 1.7. With reference 51 the share r
    // is 51 / 255 = 0.2, and the gain has to satisfy 0.2 * 50 + 0.8 * 50 * gain = 70, so it is
    // 1.5.
    const Case cases[] = {
        {"gain target / i3", 50, 0, 60, Fixed(100 * 1.2)},
        {"capped at 255 / i6", 50, 0, 200, Fixed(100 * 1.7)},
        {"blend share r as a quotient", 50, 51, 70, Fixed(100 * 1.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = NewBlock();
        b->tonedY = c.toned;
        b->referenceY = c.reference;
        b->targetY = c.target;
        std::vector<int> out(kQ);
        DrcGetToneCuvreLow(b.get(), in.data(), out.data());
        EXPECT_EQ(out[400], c.at100);
        EXPECT_LE(out[1020], 65280);
    }
    struct Refused {
        const char* what;
        double toned, reference;
        int flat;  // value of every entry, -1: the ramp with entry 600 zero
    };
    const Refused refused[] = {
        {"face at 0 after the tables", 50, 0, 100},
        {"reference 255", 50, 255, -2},
        {"zero at level 150", 50, 0, -1},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        std::vector<int> curve = in;
        // A flat value of -2 matches neither branch and keeps the plain ramp, so in that case the
        // reference of 255, a share of 1, is the sole cause of the refusal.
        if (r.flat >= 0) std::fill(curve.begin(), curve.end(), r.flat);
        // Entry 600 is level 150. The value 100 is less than the 256 units of one level, so a
        // curve value need not be exactly 0 to be refused.
        if (r.flat == -1) curve[600] = 100;
        auto b = NewBlock();
        b->tonedY = r.toned;
        b->referenceY = r.reference;
        b->targetY = 100;
        std::vector<int> out(kQ);
        ExpectIBThrow([&] { DrcGetToneCuvreLow(b.get(), curve.data(), out.data()); }, 16);
    }
}

TEST(CIBAutoFixDrcCurve, InterpolationStopsBeforeTheEnd) {
    // Nodes sit at every fourth entry. The last interpolated entry is 6, which is 10 - 4, and its
    // value 60 is repeated to the end. That overwrites the node 80 at entry 8 as well as the 999.
    std::vector<int> t = {0, -1, -1, -1, 40, -1, -1, -1, 80, 999};
    Drc1DLUTInterpolation(t.data(), 10, 4);
    EXPECT_EQ(t, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 60, 60, 60}));
}

// ---- flow ----

bool Straight(const CIB3DRGB& lut) {
    CIB3DRGB s;
    s.SetStraightTable();
    // The filled mark is tested first, so a table with straight contents that was never marked as
    // made does not count.
    return lut.IsFilled() && std::memcmp(lut.GetTable(), s.GetTable(),
                                         sizeof(unsigned short) * CIB3DRGB::kNodeValues) == 0;
}

// Compares node values alone and ignores the filled mark, so a caller has to check IsFilled
// itself.
bool SameNodes(const CIB3DRGB& a, const CIB3DRGB& b) {
    return std::memcmp(a.GetTable(), b.GetTable(),
                       sizeof(unsigned short) * CIB3DRGB::kNodeValues) == 0;
}

TEST(CIBAutoFixFlow, SceneTenMakesTheIdentity) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    IBAutoFixAnalysis(prv, 10, 0);
    prv.drcWeight = 40;
    prv.lutB.SetStraightTable();
    // A marker value: it survives only if the flow leaves this entry of lutB alone.
    prv.lutB.GetTable()[0] = 123;
    IB_SensingMain_MakeParamWith(&prv, IICC_ATCLibraryTables());
    EXPECT_TRUE(Straight(prv.lutA));
    EXPECT_EQ(prv.drcWeight, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(prv.makeParamSwitches[i], 0) << i;
    EXPECT_EQ(prv.lutB.GetTable()[0], 123);
}

TEST(CIBAutoFixFlow, ExifSwitches) {
    struct Case {
        int exposure, whiteBalance;
        uint8_t tone, light, face;
    };
    // A nonzero exposure mode turns off switch 0 alone, and a nonzero white balance turns off
    // switches 2 and 3. Switches 1 and 4 stay on in all three cases.
    const Case cases[] = {{0, 0, 1, 1, 1}, {1, 0, 0, 1, 1}, {0, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        IBAutoFixAnalysis(prv, 0, 0);
        prv.exifExposureMode = c.exposure;
        prv.exifWhiteBalance = c.whiteBalance;
        IB_SensingMain_MakeParamWith(&prv, IICC_ATCLibraryTables());
        EXPECT_EQ(prv.makeParamSwitches[0], c.tone);
        EXPECT_EQ(prv.makeParamSwitches[1], 1);
        EXPECT_EQ(prv.makeParamSwitches[2], c.light);
        EXPECT_EQ(prv.makeParamSwitches[3], c.face);
        EXPECT_EQ(prv.makeParamSwitches[4], 1);
        EXPECT_TRUE(prv.lutA.IsFilled());
        EXPECT_FALSE(Straight(prv.lutA));
    }
}

TEST(CIBAutoFixFlow, ToneCurveFailureKeepsTheFlowGoing) {
    // A table whose only curve (the stretch 30..210) clips too many ends gives the identity
    // curve by rule; the same table with its check byte broken fails inside the curve making.
    // Both must make the same lutA, and the level correction still changes it.
    std::vector<unsigned char> identity = {38,   0,    10,   40,   128,  1,    1,
                                           1,    255,  255,  110,  255,  3,    0xFF,
                                           0xFE, 0x57, 0xFF, 0x00, 0x05, 0x89, 0xFD};
    identity.resize(37, 0);
    unsigned sum = 0;
    for (unsigned char v : identity) sum += v;
    // The cast keeps the low eight bits, so the check byte is the sum of the 37 bytes before it
    // modulo 256.
    identity.push_back(static_cast<unsigned char>(sum));
    std::vector<unsigned char> broken = identity;
    // Flipping one bit is certain to change the check byte, while the 37 bytes it covers stay the
    // same in both tables.
    broken.back() ^= 0x10;
    IBTestHandle h1, h2;
    CIBParamPrv& a = *h1.prv();
    CIBParamPrv& b = *h2.prv();
    IBAutoFixAnalysis(a, 3, 0);
    IBAutoFixAnalysis(b, 3, 0);
    IB_SensingMain_MakeParamWith(&a, IBAtcSetOf(identity.data()));
    IB_SensingMain_MakeParamWith(&b, IBAtcSetOf(broken.data()));
    EXPECT_TRUE(a.lutA.IsFilled());
    // Without this check the comparison below could also pass with two identity tables, which is
    // how other failures end.
    EXPECT_FALSE(Straight(a.lutA));
    EXPECT_TRUE(SameNodes(a.lutA, b.lutA));
}

TEST(CIBAutoFixFlow, FailureElsewhereLeavesTheIdentity) {
    for (int what = 0; what < 2; ++what) {
        SCOPED_TRACE(what);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        IBAutoFixAnalysis(prv, 3, 0);
        if (what == 0) {
            prv.outputInfo.valid = 0;
        } else {  // levels that cross
            prv.analysisInfo.whole.channel[_ANALYSIS_BLOCK::kY].min = 200;
            prv.analysisInfo.whole.darkLevel = 200;
        }
        // A nonzero start value shows that the failure path itself clears the weight.
        prv.drcWeight = 50;
        IB_SensingMain_MakeParamWith(&prv, IICC_ATCLibraryTables());
        EXPECT_TRUE(Straight(prv.lutA));
        EXPECT_EQ(prv.drcWeight, 0);
    }
    IBTestHandle h;
    // Missing arguments are thrown to the caller instead of being turned into an identity table.
    ExpectIBThrow([&] { IB_SensingMain_MakeParam(nullptr, nullptr, h.prv()); }, 3);
}

TEST(CIBAutoFixFlow, DynamicRangeDecision) {
    struct Case {
        int faceY;
        bool drc;
    };
    for (const Case& c : {Case{30, true}, Case{200, false}}) {
        SCOPED_TRACE(c.faceY);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        IBAutoFixAnalysis(prv, 1, c.faceY);
        // The weight starts nonzero for both faces, so a 0 afterwards is the flow's own decision
        // against the correction. lutB and the noise strength have to agree with it.
        prv.drcWeight = 100;
        IB_SensingMain_MakeParamWith(&prv, IICC_ATCLibraryTables());
        EXPECT_EQ(prv.drcWeight != 0, c.drc);
        EXPECT_EQ(prv.lutB.IsFilled(), c.drc);
        if (c.drc) {
            EXPECT_GT(prv.noiseStrength, 0.0);
        } else {
            EXPECT_EQ(prv.noiseStrength, 0.0);
        }
    }
}

// ---- application ----

struct Images {
    CIBImageRAW8_8 src{CIBImageBase::CS_SRGB};
    CIBImageRAW8_8 dst{CIBImageBase::CS_SRGB};
    // The modulus keeps samples within 0..65280, the range the tables work in, and the two factors
    // give neighbouring rows and channels different values.
    Images(int w, int h) {
        src.Create(w, h);
        dst.Create(w, h);
        for (int y = 0; y < h; ++y) {
            uint16_t* p = src.RowPtr(y);
            for (int i = 0; i < 3 * w; ++i)
                p[i] = static_cast<uint16_t>((y * 977 + i * 613) % 65281);
        }
        // A cleared destination cannot match the expected picture unless the correction writes it.
        dst.Clear();
    }
};

// A table that lifts every level by a fifth (and its chroma control).
void Lifted(CIB3DRGB& lut, double factor) {
    auto b = NewBlock();
    // The factor sets the lift, and the cap holds it at white: with 1.6 entry 40000 becomes 64000,
    // while 50000 would become 80000 and stops at 65280.
    for (int i = 0; i < 65536; ++i) b->toneLut[i] = std::min(static_cast<int>(i * factor), 65280);
    // The colour space has to be set before the table is made, because the maker depends on it and
    // refuses values it does not support.
    lut.SetColorSpace(0);
    CIB_Make3DLUTcommon(&lut, b.get());
}

// Compares row by row, three 16-bit channels or 6 bytes a pixel, so bytes beyond the row width
// play no part. The size comes from the first image, and the second must be at least as large.
bool SameImage(CIBImageRAW8_8& a, CIBImageRAW8_8& b) {
    for (int y = 0; y < a.GetHeight(); ++y) {
        if (std::memcmp(a.RowPtr(y), b.RowPtr(y), 6 * a.GetWidth()) != 0) return false;
    }
    return true;
}

TEST(CIBAutoFixApply, LutAAloneEqualsTheTableApplication) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    Images im(9, 7);
    Lifted(prv.lutA, 1.2);
    prv.drcWeight = 0;
    CIBImageRAW8_8 want(CIBImageBase::CS_SRGB);
    want.Create(9, 7);
    im.src.Apply3DLUT(&want, &prv.lutA);
    // This run must come before the in-place one, which overwrites the source. The expected image
    // was made earlier for the same reason.
    CIB_AutoRevivo_Correction(&im.src, &im.dst, &prv);
    EXPECT_TRUE(SameImage(im.dst, want));
    // in place
    CIB_AutoRevivo_Correction(&im.src, &im.src, &prv);
    EXPECT_TRUE(SameImage(im.src, want));
}

TEST(CIBAutoFixApply, MaskBlend) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    const int w = 8, hgt = 6;
    Images im(w, hgt);
    Lifted(prv.lutA, 1.1);
    Lifted(prv.lutB, 1.6);
    prv.drcWeight = 60;
    prv.drcMask.Create(4, 3);  // each mask pixel covers 2 x 2 image pixels
    const uint8_t values[12] = {255, 0, 128, 1, 254, 7, 0, 255, 64, 192, 33, 200};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) prv.drcMask.RowPtr(y)[x] = values[y * 4 + x];
    }
    CIBImageRAW8_8 a(CIBImageBase::CS_SRGB), b(CIBImageBase::CS_SRGB);
    a.Create(w, hgt);
    b.Create(w, hgt);
    im.src.Apply3DLUT(&a, &prv.lutA);
    // lutB works on the result of lutA, not on the source, so the blend runs between one table and
    // both tables in sequence.
    a.Apply3DLUT(&b, &prv.lutB);
    CIB_AutoRevivo_Correction(&im.src, &im.dst, &prv);
    for (int y = 0; y < hgt; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixel (5, 3) falls on mask column 2, row 1, which is values[6] = 0, so it takes the
            // lutB result in full.
            const int m = values[(y / 2) * 4 + x / 2];
            for (int c = 0; c < 3; ++c) {
                const int av = a.RowPtr(y)[3 * x + c], bv = b.RowPtr(y)[3 * x + c];
                // The step towards lutB is cut towards zero. With a = 1000, b = 1500 and m = 128
                // it is 127 * 500 / 255 = 249.02, giving 1249; with b = 500 it is -249, giving
                // 751. The weight 60 does not enter the result.
                const int want = av + static_cast<int>(std::trunc((255.0 - m) * (bv - av) / 255.0));
                ASSERT_EQ(im.dst.RowPtr(y)[3 * x + c], want) << x << "," << y << " m " << m;
                if (m == 255) {
                    ASSERT_EQ(want, av);
                }
                if (m == 0) {
                    ASSERT_EQ(want, bv);
                }
            }
        }
    }
    EXPECT_EQ(prv.drcWeight, 60);
}

TEST(CIBAutoFixApply, FaultDecisions) {
    for (int what = 0; what < 2; ++what) {
        SCOPED_TRACE(what == 0 ? "lutB without a mask" : "no lutB");
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Images im(5, 4);
        Lifted(prv.lutA, 1.2);
        if (what == 0) Lifted(prv.lutB, 1.5);
        prv.drcWeight = 70;
        CIBImageRAW8_8 want(CIBImageBase::CS_SRGB);
        want.Create(5, 4);
        im.src.Apply3DLUT(&want, &prv.lutA);
        CIB_AutoRevivo_Correction(&im.src, &im.dst, &prv);
        EXPECT_TRUE(SameImage(im.dst, want));
        // The correction falls back to lutA alone and records this by clearing the weight, whereas
        // a completed blend leaves it as it was.
        EXPECT_EQ(prv.drcWeight, 0);
    }
}

TEST(CIBAutoFixApply, UnmadeOrStraightTableLeavesThePicture) {
    for (bool straight : {false, true}) {
        SCOPED_TRACE(straight);
        IBTestHandle h;
        CIBParamPrv& prv = *h.prv();
        Images im(6, 5);
        prv.lutA.SetFilled(false);
        if (straight) prv.lutA.SetStraightTable();
        CIB_AutoRevivo_Correction(&im.src, &im.dst, &prv);
        // The destination started cleared, so equality means the source was copied over even
        // though no table had to be applied.
        EXPECT_TRUE(SameImage(im.dst, im.src));
    }
    IBTestHandle h;
    Images im(2, 2);
    ExpectIBThrow([&] { CIB_AutoRevivo_Correction(&im.src, nullptr, h.prv()); }, 3);
    ExpectIBThrow([&] { CIB_AutoRevivo_Correction(&im.src, &im.dst, nullptr); }, 3);
}

}  // namespace

// Tests of CIBBackLight, backlight correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Function/CIBBackLight.h"
#include "IBFaceTestUtil.h"
#include "IBTestUtil.h"
#include "Image/CIBArray.h"
#include "Image/CIBImageClasses.h"

namespace {

using Image = CIBImageRAW8_8;
using Curve = CIBArray<unsigned short, 256>;
using Params = CIBBackLight::CurveParams;

// Grey 10000 with a grey 4000 square over x, y = 30 .. 69.
void DarkSquare(Image& img) {
    img.Create(100, 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool dark = x >= 30 && x < 70 && y >= 30 && y < 70;
            for (int c = 0; c < 3; ++c) img.RowPtr(y)[3 * x + c] = dark ? 4000 : 10000;
        }
    }
}

TEST(CIBBackLight, GainFollowsTheImageAverage) {
    struct Case {
        int average;
        double gain;
    };
    for (const Case& c :
         {Case{0, 1.3}, Case{5119, 1.3}, Case{5120, 1.3005},
          Case{46079, 1.338 - 0.3 * 46079 / 40960.0}, Case{46080, 1.0}, Case{65280, 1.0}}) {
        SCOPED_TRACE(c.average);
        const Params p = CIBBackLight::MakeCurveParams(c.average, 20000, 5);
        EXPECT_NEAR(p.gain, c.gain, 1e-9);
        EXPECT_EQ(p.subjectLevel, 44800 - 0.5 * 20000);
    }
}

TEST(CIBBackLight, SubjectBandsAndTargets) {
    // Very bright subjects: gain 1, level 28160.
    Params p = CIBBackLight::MakeCurveParams(0, 48640, 5);
    EXPECT_EQ(p.gain, 1.0);
    EXPECT_EQ(p.subjectLevel, 28160);
    EXPECT_EQ(p.target, 53632);  // (2560 + 25600) x 48640 / 25600 + 128
    p = CIBBackLight::MakeCurveParams(0, 48639, 5);
    EXPECT_NEAR(p.gain, 1 + 0.3 / 15360, 1e-12);
    EXPECT_EQ(CIBBackLight::MakeCurveParams(0, 7679, 5).subjectLevel, 51200);
    EXPECT_NEAR(CIBBackLight::MakeCurveParams(0, 7680, 5).subjectLevel, 65280 - 1.83 * 7680, 1e-9);
    // Target factors 0.4 and 1.75 of (h f - 25600) = 15864.74 at levels 1 and 10.
    EXPECT_EQ(CIBBackLight::MakeCurveParams(20000, 20000, 1).target, 25085);
    EXPECT_EQ(CIBBackLight::MakeCurveParams(20000, 20000, 10).target, 41818);
    // The target wraps in 16 bits: 70628 becomes 5092, below the subject.
    ExpectIBThrow([] { CIBBackLight::MakeCurveParams(0, 60000, 10); }, 16);
    ExpectIBThrow([] { CIBBackLight::MakeCurveParams(-1, 20000, 5); }, 16);
    ExpectIBThrow([] { CIBBackLight::MakeCurveParams(20000, 65281, 5); }, 16);
}

TEST(CIBBackLight, CurveRefusalsAndIdentity) {
    Curve curve;
    ExpectIBThrow([&] { CIBBackLight::CIBMakeBLCGammaCurve(20000, 20000, &curve, 0); }, 3);
    ExpectIBThrow([&] { CIBBackLight::CIBMakeBLCGammaCurve(20000, 20000, &curve, 11); }, 3);
    ExpectIBThrow([&] { CIBBackLight::CIBMakeBLCGammaCurve(20000, 20000, nullptr, 5); }, 3);
    for (int subject : {-1, 0}) {
        SCOPED_TRACE(subject);
        CIBBackLight::CIBMakeBLCGammaCurve(20000, subject, &curve, 5);
        ASSERT_EQ(curve.GetCount(), 65536);
        for (int i = 0; i < 65536; ++i) ASSERT_EQ(curve[i], std::min(i, 65280)) << i;
    }
}

TEST(CIBBackLight, DarkSubjectsTakeThePowerBlendOthersTheLines) {
    Curve dark, lit;
    // Targets 23825 and 23826 (image average 20000, level 5).
    CIBBackLight::CIBMakeBLCGammaCurve(20000, 11519, &dark, 5);
    CIBBackLight::CIBMakeBLCGammaCurve(20000, 11520, &lit, 5);
    // Power gamma ln(23825/65280)/ln(11519/65280) = 0.58106: (200 x 23825 / 11519 + (200 /
    // 65280)^0.58106 x 65280) / 2 + 128.
    EXPECT_EQ(dark[200], 1464);
    // Lower line of slope (23826 - 7680 x 1.3) / 3840 = 3.6047: 200 x 3.6047 + 128.
    EXPECT_EQ(lit[200], 848);
    EXPECT_EQ(dark[11519], 23825 + 128);
    EXPECT_EQ(lit[11520], 23826 + 128);
    // Both end at white (the pieces may step where they meet).
    EXPECT_EQ(dark[65280], 65280);
    EXPECT_EQ(lit[65280], 65280);
}

TEST(CIBBackLight, FromSubject57600TheMiddleLineEndsAtTheSubject) {
    Curve below, from;
    CIBBackLight::CIBMakeBLCGammaCurve(20000, 57599, &below, 5);  // target 63486
    CIBBackLight::CIBMakeBLCGammaCurve(20000, 57600, &from, 5);   // target 63488
    // Below 57600 the middle line runs on past the subject: the subject keeps its target.
    EXPECT_EQ(below[57599], 63486 + 128);
    // From 57600 on the upper arc starts at the subject and cuts its corner.
    EXPECT_LT(from[57600], 63488 + 128 - 100);
}

TEST(CIBBackLight, ContactPointsTouchBothLines) {
    double cx, cy, r, xa, xb;
    const double k1 = 2, k2 = 0.5, x0 = 1000, y0 = 1000, half = 100;
    CIBBackLight::CalcContactPoint(k1, k2, x0, y0, half, cx, cy, r, xa, xb);
    const double ya = y0 - (x0 - xa) * k1;
    const double yb = y0 + (xb - x0) * k2;
    EXPECT_NEAR(std::hypot(xa - x0, ya - y0), half, 1e-9);
    EXPECT_NEAR(std::hypot(xb - x0, yb - y0), half, 1e-9);
    EXPECT_NEAR(std::hypot(cx - xa, cy - ya), r, 1e-6);
    EXPECT_NEAR(std::hypot(cx - xb, cy - yb), r, 1e-6);
    // The radii to the contact points are normal to the lines.
    EXPECT_NEAR((cx - xa) + (cy - ya) * k1, 0, 1e-6);
    EXPECT_NEAR((cx - xb) + (cy - yb) * k2, 0, 1e-6);
    ExpectIBThrow([&] { CIBBackLight::CalcContactPoint(1, 1, x0, y0, half, cx, cy, r, xa, xb); },
                  16);
    ExpectIBThrow([&] { CIBBackLight::CalcContactPoint(0, 1, x0, y0, half, cx, cy, r, xa, xb); },
                  16);
}

TEST(CIBBackLight, MeasurementsOverFacesAndRegions) {
    Image img;
    DarkSquare(img);
    int average = 0, subject = 0;
    CIBFaceArray faces;
    faces.InsertAt(0, IBFaceRect(30, 30, 70, 70));  // its edges' midpoints: a diamond inside
    CIBBackLight::CIBGetAverageLuminance(&img, &faces, average, subject);
    EXPECT_NEAR(average, (1600 * 4000 + 8400 * 10000) / 10000, 1);
    EXPECT_NEAR(subject, 4000, 1);

    // The middle half of (10, 10) - (90, 90) is the dark square exactly.
    CIBFacePosition region = IBFaceRect(10, 10, 90, 90);
    CIBBackLight::CIBGetAverageLuminance(&img, &region, average, subject);
    EXPECT_NEAR(subject, 4000, 1);
    region = IBFaceRect(5, 5, 95, 95);  // middle half 27 .. 73 holds some of the light grey
    CIBBackLight::CIBGetAverageLuminance(&img, &region, average, subject);
    EXPECT_GT(subject, 4100);

    CIBFaceArray none;
    CIBBackLight::CIBGetAverageLuminance(&img, &none, average, subject);
    EXPECT_EQ(average, -1);
    EXPECT_EQ(subject, -1);
    CIBFaceArray invalid;
    invalid.InsertAt(0, IBFaceRect(30, 30, 170, 70));
    average = subject = 0;
    CIBBackLight::CIBGetAverageLuminance(&img, &invalid, average, subject);
    EXPECT_EQ(subject, -1);

    CIBFacePosition thin = IBFaceRect(30, 30, 31, 70);
    ExpectIBThrow([&] { CIBBackLight::CIBGetAverageLuminance(&img, &thin, average, subject); }, 3);
}

TEST(CIBBackLight, CorrectionMapsLumaAndScalesChroma) {
    Image img;
    img.Create(3, 1);
    const int px[3][3] = {{30000, 20000, 10000}, {0, 0, 0}, {1, 0, 0}};
    for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) img.RowPtr(0)[3 * x + c] = static_cast<uint16_t>(px[x][c]);
    }
    Curve curve;
    for (int i = 0; i < 65536; ++i) curve.Add(static_cast<unsigned short>(std::min(2 * i, 65280)));
    curve[0] = 30000;
    CIBBackLight::CIBCorrectBackLight(&img, &img, &curve);
    // Y 21850 -> 43700, chroma gain 1.4: worked out by hand from the conversion.
    EXPECT_EQ(img.RowPtr(0)[0], 55109);
    EXPECT_EQ(img.RowPtr(0)[1], 41108);
    EXPECT_EQ(img.RowPtr(0)[2], 27117);
    // Luma 0 stays black whatever the curve says; (1, 0, 0) has luma 0 too.
    for (int i = 3; i < 9; ++i) EXPECT_EQ(img.RowPtr(0)[i], 0) << i;

    Curve empty;
    Image dst;
    dst.Create(3, 1);
    dst.Clear();
    CIBBackLight::CIBCorrectBackLight(&img, &dst, &empty);  // no curve: a copy
    EXPECT_EQ(dst.RowPtr(0)[0], 55109);
    ExpectIBThrow([&] { CIBBackLight::CIBCorrectBackLight(nullptr, &dst, &curve); }, 3);
}

// A failed measurement gives the identity curve, and the photo comes out bit for bit.
TEST(CIBBackLight, AnIdentityCurveLeavesThePhotoAsItIs) {
    Image img, before;
    img.Create(64, 48);
    before.Create(64, 48);
    uint32_t s = 9;
    for (int y = 0; y < 48; ++y) {
        for (int i = 0; i < 64 * 3; ++i) {
            s = s * 1664525u + 1013904223u;
            img.RowPtr(y)[i] = before.RowPtr(y)[i] = static_cast<uint16_t>((s >> 8) % 65281);
        }
    }
    Curve curve;
    CIBBackLight::CIBMakeBLCGammaCurve(30000, -1, &curve, 5);
    CIBBackLight::CIBCorrectBackLight(&img, &img, &curve);
    for (int y = 0; y < 48; ++y) {
        ASSERT_TRUE(std::equal(img.RowPtr(y), img.RowPtr(y) + 64 * 3, before.RowPtr(y))) << y;
    }
}

}  // namespace

namespace {

// The correction of one pixel written out from the rule: the luma through the curve, the
// chroma scaled by the curve's value over the luma times 0.4 plus 0.6, black for luma 0.
void ExpectedPixel(const Curve& curve, const uint16_t* p, int (&e)[3]) {
    auto limit = [](int v) { return std::max(0, std::min(65280, v)); };
    const int r = p[0], g = p[1], b = p[2];
    const int luma = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
    e[0] = e[1] = e[2] = 0;
    if (luma == 0) return;
    const double yp = curve[luma];
    const double gain = yp / luma * 0.4 + 0.6;
    const int cr =
        static_cast<int>(static_cast<int>(0.5 * r - 0.4187 * g - 0.0813 * b) * gain + 0.5);
    const int cb =
        static_cast<int>(static_cast<int>(-0.1687 * r - 0.3312 * g + 0.5 * b) * gain + 0.5);
    e[0] = limit(static_cast<int>(yp + 1.401978 * cr));
    e[1] = limit(static_cast<int>(yp - 0.34412 * cb - 0.71411 * cr));
    e[2] = limit(static_cast<int>(yp + 1.771973 * cb));
}

int Mismatches(const Curve& curve, Image& in, Image& out) {
    int mismatches = 0;
    for (int y = 0; y < in.GetHeight(); ++y) {
        for (int x = 0; x < in.GetWidth(); ++x) {
            int e[3];
            ExpectedPixel(curve, in.RowPtr(y) + 3 * x, e);
            for (int c = 0; c < 3; ++c) mismatches += out.RowPtr(y)[3 * x + c] != e[c];
        }
    }
    return mismatches;
}

// Every pixel of a random image against the per-pixel rule, with a made curve.
TEST(CIBBackLight, CorrectionMatchesThePixelRuleEverywhere) {
    const int w = 33, h = 7;
    Image img, out;
    img.Create(w, h);
    out.Create(w, h);
    uint32_t s = 21;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < 3 * w; ++i) {
            s = s * 1664525u + 1013904223u;
            img.RowPtr(y)[i] = static_cast<uint16_t>((s >> 8) % 65281);
        }
    }
    img.RowPtr(3)[30] = img.RowPtr(3)[31] = img.RowPtr(3)[32] = 0;  // luma 0
    Curve curve;
    CIBBackLight::CIBMakeBLCGammaCurve(30000, 12000, &curve, 7);
    CIBBackLight::CIBCorrectBackLight(&img, &out, &curve);
    EXPECT_EQ(Mismatches(curve, img, out), 0);
}

// Rows of every width from 1 to 13 pixels (each whole group of pixels that a wide path takes at
// once, and every remainder), samples over the whole 16-bit range, dark pixels whose luma is 0
// or 1 and chroma that cuts to zero from either side, with both kinds of curve, in place and
// into another image.
TEST(CIBBackLight, CorrectionMatchesThePixelRuleAtEveryRowWidth) {
    uint32_t s = 7;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (const int subject : {9000, 30000}) {
        Curve curve;
        CIBBackLight::CIBMakeBLCGammaCurve(24000, subject, &curve, 9);
        for (int w = 1; w <= 13; ++w) {
            const int h = 5;
            Image img, out, same;
            img.Create(w, h);
            out.Create(w, h);
            same.Create(w, h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint16_t* p = img.RowPtr(y) + 3 * x;
                    const uint32_t kind = next() % 4;
                    for (int c = 0; c < 3; ++c) {
                        p[c] = static_cast<uint16_t>(kind == 0   ? next() % 4
                                                     : kind == 1 ? 65535 - next() % 600
                                                                 : next() % 65536);
                    }
                    std::copy(p, p + 3, same.RowPtr(y) + 3 * x);
                }
            }
            CIBBackLight::CIBCorrectBackLight(&img, &out, &curve);
            CIBBackLight::CIBCorrectBackLight(&same, &same, &curve);
            EXPECT_EQ(Mismatches(curve, img, out), 0) << "width " << w << " subject " << subject;
            EXPECT_EQ(Mismatches(curve, img, same), 0) << "width " << w << " subject " << subject;
        }
    }
}

}  // namespace

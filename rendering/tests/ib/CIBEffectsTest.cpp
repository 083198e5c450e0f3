// Tests of soft focus, pinhole, fish-eye and miniature against hand-worked figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Function/CIBRGBFineTune.h"
#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/CIBFishEye.h"
#include "Function/Effect/CIBMiniature.h"
#include "Function/Effect/CIBPinhole.h"
#include "Function/Effect/CIBSoftFocus.h"
#include "Function/Effect/IBEffectRows.h"
#include "Function/RGBTuneParam.h"
#include "IBTestPixels.h"
#include "IBTestUtil.h"

// Soft focus, pinhole, fish-eye and miniature: their geometry from the stage functions against
// hand-worked figures, and their pixel steps on small images.
namespace {

using Raw = CIBImageRAW8_8;

template <class F>
void Fill(Raw& image, int w, int h, F at) {
    image.SetColorSpace(CIBImageBase::CS_SRGB);
    image.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) SetPixel(image, x, y, at(x, y));
    }
}

Px Texture(int x, int y) {
    return {(x * 1237 + y * 3011) % 65280, (x * 577 + y * 9001) % 65280,
            (x * x * 31 + y * 17) % 65280};
}

std::vector<uint16_t> Samples(const Raw& image) {
    std::vector<uint16_t> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint16_t* row = image.RowPtr(y);
        out.insert(out.end(), row, row + 3 * image.GetWidth());
    }
    return out;
}

// ---- soft focus

TEST(CIBSoftFocus, SmallSizeByOrientationAndLevel) {
    struct Row {
        int w, h, level, sw, sh;
    };
    const std::vector<Row> rows = {
        {4000, 3000, 1, 1000, 750}, {4000, 3000, 3, 333, 250},  {4000, 3000, 10, 100, 75},
        {3000, 4000, 3, 250, 333},  {3000, 3000, 1, 1000, 750}, {640, 480, 1, 1000, 750},
    };
    for (const Row& r : rows) {
        int sw = 0, sh = 0;
        CIBSoftFocus::SmallSize(r.w, r.h, r.level, sw, sh);
        EXPECT_EQ(sw, r.sw) << r.w << "x" << r.h << " level " << r.level;
        EXPECT_EQ(sh, r.sh) << r.w << "x" << r.h << " level " << r.level;
    }
}

TEST(CIBSoftFocus, EqualInputsBlendExactly) {
    std::vector<uint16_t> sharp(65281), blur(65281);
    for (int v = 0; v <= 65280; ++v) sharp[v] = blur[v] = static_cast<uint16_t>(v);
    IB_MixRow(sharp.data(), CIBSoftFocus::kSharp, blur.data(), CIBSoftFocus::kBlur, blur.data(),
              65281);
    EXPECT_EQ(blur, sharp);
    const uint16_t a[2] = {1000, 65280}, b[2] = {2000, 0};
    uint16_t out[2];
    IB_MixRow(a, CIBSoftFocus::kSharp, b, CIBSoftFocus::kBlur, out, 2);
    EXPECT_EQ(out[0], 1600);  // 400 + 1200
    EXPECT_EQ(out[1], 26112);
}

TEST(CIBSoftFocus, RefusesLevelsAndEmptyImagesAndKeepsAUniformImage) {
    Raw src, dst, empty;
    Fill(src, 64, 48, [](int, int) { return Px{7000, 20000, 65280}; });
    dst.Create(64, 48);
    CIBSoftFocus effect;
    ExpectIBThrow([&] { effect.softFocus(&src, &dst, 0); }, 3);
    ExpectIBThrow([&] { effect.softFocus(&src, &dst, 11); }, 3);
    ExpectIBThrow([&] { effect.softFocus(&src, &empty, 3); }, 3);
    ExpectIBThrow([&] { effect.softFocus(&empty, &dst, 3); }, 3);

    // Enlarged to 1000 x 750 (exact for a uniform image), blurred and reduced back: only the
    // truncation of the reduction's terms (less than one unit for each of at most 17 terms
    // across and 13 down) takes anything away.
    effect.softFocus(&src, &dst, 1);
    ASSERT_EQ(dst.GetWidth(), 64);
    ASSERT_EQ(dst.GetHeight(), 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Px p = GetPixel(dst, x, y);
            const Px want = {7000, 20000, 65280};
            for (int c = 0; c < 3; ++c) {
                ASSERT_LE(p[c], want[c]);
                ASSERT_GE(p[c], want[c] - 30) << x << "," << y;
            }
        }
    }
}

// ---- pinhole

TEST(CIBPinhole, ShapeOfA4000x3000Photo) {
    const CIBPinhole::Shape two = CIBPinhole::MakeShape(4000, 3000, 2);
    EXPECT_EQ(two.cx, 2000);
    EXPECT_EQ(two.cy, 1500);
    EXPECT_EQ(two.inner, 1760);
    EXPECT_DOUBLE_EQ(two.outer, 2900);
    EXPECT_DOUBLE_EQ(two.colour, 0.9);
    EXPECT_EQ(two.contrast, 5);
    const double corner = 65280.0 * (740.0 / 1140.0) * (740.0 / 1140.0);
    EXPECT_NEAR(CIBPinhole::Darkening(two, 0, 0), corner, 1e-6);
    EXPECT_NEAR(CIBPinhole::Darkening(two, 3999, 2999),
                65280.0 * std::pow((2498.6 - 1760) / 1140, 2), 20);
    EXPECT_EQ(CIBPinhole::Darkening(two, 2000, 1500), 0.0);
    // Inside the circle (distance 1760.9, truncated 1760) nothing is taken.
    EXPECT_EQ(CIBPinhole::Darkening(two, 2000 + 1760, 1500 + 56), 0.0);

    const CIBPinhole::Shape ten = CIBPinhole::MakeShape(4000, 3000, 10);
    EXPECT_EQ(ten.inner, 800);
    EXPECT_DOUBLE_EQ(ten.colour, 0.5);
    EXPECT_EQ(ten.contrast, 25);
    EXPECT_NEAR(CIBPinhole::Darkening(ten, 0, 0), 42780, 1);
    const CIBPinhole::Shape one = CIBPinhole::MakeShape(4000, 3000, 1);
    EXPECT_EQ(one.inner, 1880);
    EXPECT_DOUBLE_EQ(one.colour, 0.95);
    EXPECT_EQ(one.contrast, 2);
}

TEST(CIBPinhole, DrainTowardTheMedian) {
    int32_t rgb[3] = {50000, 30000, 10000};
    CIBPinhole::Drain(rgb, 0.5);
    EXPECT_EQ(rgb[0], 40000);
    EXPECT_EQ(rgb[1], 30000);
    EXPECT_EQ(rgb[2], 20000);
    int32_t other[3] = {10001, 65280, 20000};  // median blue
    CIBPinhole::Drain(other, 0.9);
    EXPECT_EQ(other[0], 11000);
    EXPECT_EQ(other[1], 60752);
    EXPECT_EQ(other[2], 20000);
    for (int v : {0, 1, 12345, 65280}) {
        int32_t grey[3] = {v, v, v};
        CIBPinhole::Drain(grey, 0.5);
        EXPECT_EQ(grey[0], v);
        EXPECT_EQ(grey[1], v);
        EXPECT_EQ(grey[2], v);
    }
}

// The pixel steps after the soft focus, worked independently: the fine tune's own tables for
// the level's contrast, the darkening and the drain.
struct PinholeSteps {
    std::vector<double> r, g, b;
    explicit PinholeSteps(int contrast)
        : r(CIBRGBFineTune::kTableSize),
          g(CIBRGBFineTune::kTableSize),
          b(CIBRGBFineTune::kTableSize) {
        RGBTuneParam p{};
        for (int i = 0; i < 4; ++i) {
            p.middle[i] = 128;
            p.white[i] = 255;
        }
        p.contrast[3] = contrast;
        CIBRGBFineTune::makeRGBToneTBL(r.data(), g.data(), b.data(), &p);
    }
    static int Limit(double v) { return v <= 0 ? 0 : (v >= 65280 ? 65280 : static_cast<int>(v)); }
    Px Apply(Px in, double dark, double t) const {
        const std::vector<double>* tables[3] = {&r, &g, &b};
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = Limit(Limit((*tables[c])[in[c]]) - dark);
        int lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
        const int mid = v[0] + v[1] + v[2] - lo - hi;
        Px out;
        for (int c = 0; c < 3; ++c) out[c] = Limit((v[c] - mid) * t + mid);
        return out;
    }
};

TEST(CIBPinhole, CentreOnlyTonedAndDrainedCornersDarkenedWorkLeftEmpty) {
    const int w = 80, h = 60, level = 6;
    Raw src, dst, work, softened;
    Fill(src, w, h, Texture);
    Raw copy;
    Fill(copy, w, h, Texture);
    dst.Create(w, h);
    softened.Create(w, h);
    CIBSoftFocus().softFocus(&copy, &softened, 3);
    CIBPinhole().pinholeFAST(&src, &dst, level, work);
    EXPECT_EQ(work.GetImagePtr(), nullptr);
    EXPECT_EQ(work.GetWidth(), 0);

    const CIBPinhole::Shape shape = CIBPinhole::MakeShape(w, h, level);
    const PinholeSteps steps(shape.contrast);
    EXPECT_EQ(GetPixel(dst, 40, 30), steps.Apply(GetPixel(softened, 40, 30), 0, shape.colour));
    const double corner = CIBPinhole::Darkening(shape, 0, 0);
    EXPECT_GT(corner, 0);
    EXPECT_EQ(GetPixel(dst, 0, 0), steps.Apply(GetPixel(softened, 0, 0), corner, shape.colour));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(GetPixel(dst, x, y),
                      steps.Apply(GetPixel(softened, x, y), CIBPinhole::Darkening(shape, x, y),
                                  shape.colour))
                << x << "," << y;
        }
    }
}

struct PinholeCase {
    int w, h, level;
};

// One photo of the pinhole cases below, filled by `at`, in both forms (a separate source, and a
// view of the destination's own buffer), against the soft focus and the pixel steps worked one
// after the other.
template <typename F>
void ExpectSoftFocusAndPixelStepsInBothForms(const PinholeCase& c, F at, bool workReleased) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Raw src, dst, work, softened, copy;
    Fill(src, c.w, c.h, at);
    Fill(copy, c.w, c.h, at);
    softened.Create(c.w, c.h);
    dst.Create(c.w, c.h);
    CIBSoftFocus().softFocus(&copy, &softened, 3);
    CIBPinhole().pinholeFAST(&src, &dst, c.level, work);
    if (workReleased) {
        EXPECT_EQ(work.GetImagePtr(), nullptr);
    }

    Raw image, view;
    Fill(image, c.w, c.h, at);
    view.SetBufferWithoutCopy(image.GetImagePtr(), c.w, c.h, image.GetStride());
    view.SetColorSpace(image.GetColorSpace());
    CIBPinhole().pinholeFAST(&view, &image, c.level, work);
    EXPECT_EQ(Samples(image), Samples(dst));

    const CIBPinhole::Shape shape = CIBPinhole::MakeShape(c.w, c.h, c.level);
    const PinholeSteps steps(shape.contrast);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            ASSERT_EQ(GetPixel(dst, x, y),
                      steps.Apply(GetPixel(softened, x, y), CIBPinhole::Darkening(shape, x, y),
                                  shape.colour))
                << x << "," << y;
        }
    }
}

// Photos larger than the soft focus's small image (whose blur is then enlarged row by row).
TEST(CIBPinhole, LargerPhotosEqualTheSoftFocusAndPixelStepsInBothForms) {
    for (const PinholeCase& c :
         {PinholeCase{400, 300, 7}, PinholeCase{300, 420, 2}, PinholeCase{334, 251, 10}}) {
        ExpectSoftFocusAndPixelStepsInBothForms(c, Texture, true);
    }
}

// Samples across the whole range, with bands of black and of full white.
Px Banded(int x, int y) {
    if (x % 97 < 4) return {65280, 65280, 65280};
    if (y % 89 < 3) return {0, 0, 0};
    return {(x * 1237 + y * 3011) % 65281, (x * 577 + y * 9001) % 65281,
            (x * x * 31 + y * 17) % 65281};
}

// Sizes whose rows take the other ways through the row-by-row finishing: a photo large enough to
// be written past the caches, with an odd width (a centre column of its own, rows not all
// 16-byte aligned); photos whose blur is as wide as the photo (its rows used as they are), in
// both orientations.
TEST(CIBPinhole, LargeOddAndBlurWideSizesEqualTheSoftFocusAndPixelSteps) {
    for (const PinholeCase& c :
         {PinholeCase{2401, 1201, 5}, PinholeCase{333, 300, 9}, PinholeCase{250, 401, 1}}) {
        ExpectSoftFocusAndPixelStepsInBothForms(c, Banded, false);
    }
}

// The pipeline's form: the source a view of the destination's own buffer, which the soft focus
// replaces. The result equals a run with a separate copy as source.
TEST(CIBPinhole, SourceAViewOfTheDestinationReadsOnlyBeforeTheSoftFocus) {
    const int w = 96, h = 64;
    Raw image, separate, copy, work;
    Fill(image, w, h, Texture);
    Fill(copy, w, h, Texture);
    separate.Create(w, h);
    CIBPinhole().pinholeFAST(&copy, &separate, 4, work);

    Raw view;
    view.SetBufferWithoutCopy(image.GetImagePtr(), w, h, image.GetStride());
    view.SetColorSpace(image.GetColorSpace());
    image.CopyTo(&work);
    CIBPinhole().pinholeFAST(&view, &image, 4, work);
    EXPECT_EQ(Samples(image), Samples(separate));
    EXPECT_EQ(work.GetImagePtr(), nullptr);
}

TEST(CIBPinhole, RefusesLevelsAndEmptyImages) {
    Raw src, dst, work, empty;
    Fill(src, 40, 30, Texture);
    dst.Create(40, 30);
    CIBPinhole effect;
    ExpectIBThrow([&] { effect.pinholeFAST(&src, &dst, 0, work); }, 3);
    ExpectIBThrow([&] { effect.pinholeFAST(&src, &dst, 11, work); }, 3);
    ExpectIBThrow([&] { effect.pinholeFAST(&src, &empty, 5, work); }, 3);
}

// ---- fish-eye

struct FishCase {
    int level, x, y;
    double sx, sy;
};

TEST(CIBFishEye, MappingOfA4000x3000PhotoCentredInTheMiddle) {
    CIBFishEye f;
    f.SetUp(4000, 3000, CIBPoint{2000, 1500});
    const std::vector<FishCase> cases = {
        {1, 1000, 1500, 1215.36, 1500},
        {1, 0, 0, 73.12, 54.84},
        {1, 3999, 2999, 3924.54, 2943.11},
        {3, 1000, 1500, 1449.23, 1500},
    };
    for (const FishCase& c : cases) {
        const double* k = CIBFishEye::Coefficients(c.level);
        double sx = 0, sy = 0;
        f.SourcePosition(c.x, c.y, k[0], k[1], k[2], k[3], sx, sy);
        EXPECT_NEAR(sx, c.sx, 0.006) << c.level << ": " << c.x << "," << c.y;
        EXPECT_NEAR(sy, c.sy, 0.006) << c.level << ": " << c.x << "," << c.y;
    }
    for (int level = 1; level <= 3; ++level) {
        const double* k = CIBFishEye::Coefficients(level);
        double sx = 0, sy = 0;
        f.SourcePosition(2000, 1500, k[0], k[1], k[2], k[3], sx, sy);
        EXPECT_EQ(sx, 2000);
        EXPECT_EQ(sy, 1500);
    }
}

TEST(CIBFishEye, SamplesBilinearlyAndTakesTheLastColumnAndRowAsTheyAre) {
    Raw src, dst;
    Fill(src, 9, 7, [](int x, int y) { return Px{x * 1001 + y * 7, y * 5003 + x, 300}; });
    dst.Create(9, 7);
    CIBFishEye f;
    f.SetUp(9, 7, CIBPoint{0, 0});
    // Constant scalings only: the source position is (x, y) x 0.5 ...
    f.allaxisDoble(src, dst, 4096, 0, 8192, 0);
    // (3, 3) samples (1.5, 1.5): red top 1008 + trunc(1001 x 0.5) = 1508, bottom 1015 + 500,
    // then 1508 + trunc(7 x 0.5); green 5004 + 0 and 10007 + 0, then 5004 + trunc(2501.5).
    EXPECT_EQ(GetPixel(dst, 3, 3)[0], 1511);
    EXPECT_EQ(GetPixel(dst, 3, 3)[1], 7505);
    EXPECT_EQ(GetPixel(dst, 2, 2), GetPixel(src, 1, 1));
    // ... or x 2, clamped to the last column and row there.
    f.allaxisDoble(src, dst, 16384, 0, 8192, 0);
    EXPECT_EQ(GetPixel(dst, 7, 1), GetPixel(src, 8, 2));
    EXPECT_EQ(GetPixel(dst, 1, 6), GetPixel(src, 2, 6));
    EXPECT_EQ(GetPixel(dst, 8, 6), GetPixel(src, 8, 6));
}

TEST(CIBFishEye, CentreAndLevelChecks) {
    Raw src, dst;
    Fill(src, 40, 30, Texture);
    dst.Create(40, 30);
    CIBFishEye f;
    CIBPoint origin{0, 0};
    f.fishEye(&src, &dst, 2, origin);
    EXPECT_EQ(GetPixel(dst, 0, 0), GetPixel(src, 0, 0));
    CIBPoint right{40, 0};
    ExpectIBThrow([&] { f.fishEye(&src, &dst, 1, right); }, 3);
    CIBPoint middle{20, 15};
    ExpectIBThrow([&] { f.fishEye(&src, &dst, 0, middle); }, 3);
    ExpectIBThrow([&] { f.fishEye(&src, &dst, 4, middle); }, 3);
    Raw big;
    Fill(big, 4000, 1, [](int x, int) { return Px{x, x, x}; });
    CIBPoint far{4000, 0};
    ExpectIBThrow([&] { f.fishEye(&big, &dst, 1, far); }, 3);
}

// ---- miniature

TEST(CIBMiniature, BandsOfA4000x3000PhotoAtRow1500) {
    struct Row {
        int level;
        int half[4], ramp[4];
    };
    const std::vector<Row> rows = {
        {1, {178, 166, 142, 96}, {7, 190, 190, 192}},
        {2, {119, 111, 95, 64}, {66, 126, 126, 128}},
        {3, {59, 55, 47, 32}, {126, 63, 63, 64}},
    };
    for (const Row& r : rows) {
        const CIBMiniature::Plan plan = CIBMiniature::MakePlan(4000, 3000, 1500, r.level);
        EXPECT_EQ(plan.workWidth, 2000);
        EXPECT_EQ(plan.workHeight, 1488);
        const int heights[4] = {372, 744, 1488, 3000};
        const int centres[4] = {186, 372, 744, 1500};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(plan.stage[i].half, r.half[i]) << r.level << " stage " << i;
            EXPECT_EQ(plan.stage[i].ramp, r.ramp[i]) << r.level << " stage " << i;
            EXPECT_EQ(plan.stage[i].height, heights[i]);
            EXPECT_EQ(plan.stage[i].row, centres[i]);
        }
    }
    // Row 0: the quarter-size ramp reaches the far edge, trunc(372 - 178.56).
    EXPECT_EQ(CIBMiniature::MakePlan(4000, 3000, 0, 1).stage[0].ramp, 193);
    const CIBMiniature::Plan portrait = CIBMiniature::MakePlan(3000, 4000, 2000, 2);
    EXPECT_EQ(portrait.workWidth, 1488);
    EXPECT_EQ(portrait.workHeight, 2000);
    EXPECT_EQ(portrait.stage[0].row, 250);
}

TEST(CIBMiniature, ConflationRampsOnBothSides) {
    Raw blur, sharp, out;
    Fill(blur, 2, 20, [](int, int) { return Px{0, 0, 0}; });
    Fill(sharp, 2, 20, [](int, int) { return Px{60000, 60000, 60000}; });
    // Row 10, half-height trunc(20 x 0.2 x 0.5) = 2, ramp 4: rows 4 to 16 are blended.
    CIBMiniature().conflation(blur, sharp, out, 10, 0.2, 4, 0);
    const int want[20] = {0,     0,     0,     0,     0,     15000, 30000, 45000, 60000, 60000,
                          60000, 60000, 60000, 60000, 45000, 30000, 15000, 0,     0,     0};
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(GetPixel(out, 1, y)[0], want[y]) << y;
        EXPECT_EQ(GetPixel(blur, 0, y)[2], want[y]) << y;
    }
    // A ramp of 0 counts as one row.
    Fill(blur, 1, 10, [](int, int) { return Px{0, 0, 0}; });
    Fill(sharp, 1, 10, [](int, int) { return Px{800, 800, 800}; });
    CIBMiniature().conflation(blur, sharp, blur, 5, 0.0, 0, 0);
    EXPECT_EQ(GetPixel(blur, 0, 4)[0], 0);
    EXPECT_EQ(GetPixel(blur, 0, 5)[0], 800);
    EXPECT_EQ(GetPixel(blur, 0, 6)[0], 800);
    EXPECT_EQ(GetPixel(blur, 0, 7)[0], 0);
}

TEST(CIBMiniature, OwnBlurRunsVerticallyFirstAndClamps) {
    Raw src, dst;
    Fill(src, 5, 5, [](int x, int y) {
        return x == 0 && y == 0 ? Px{4000, 65280, 1} : Px{0, 0, 0};
    });
    dst.Create(5, 5);
    CIBMiniature m;
    m.GaussianFiller(src, dst, 1);
    EXPECT_EQ(GetPixel(dst, 0, 0), (Px{2250, 36720, 0}));
    EXPECT_EQ(GetPixel(dst, 1, 0), (Px{750, 12240, 0}));
    EXPECT_EQ(GetPixel(dst, 0, 1), (Px{750, 12240, 0}));
    // Vertically first: 7 and 3 side by side become columns 1, 3, 1 and 0, 1, 0, then across
    // 0 at (1, 0); across first would give 2, 4, 2 in the middle row and 1 at (1, 0).
    Fill(src, 3, 3, [](int x, int y) {
        return Px{y == 1 && x == 1 ? 7 : (y == 1 && x == 2 ? 3 : 0), 0, 0};
    });
    dst.Create(3, 3);
    m.GaussianFiller(src, dst, 1);
    EXPECT_EQ(GetPixel(dst, 1, 0)[0], 0);
    EXPECT_EQ(GetPixel(dst, 1, 1)[0], 1);
    EXPECT_EQ(GetPixel(dst, 2, 1)[0], 1);
    // The one-image form blurs in place the same way.
    m.GaussianFiller(src, 1);
    EXPECT_EQ(Samples(src), Samples(dst));
    // Any other radius writes nothing.
    Raw before;
    Fill(before, 4, 4, [](int x, int y) { return Px{x * 999, y * 3, 7}; });
    Fill(dst, 4, 4, [](int, int) { return Px{1, 2, 3}; });
    m.GaussianFiller(before, dst, 4);
    EXPECT_EQ(GetPixel(dst, 2, 2), (Px{1, 2, 3}));
}

// Random images at every radius, into another image and in place, against the two clamped
// passes worked sample by sample: down with truncated binomial sums, then across.
TEST(CIBMiniature, OwnBlurEqualsBothClampedPassesOneAfterTheOther) {
    const int w = 37, h = 23;
    Raw src;
    uint32_t state = 5;
    Fill(src, w, h, [&](int, int) {
        Px p;
        for (int& v : p) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<int>((state >> 8) % 65281);
        }
        return p;
    });
    for (int radius = 1; radius <= 3; ++radius) {
        SCOPED_TRACE(radius);
        static const int kWeights[3][7] = {{1, 2, 1}, {1, 4, 6, 4, 1}, {1, 6, 15, 20, 15, 6, 1}};
        const int* weights = kWeights[radius - 1];
        const int shift = 2 * radius;
        std::vector<int> down(static_cast<size_t>(w) * h * 3), expected;
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < 3 * w; ++i) {
                int sum = 0;
                for (int t = -radius; t <= radius; ++t) {
                    sum += weights[t + radius] * src.RowPtr(std::clamp(y + t, 0, h - 1))[i];
                }
                down[static_cast<size_t>(y) * w * 3 + i] = sum >> shift;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int t = -radius; t <= radius; ++t) {
                        const int at = std::clamp(x + t, 0, w - 1);
                        sum +=
                            weights[t + radius] * down[(static_cast<size_t>(y) * w + at) * 3 + k];
                    }
                    expected.push_back(sum >> shift);
                }
            }
        }
        Raw dst, same;
        dst.Create(w, h);
        CIBMiniature().GaussianFiller(src, dst, radius);
        const std::vector<uint16_t> got = Samples(dst);
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), expected);
        src.CopyTo(&same);
        CIBMiniature().GaussianFiller(same, radius);
        EXPECT_EQ(Samples(same), Samples(dst));
    }
}

TEST(CIBMiniature, KeepsTheFinalBandAndContrastsTheResult) {
    const int w = 300, h = 200, row = 120, level = 2;
    Raw src, dst, original;
    Fill(src, w, h, Texture);
    Fill(original, w, h, Texture);
    dst.Create(w, h);
    CIBMiniature().miniature(&src, &dst, row, level, 12345);
    const int half = static_cast<int>(h * 0.042666666666666665 * 0.5);
    ASSERT_EQ(half, 4);
    // The ramp below the band starts at full weight, so one more row keeps the source.
    for (int y = 0; y < h; ++y) {
        const bool inBand = y >= row - half && y <= row + half + 1;
        bool same = true;
        for (int x = 0; x < w; ++x) same = same && GetPixel(src, x, y) == GetPixel(original, x, y);
        EXPECT_EQ(same, inBand) << y;
    }
    // dst is src through the contrast of the level.
    Raw expected;
    CIBMiniature().contrast(src, expected, level);
    EXPECT_EQ(Samples(dst), Samples(expected));
    EXPECT_NE(Samples(dst), Samples(src));
}

// The miniature step by step through the public stages, each on whole images: the pyramid down
// and up, the enlargement to the full size, the final blend and the contrast.
void PlainMiniature(Raw& src, Raw& dst, int row, int level) {
    CIBMiniature m;
    CIBEffectTool tool;
    const int w = src.GetWidth(), h = src.GetHeight();
    const CIBMiniature::Plan plan = CIBMiniature::MakePlan(w, h, row, level);
    Raw work, half, quarter, eighth, blurred, build;
    tool.ResizeFast(src, work, plan.workWidth, plan.workHeight);
    const auto halve = [](Raw& from, Raw& to) {
        from.ResizeNN(&to, from.GetWidth() / 2, from.GetHeight() / 2);
    };
    halve(work, half);
    blurred.Create(half.GetWidth(), half.GetHeight());
    m.GaussianFiller(half, blurred, 1);
    halve(blurred, quarter);
    blurred.Create(quarter.GetWidth(), quarter.GetHeight());
    m.GaussianFiller(quarter, blurred, 1);
    halve(blurred, eighth);
    m.GaussianFiller(eighth, 1);
    tool.LinearResizeDouble(eighth, build);
    Raw* levels[3] = {&quarter, &half, &work};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            m.GaussianFiller(build, 1);
            tool.LinearResizeDouble(build);
        }
        const CIBMiniature::Stage& s = plan.stage[i];
        m.conflation(build, *levels[i], build, s.row, s.fraction, s.ramp, 0);
    }
    m.GaussianFiller(build, 1);
    tool.ResizeFast(build, w, h);
    build.SetColorSpace(src.GetColorSpace());
    const CIBMiniature::Stage& full = plan.stage[3];
    m.conflation(build, src, src, full.row, full.fraction, full.ramp, 0);
    dst.Create(w, h);
    m.contrast(src, dst, level);
}

// Photos larger than the working size (whose blur is then enlarged row by row), landscape and
// portrait, into a destination of the size and into an empty one.
TEST(CIBMiniature, LargerPhotosEqualTheStagesOneAfterTheOther) {
    struct Case {
        int w, h, row, level;
    };
    for (const Case& c : {Case{2004, 1500, 700, 2}, Case{1500, 2010, 1990, 3}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Raw src, dst, plainSrc, plainDst;
        Fill(src, c.w, c.h, Texture);
        Fill(plainSrc, c.w, c.h, Texture);
        dst.Create(c.w, c.h);
        CIBMiniature().miniature(&src, &dst, c.row, c.level, 0);
        PlainMiniature(plainSrc, plainDst, c.row, c.level);
        EXPECT_EQ(Samples(src), Samples(plainSrc));
        EXPECT_EQ(Samples(dst), Samples(plainDst));
    }
}

TEST(CIBMiniature, RefusesLevelsRowsAndEmptyImages) {
    Raw src, dst, empty;
    Fill(src, 40, 30, Texture);
    dst.Create(40, 30);
    CIBMiniature m;
    ExpectIBThrow([&] { m.miniature(&src, &dst, 10, 0, 0); }, 3);
    ExpectIBThrow([&] { m.miniature(&src, &dst, 10, 4, 0); }, 3);
    ExpectIBThrow([&] { m.miniature(&src, &dst, 30, 1, 0); }, 3);
    ExpectIBThrow([&] { m.miniature(&src, &dst, -1, 1, 0); }, 3);
    ExpectIBThrow([&] { m.miniature(&src, &empty, 0, 1, 0); }, 3);
    EXPECT_EQ(m.getMiniatureWidth(2), 29);
}

}  // namespace

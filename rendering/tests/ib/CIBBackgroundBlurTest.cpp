// Tests of CIBBackgroundBlur: the background-blur effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CIBEffectCalls.h"
#include "CIBJobCalls.h"
#include "Function/Effect/CIBBackgroundBlur.h"
#include "Function/Effect/CIBEffectTool.h"
#include "IBMaskTestUtil.h"
#include "IBPipelineTestUtil.h"
#include "IBTestPixels.h"
#include "Image/CIBException.h"

// The background-blur effect: its sizes, highlight rule and discs against hand-worked values,
// and the effect as a whole under uniform masks and through the pipeline.
namespace {

using Raw = CIBImageRAW8_8;
using Points = CIBBackgroundBlur::Points;
using ib_mask_test::Samples;
using ib_mask_test::Uniform;

// Channels below 60000, so that no three sum to a highlight.
void Pattern(Raw& image, int w, int h) {
    // Three channels below 60000 add up to less than 180000, short of the 188160 at which
    // HighlightRule expects the first highlight.
    ib_mask_test::Pattern(image, w, h, 60000);
}

// Turns the engine's exception into its code so that refusals can be compared as numbers; 0 means
// that nothing was thrown. Exceptions of other types pass through and fail the test.
int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CIBException& e) {
        return e.getCode();
    }
    return 0;
}

TEST(CIBBackgroundBlur, SizesFollowTheShorterSide) {
    struct Case {
        const char* what;
        // Each case binds its own function and arguments, so three different size rules can share
        // one loop.
        std::function<void(int&, int&)> size;
        int width, height;
    };
    // The working size brings the shorter side to 960: 4000 x 960 / 3000 = 1280. A longer side
    // above 5000 is cut to 5000, which gives up the aspect ratio. The blur size at levels 1 and 10
    // is the working size over twice the level: 1280 / 2 = 640 and 1280 / 20 = 64. The soft mask
    // brings the shorter side to 480 and caps the longer at 2400.
    const std::vector<Case> cases = {
        {"4000 x 3000 works at",
         [](int& w, int& h) { CIBBackgroundBlur::WorkingSize(4000, 3000, w, h); }, 1280, 960},
        {"3000 x 4000 works at",
         [](int& w, int& h) { CIBBackgroundBlur::WorkingSize(3000, 4000, w, h); }, 960, 1280},
        {"960 x 10000 works at (capped)",
         [](int& w, int& h) { CIBBackgroundBlur::WorkingSize(960, 10000, w, h); }, 960, 5000},
        {"a square works at",
         [](int& w, int& h) { CIBBackgroundBlur::WorkingSize(500, 500, w, h); }, 960, 960},
        {"level 1 blurs at",
         [](int& w, int& h) { CIBBackgroundBlur::BlurSize(1280, 960, 1, w, h); }, 640, 480},
        {"level 10 blurs at",
         [](int& w, int& h) { CIBBackgroundBlur::BlurSize(1280, 960, 10, w, h); }, 64, 48},
        {"a 500 x 4000 mask softens at (capped from 3840)",
         [](int& w, int& h) { CIBBackgroundBlur::SoftMaskSize(500, 4000, w, h); }, 480, 2400},
        {"a 3000 x 2000 mask softens at",
         [](int& w, int& h) { CIBBackgroundBlur::SoftMaskSize(3000, 2000, w, h); }, 720, 480},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        c.size(w, h);
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
    }
}

TEST(CIBBackgroundBlur, DiscHalfWidthsAndWeights) {
    // One entry per disc row from top to bottom. At level 1 the radius is 2: the outer rows reach
    // 1 pixel to either side of the centre column (3 pixels), the inner ones 2 (5 pixels).
    const std::vector<std::vector<int>> expected = {
        {1, 2, 2, 2, 1},
        {2, 3, 4, 4, 4, 4, 4, 3, 2},
        {3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 5, 4, 3},
    };
    for (int level = 1; level <= 3; ++level) {
        // The caller provides room for 4 x level + 1 rows. Filling it with -1 makes a row that the
        // function leaves out show up in the comparison.
        std::vector<int> widths(4 * level + 1, -1);
        CIBBackgroundBlur::DiscHalfWidths(level, widths.data());
        EXPECT_EQ(widths, expected[level - 1]) << level;
    }
    // The first argument acts as a squared distance and the second as the radius. The weight grows
    // from the centre outwards: 0.1 x (0.5 + 0.5 x 2 / 4) = 0.075 for the last of the three
    // checks.
    EXPECT_DOUBLE_EQ(CIBBackgroundBlur::DiscWeight(0, 2), 0.05);
    EXPECT_DOUBLE_EQ(CIBBackgroundBlur::DiscWeight(4, 2), 0.1);
    EXPECT_DOUBLE_EQ(CIBBackgroundBlur::DiscWeight(2, 2), 0.075);
}

TEST(CIBBackgroundBlur, OneHighlightPaintsALevelOneDisc) {
    // half has half the side length of work, so the highlight found at (10, 10) there is painted
    // around (20, 20) here.
    Raw work, half;
    work.Create(40, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) SetPixel(work, x, y, {1000, 1000, 1000});
    }
    SetPixel(work, 19, 20, {65280, 65280, 65280});  // brighter than the highlight: kept
    half.Create(20, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) SetPixel(half, x, y, {0, 0, 0});
    }
    const Px colour = {62720, 62000, 61000};
    SetPixel(half, 10, 10, colour);
    CIBImageY8 mask;
    Uniform(mask, 40, 40, 0);
    // A value of 1 is enough: any mask value other than 0 protects the pixel. The mask has the
    // size of work here, so positions match one to one.
    mask.RowPtr(20)[21] = 1;  // object: kept
    Points points;
    points.InsertAt(0, CIBPoint{10, 10});
    // PaintBokeh changes work in place, so the expected values need a copy taken beforehand.
    Raw before;
    work.CopyTo(&before);
    CIBBackgroundBlur::PaintBokeh(work, half, points, mask, 1);

    const int halfWidth[5] = {1, 2, 2, 2, 1};
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Starting from the old pixel means that everything outside the disc, and the two kept
            // pixels inside it, are checked to be untouched.
            Px want = GetPixel(before, x, y);
            const int dx = x - 20, dy = y - 20;
            const bool inDisc =
                dy >= -2 && dy <= 2 && dx >= -halfWidth[dy + 2] && dx <= halfWidth[dy + 2];
            if (inDisc && !(x == 19 && y == 20) && !(x == 21 && y == 20)) {
                // The disc's corners lie slightly beyond its radius: at dx = 1, dy = 2 the squared
                // distance is 5 and the weight 0.1125, so the first channel becomes 1000 x 0.8875
                // + 62720 x 0.1125 = 7943.5, cut to 7943.
                const double w = 0.1 * (0.5 + 0.5 * (dx * dx + dy * dy) / 4.0);
                for (int c = 0; c < 3; ++c)
                    want[c] = static_cast<int>(1000 * (1 - w) + colour[c] * w);
            }
            EXPECT_EQ(GetPixel(work, x, y), want) << x << "," << y;
        }
    }
    // The centre takes 5 % of the highlight, the rim at distance 2 takes 10 %.
    EXPECT_EQ(GetPixel(work, 20, 20)[0], static_cast<int>(1000 * 0.95 + 62720 * 0.05));
    EXPECT_EQ(GetPixel(work, 20, 22)[0], static_cast<int>(1000 * 0.9 + 62720 * 0.1));
}

// The sum of channels of a pixel, spread over its three channels.
void SetSum(Raw& image, int x, int y, int sum) {
    // The remainder goes to the first channels, so the sum is exact and a limit can be tested to a
    // single unit: 188159 becomes 62720, 62720, 62719.
    const int third = sum / 3, rest = sum % 3;
    SetPixel(image, x, y, {third + (rest > 0), third + (rest > 1), third});
}

TEST(CIBBackgroundBlur, HighlightRule) {
    // A 21 x 21 black image with one bright pixel; the neighbours at distance 5 in the order
    // left, right, up, down, up-left, up-right, down-left, down-right.
    const int offsets[8][2] = {{-5, 0},  {5, 0},  {0, -5}, {0, 5},
                               {-5, -5}, {5, -5}, {-5, 5}, {5, 5}};
    struct Case {
        std::string what;
        int x, y, sum;
        // An index into offsets. The sum below is set at that neighbour, while the others stay
        // black.
        int neighbour;  // -1: none changed
        int neighbourSum;
        bool objectThere;
        bool found;
    };
    // The limits are 3 x 245 x 256 = 188160 and 3 x 255 x 256 = 195840, both included. Neighbours
    // beyond the border are clamped to it: at x = 0 the left neighbour is the pixel itself, with
    // difference 0, and the pixel is refused. At x = 3 it is the black pixel in column 0, and the
    // pixel is accepted.
    std::vector<Case> cases = {
        {"3 x 245", 10, 10, 188160, -1, 0, false, true},
        {"just below 3 x 245", 10, 10, 188159, -1, 0, false, false},
        {"3 x 255", 10, 10, 195840, -1, 0, false, true},
        {"above 3 x 255", 10, 10, 195841, -1, 0, false, false},
        {"under the object", 10, 10, 190000, -1, 0, true, false},
        {"at the left border: its left neighbour is itself", 0, 10, 190000, -1, 0, false, false},
        {"3 from the left border: its left neighbour is the border pixel", 3, 10, 190000, -1, 0,
         false, true},
        {"at the bottom border", 10, 20, 190000, -1, 0, false, false},
    };
    // Every direction is tried alone, since one neighbour closer than 7680 in either direction of
    // brightness is enough to refuse the pixel.
    for (int n = 0; n < 8; ++n) {
        cases.push_back({"neighbour " + std::to_string(n) + " darker by 7679", 10, 10, 190000, n,
                         190000 - 7679, false, false});
        // The bright pixel sits at the lower limit here so that the brighter neighbour, 195839, is
        // still within the highlight range. That neighbour isn't reported either, because it sees
        // the first pixel at the same small difference.
        cases.push_back({"neighbour " + std::to_string(n) + " brighter by 7679", 10, 10, 188160, n,
                         188160 + 7679, false, false});
        cases.push_back({"neighbour " + std::to_string(n) + " darker by 7680", 10, 10, 190000, n,
                         190000 - 7680, false, true});
    }
    for (const Case& c : cases) {
        Raw image;
        image.Create(21, 21);
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 21; ++x) SetPixel(image, x, y, {0, 0, 0});
        }
        SetSum(image, c.x, c.y, c.sum);
        if (c.neighbour >= 0) {
            SetSum(image, c.x + offsets[c.neighbour][0], c.y + offsets[c.neighbour][1],
                   c.neighbourSum);
        }
        // A 7 x 7 mask: the bright pixel's cell is row trunc(7 / 21 x y), column
        // trunc(x x 7 / 21).
        CIBImageY8 mask;
        Uniform(mask, 7, 7, 0);
        // Only the one cell under the pixel is marked: (10, 10) maps to row 3, column 3, as 10 x 7
        // / 21 is cut to 3.
        if (c.objectThere) mask.RowPtr(c.y * 7 / 21)[c.x * 7 / 21] = 255;
        Points points;
        points.InsertAt(0, CIBPoint{-1, -2});  // kept in front
        CIBBackgroundBlur().hightLightSensing(image, points, mask);
        // Stops the test on a wrong count, because the second point is read below only when it is
        // expected to exist.
        ASSERT_EQ(points.GetCount(), c.found ? 2 : 1) << c.what;
        EXPECT_EQ(points.GetAt(0)->x, -1) << c.what;
        if (c.found) {
            EXPECT_EQ(points.GetAt(1)->x, c.x) << c.what;
            EXPECT_EQ(points.GetAt(1)->y, c.y) << c.what;
        }
    }
    Raw empty;
    CIBImageY8 mask;
    Uniform(mask, 2, 2, 0);
    Points points;
    // An image without pixels gives code 16, while an empty mask, checked below, gives code 3.
    EXPECT_EQ(CodeOf([&] { CIBBackgroundBlur().hightLightSensing(empty, points, mask); }), 16);
    // A mask without pixels has nothing to map onto.
    Raw image;
    image.Create(4, 4);
    CIBImageY8 none;
    EXPECT_EQ(CodeOf([&] { CIBBackgroundBlur().hightLightSensing(image, points, none); }), 3);
}

TEST(CIBBackgroundBlur, RefusesLevelsOutsideOneToTenAndAMissingMask) {
    Raw src, dst;
    Pattern(src, 30, 20);
    CIBImageY8 mask, none;
    // A mask much smaller than the photo is valid, so the refusals below come from the level, the
    // null target or the empty inputs and not from this mask.
    Uniform(mask, 3, 2, 0);
    CIBBackgroundBlur b;
    EXPECT_EQ(CodeOf([&] { b.backgroundBlur(&src, &dst, 0, mask); }), 3);
    EXPECT_EQ(CodeOf([&] { b.backgroundBlur(&src, &dst, 11, mask); }), 3);
    EXPECT_EQ(CodeOf([&] { b.backgroundBlur(&src, &dst, 3, none); }), 3);
    EXPECT_EQ(CodeOf([&] { b.backgroundBlur(&src, nullptr, 3, mask); }), 3);
    Raw empty;
    EXPECT_EQ(CodeOf([&] { b.backgroundBlur(&empty, &dst, 3, mask); }), 3);
}

TEST(CIBBackgroundBlur, AllObjectMaskGivesTheSourceExactly) {
    Raw src, dst;
    Pattern(src, 240, 180);
    CIBImageY8 mask;
    mask.Create(37, 23);
    for (int y = 0; y < 23; ++y) {
        // The values run from 1 to 255 and never reach 0, so even the faintest mask value has to
        // count as full object. The mask's size has no simple ratio to the photo's.
        for (int x = 0; x < 37; ++x) mask.RowPtr(y)[x] = static_cast<uint8_t>(1 + (x * y) % 255);
    }
    // The target starts with a wrong size to show that the effect gives it the size of the source.
    dst.Create(5, 5);
    CIBBackgroundBlur().backgroundBlur(&src, &dst, 4, mask);
    EXPECT_TRUE(Samples(dst) == Samples(src));
}

TEST(CIBBackgroundBlur, AllBackgroundMaskLeavesTheEnlargedBlurAsItIs) {
    Raw src, dst;
    Pattern(src, 240, 180);
    // A few bright isolated spots give discs.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{40, 40}, {120, 90}, {200, 30}}) {
        for (int dy = 0; dy < 2; ++dy) {
            // The channels add up to 195000, inside the highlight range. A block of four pixels
            // rather than one keeps a core of full brightness when the photo is enlarged.
            for (int dx = 0; dx < 2; ++dx) SetPixel(src, x + dx, y + dy, {65000, 65000, 65000});
        }
    }
    CIBImageY8 mask;
    Uniform(mask, 50, 40, 0);
    CIBBackgroundBlur().backgroundBlur(&src, &dst, 2, mask);

    // The steps of the effect without the composite.
    CIBEffectTool t;
    Raw work, half;
    // The sizes are those for a 240 x 180 photo at level 2: working size 1280 x 960, half of it
    // for the search for highlights, and a quarter of it, 320 x 240, for the blur.
    t.ResizeFast(src, work, 1280, 960);
    CIBImageY8 small;
    t.ResizeFast(mask, small, 1280, 960);
    // The half-size copy must be taken before the blur, which overwrites work and would smooth the
    // highlights away.
    t.LinearResize(work, half, 640, 480);
    t.ExpandShrinkBlur(work, 320, 240, small);
    Points points;
    CIBBackgroundBlur().hightLightSensing(half, points, mask);
    // Without a single point PaintBokeh would have nothing to draw, and the comparison below would
    // say nothing about the discs.
    EXPECT_GT(points.GetCount(), 0);
    CIBBackgroundBlur::PaintBokeh(work, half, points, mask, 2);
    t.ResizeFast(work, 240, 180);
    EXPECT_TRUE(Samples(dst) == Samples(work));
    // Rules out that both sides match merely because nothing was blurred.
    EXPECT_FALSE(Samples(dst) == Samples(src));
}

TEST(CIBBackgroundBlur, TheJobFailsUntilAMaskIsSet) {
    IBPhoto photo(400, 300, 300);
    CIBParam* p = &photo.param;
    // Turning the effect on succeeds without a mask; the missing mask is reported only when the
    // job runs, as code 3.
    ASSERT_TRUE(CIB_EffectBackgroundBlurOn(p, 3));
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);

    // One byte per pixel, row after row, at a tenth of the photo's size. The object covers columns
    // 10 to 29 and rows 10 to 19.
    std::vector<unsigned char> mask(40 * 30, 0);
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 30; ++x) mask[y * 40 + x] = 255;
    }
    CIB_SetObjectMask(p, mask.data(), 40, 30);
    ASSERT_TRUE(photo.Exec()) << photo.cib.GetErrorCode();

    // Without a mask the next run of the job fails again.
    CIB_SetObjectMask(p, nullptr, 0, 0);
    ASSERT_TRUE(CIB_EffectBackgroundBlurOn(p, 5));
    EXPECT_FALSE(photo.Exec());
    EXPECT_EQ(photo.cib.GetErrorCode(), 3);
}

}  // namespace

// Photos larger than the working size end in one streamed pass (doublings, resize and composite
// made row by row); the result must be that of the steps done one whole image after the other.
// Random smooth colours with bright spots, an elliptical mask with soft values at its rim.
TEST(CIBBackgroundBlur, StreamedEndEqualsTheWholeImageSteps) {
    // The working sizes decide the doublings. For 1500 x 1100 the shorter side is 960, and doubled
    // to 1920 it no longer fits. For 2100 x 2000 the working size 1008 x 960 doubles once to 2016
    // x 1920.
    struct Case {
        int w, h, mw, mh, level;
        bool binary;  // a mask of only 0 and 255
    };
    // No doubling, one doubling, a portrait, masks of the photo's size and of others.
    const std::vector<Case> cases = {{1500, 1100, 1500, 1100, 5, true},
                                     {1500, 1100, 700, 523, 3, false},
                                     {2100, 2000, 2100, 2000, 1, false},
                                     {1950, 2100, 611, 947, 10, true}};
    // The fixed seed repeats the same images from run to run. The generator carries on from case
    // to case, so changing one case also changes the data of those after it.
    std::mt19937 rng(1227);
    for (const Case& c : cases) {
        Raw src;
        src.SetColorSpace(CIBImageBase::CS_SRGB);
        src.Create(c.w, c.h);
        std::uniform_int_distribution<int> noise(-2000, 2000);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                // base runs from 20000 to 49999, so with the noise each channel stays within 16
                // bits. The three add up to less than 89000, which leaves the spots below as the
                // only source of highlights.
                const int base = 20000 + (x * 13 + y * 7) % 30000;
                SetPixel(src, x, y, {base + noise(rng), 60000 - base + noise(rng), base / 2});
            }
        }
        // The upper ends leave room for the second column and row of a 2 x 2 spot.
        std::uniform_int_distribution<int> spotX(0, c.w - 2), spotY(0, c.h - 2);
        for (int n = 0; n < 40; ++n) {
            const int x = spotX(rng), y = spotY(rng);
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) SetPixel(src, x + dx, y + dy, {65200, 65200, 65200});
            }
        }
        CIBImageY8 mask;
        mask.Create(c.mw, c.mh);
        for (int y = 0; y < c.mh; ++y) {
            for (int x = 0; x < c.mw; ++x) {
                const double dx = (x - c.mw / 2.0) / (0.3 * c.mw),
                             dy = (y - c.mh / 2.0) / (0.35 * c.mh);
                const double r = dx * dx + dy * dy;
                const uint8_t rim =
                    static_cast<uint8_t>(c.binary ? (rng() % 2) * 255 : rng() % 256);
                // The ellipse is full object inside, background outside, and random in a narrow
                // ring around r = 1, where zeros and other values mix.
                mask.RowPtr(y)[x] = r < 0.9 ? 255 : (r < 1.1 ? rim : 0);
            }
        }
        Raw dst;
        // The single call under test; everything after it rebuilds the same result step by step
        // with whole images.
        CIBBackgroundBlur().backgroundBlur(&src, &dst, c.level, mask);

        CIBEffectTool t;
        int ww = 0, wh = 0, bw = 0, bh = 0;
        CIBBackgroundBlur::WorkingSize(c.w, c.h, ww, wh);
        CIBBackgroundBlur::BlurSize(ww, wh, c.level, bw, bh);
        Raw work, half;
        t.ResizeFast(src, work, ww, wh);
        CIBImageY8 small;
        t.ResizeFast(mask, small, ww, wh);
        t.LinearResize(work, half, ww / 2, wh / 2);
        t.ExpandShrinkBlur(work, bw, bh, small);
        Points points;
        // The search uses the half-size image from before the blur but the mask in its original
        // size, not the resized one that the blur takes.
        CIBBackgroundBlur().hightLightSensing(half, points, mask);
        CIBBackgroundBlur::PaintBokeh(work, half, points, mask, c.level);
        // Doubles only while both sides still fit the photo; the resize after the loop covers the
        // rest of the way.
        while (2 * work.GetWidth() <= c.w && 2 * work.GetHeight() <= c.h)
            t.LinearResizeDouble(work);
        t.ResizeFast(work, c.w, c.h);
        CIBImageY8 soft;
        soft.Create(c.mw, c.mh);
        for (int y = 0; y < c.mh; ++y) {
            // The mask is made binary before it is softened, so a faint rim value of 1 weighs as
            // much as 255. The soft edge comes only from the shrinking, blurring and growing
            // below.
            for (int x = 0; x < c.mw; ++x) soft.RowPtr(y)[x] = mask.RowPtr(y)[x] != 0 ? 255 : 0;
        }
        int sw = 0, sh = 0;
        CIBBackgroundBlur::SoftMaskSize(c.mw, c.mh, sw, sh);
        t.ResizeFast(soft, sw, sh);
        CIBBackgroundBlur().GaussianFiller(soft, 1);
        t.ResizeFast(soft, c.mw, c.mh);
        for (int y = 0; y < c.h; ++y) {
            // Takes the mask row by cutting, without interpolation: for a photo of 1100 rows and a
            // mask of 523, row 1099 gives 522, the last one. The product is formed in 64 bits so
            // that it can't overflow.
            const uint8_t* m = soft.RowPtr(static_cast<int>(static_cast<int64_t>(y) * c.mh / c.h));
            const uint16_t* sharp = src.RowPtr(y);
            uint16_t* out = work.RowPtr(y);
            for (int x = 0; x < c.w; ++x) {
                // The factor is 1 / 255, which maps the mask to a weight from 0 for the blurred
                // picture to 1 for the sharp one.
                const double a = m[static_cast<int64_t>(x) * c.mw / c.w] * 0.00392156862745098;
                for (int k = 3 * x; k < 3 * x + 3; ++k) {
                    // The blend is done in double and cut, not rounded. The comparison below is
                    // exact, so a different order of operations or rounding here could make it
                    // fail.
                    out[k] = static_cast<uint16_t>(out[k] * (1.0 - a) + sharp[k] * a);
                }
            }
        }
        EXPECT_TRUE(Samples(dst) == Samples(work))
            << c.w << "x" << c.h << " mask " << c.mw << "x" << c.mh;
    }
}

// Tests of the noise-reduction chain: windows, parameters, flatness, box filter and blends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/IICN.h"
#include "IBHandleFixture.h"
#include "IBPipelineTestUtil.h"

// The noise-reduction chain: window sizes, parameters, the flatness image, the box filter, the
// mask blend, the pixel swap and the two entry points.
namespace {

using Image = CIBImageRAW8_8;

// The default spread gives samples from 0 to 65280, which is white. The generator's sequence is
// fixed by the standard, so the same seed and size bring back the same picture; the swap test
// relies on this to recover its input.
void Fill(Image& img, int w, int h, uint32_t seed, int spread = 65281) {
    img.Create(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) img.RowPtr(y)[i] = static_cast<uint16_t>(rng() % spread);
}

void Grey(CIBImageY8& img, int w, int h, int value) {
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.RowPtr(y)[x] = static_cast<uint8_t>(value);
}

// Only the size of the first picture is used, so the second must be at least as large.
bool Same(const Image& a, const Image& b) {
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int i = 0; i < 3 * a.GetWidth(); ++i)
            if (a.RowPtr(y)[i] != b.RowPtr(y)[i]) return false;
    return true;
}

// Both a missing exception and a wrong code fail the test. An exception of another type is not
// caught here and reaches the test framework, which reports it as a failure.
void ExpectCode(const std::function<void()>& f, int code) {
    try {
        f();
        ADD_FAILURE() << "no exception, wanted " << code;
    } catch (const CIBException& e) {
        EXPECT_EQ(e.getCode(), code);
    }
}

// The width is (fourth argument + fifth * level) * short side / 100000 in integers, with an even
// result raised to the next odd one so that the window has a centre pixel. The upper limit of 90
// is itself even, so an odd width cannot be assumed for very large pictures.
TEST(CIBNoiseReduction, WindowSizes) {
    EXPECT_EQ(IICN_BoxWindow(640, 480, 1, 350, 50), 3);        // 400 * 500 / 100000 = 2 -> 3
    EXPECT_EQ(IICN_BoxWindow(6000, 4000, 10, 350, 50), 35);    // 850 * 4000 / 100000 = 34
    EXPECT_EQ(IICN_BoxWindow(20000, 20000, 10, 350, 50), 90);  // 170 -> limited
    EXPECT_EQ(IICN_BoxWindow(100, 100, 1, 370, 30), 3);        // short side counts as 500: 2
    EXPECT_EQ(IICN_BoxWindow(3000, 3000, 2, 370, 30), 13);     // 430 * 3000 / 100000 = 12
}

// Level 4 with strength 90 shows both formulas at work: e0 is 218 and f is 0.25, so the share is 3
// * 0.75 / 9 + 0.25 = 0.5. That gives p6 = 109 and p7 = 2048 * 0.5 = 1024.
TEST(CIBNoiseReduction, Parameters) {
    struct Case {
        int level;
        double a;
        int p6, p7;
    };
    // e0 = (55 L - 55) / 9 + 200; share = (L - 1)(1 - f) / 9 + f.
    const Case cases[] = {{1, 100.0, 100, 1024},
                          {1, 79.9, 0, 0},
                          {1, 130.0, 200, 2048},
                          {10, 65025.0, 255, 2048},
                          {4, 90.0, 109, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        stIICN_PARAM p{};
        p.level = c.level;
        p.strength = c.a;
        IICN_GetParam_Ave(&p);
        EXPECT_EQ(p.p[1], 2 * c.level + 8);
        EXPECT_EQ(p.p[3], 2 * c.level + 54);
        EXPECT_EQ(p.p[4], 198);
        EXPECT_EQ(p.p[6], c.p6);
        // Both parameter functions write into the same structure, and this one replaces p1 and p4
        // of the blend. Each filter therefore needs its own parameter call after the other's.
        IICN_GetParam_SimpleDNR(&p);
        EXPECT_EQ(p.p[1], 5);
        EXPECT_EQ(p.p[3], 2 * c.level + 54);  // unchanged
        EXPECT_EQ(p.p[4], 120);
        EXPECT_EQ(p.p[5], 245);
        EXPECT_EQ(p.p[7], c.p7);
    }
}

// The swap picks its partner pixels from this table, so a changed entry changes the output
// picture. The bound keeps all entries within 15 bits.
TEST(CIBNoiseReduction, RandomTable) {
    const int first[] = {37, 7718, 21237, 2436, 8854, 24732, 30628};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(IICN_Rand[i], first[i]);
    for (uint16_t v : IICN_Rand) ASSERT_LE(v, 32767);
}

TEST(CIBNoiseReduction, FlatnessAgainstDirectForm) {
    // Size 7 is the smallest that holds one whole neighbourhood, leaving a single position from
    // which all pixels take their value. The other two sizes are not square, so a mix-up of width
    // and height would show.
    for (int size : {7, 12, 33}) {
        const int w = size, h = size - 2 > 7 ? size - 2 : 7;
        CIBImageY8 grey, flat;
        grey.Create(w, h);
        std::mt19937 rng(size);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) grey.RowPtr(y)[x] = static_cast<uint8_t>(rng() % 256);
        IICN_JudgeArea_Flat(&grey, &flat);
        auto g = [&](int x, int y) { return static_cast<int>(grey.RowPtr(y)[x]); };
        // The result is the spread between the highest and lowest of five means: four 4 x 4 blocks
        // that all include the centre pixel, and the 3 x 3 block around it. Each mean is cut to an
        // integer before the comparison, so the reference must divide at the same point. An even
        // area gives 0.
        auto value = [&](int x, int y) {
            int sums[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    sums[0] += g(x - 3 + i, y - 3 + j);
                    sums[1] += g(x + i, y - 3 + j);
                    sums[2] += g(x - 3 + i, y + j);
                    sums[3] += g(x + i, y + j);
                }
            int c = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) c += g(x + i, y + j);
            c /= 9;
            int hi = c, lo = c;
            for (int s : sums) {
                hi = std::max(hi, s / 16);
                lo = std::min(lo, s / 16);
            }
            return hi - lo;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The neighbourhood reaches three pixels each way, so pixels nearer to the border
                // repeat the value of the closest position where it fits.
                const int cx = std::clamp(x, 3, w - 4), cy = std::clamp(y, 3, h - 4);
                ASSERT_EQ(flat.RowPtr(y)[x], value(cx, cy))
                    << w << "x" << h << " " << x << "," << y;
            }
    }
    CIBImageY8 small, flat;
    // A width of 6 cannot hold the 7-pixel neighbourhood and is refused with code 16, although the
    // height would do.
    Grey(small, 6, 9, 10);
    ExpectCode([&] { IICN_JudgeArea_Flat(&small, &flat); }, 16);
}

TEST(CIBNoiseReduction, BoxFilterAgainstDirectForm) {
    // 600 x 520 at level 2: k = 450 * 520 / 100000 = 2 -> 3; level 10 on the same: 850 * 520 /
    // 100000 = 4 -> 5. Checked on a strip of the picture to keep the reference cheap.
    for (int level : {2, 10}) {
        SCOPED_TRACE(level);
        const int w = 600, h = 520;
        Image src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB);
        Fill(src, w, h, level);
        dst.Create(w, h);
        dst.Clear();
        IICN_Filter_AveALL(&src, &dst, level);
        const int k = level == 2 ? 3 : 5, half = k / 2;
        // The mean is cut, not rounded. The largest window sums 25 samples of at most 65280, which
        // stays far inside 32 bits.
        auto box = [&](int x, int y, int c) {
            uint32_t s = 0;
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < k; ++i) s += src.RowPtr(y - half + j)[3 * (x - half + i) + c];
            return static_cast<int>(s / (k * k));
        };
        // The rows cover both borders, where the mean of the nearest full window is repeated, the
        // first rows inside them and one in the middle.
        for (int y : {0, 1, half, half + 1, 260, h - half - 1, h - 1}) {
            for (int x = 0; x < w; ++x) {
                const int bx = std::clamp(x, half, w - half - 1);
                const int by = std::clamp(y, half, h - half - 1);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dst.RowPtr(y)[3 * x + c], box(bx, by, c)) << x << "," << y;
            }
        }
        // In place gives the same picture.
        Image again(CIBImageBase::CS_SRGB);
        again.Create(w, h);
        src.CopyTo(&again);
        // With source and destination the same, a row is overwritten while windows further down
        // still need it, so the filter has to keep the old samples or their sums until then.
        IICN_Filter_AveALL(&again, &again, level);
        EXPECT_TRUE(Same(again, dst));
    }
    // A window wider than the short side: 16 (level 10 on a short side of 500 counted: k = 5).
    Image thin(CIBImageBase::CS_SRGB), out(CIBImageBase::CS_SRGB);
    Fill(thin, 4000, 4, 1);
    out.Create(4000, 4);
    ExpectCode([&] { IICN_Filter_AveALL(&thin, &out, 10); }, 16);
    // Five rows hold the window of 5 exactly once, so this is the smallest height that is
    // accepted; all rows then take their mean from the same centre row.
    Fill(thin, 4000, 5, 1);
    out.Create(4000, 5);
    EXPECT_NO_THROW(IICN_Filter_AveALL(&thin, &out, 10));
}

TEST(CIBNoiseReduction, MaskBlendWeights) {
    const int w = 4, h = 1;
    Image src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB);
    src.Create(w, h);
    dst.Create(w, h);
    for (int i = 0; i < 3 * w; ++i) {
        src.RowPtr(0)[i] = 1000;
        // The blend reads the mean from the destination and writes its result to the same place,
        // so the box filter must have filled it before this step.
        dst.RowPtr(0)[i] = 2000;  // the box mean
    }
    CIBImageY8 drc, flat;
    drc.Create(w, h);
    flat.Create(w, h);
    // flat / not dark, detailed / not dark, flat / bright mask, flat / mask halfway (159).
    const uint8_t flatness[] = {0, 200, 0, 0};
    const uint8_t mask[] = {0, 0, 255, 159};
    for (int x = 0; x < w; ++x) {
        flat.RowPtr(0)[x] = flatness[x];
        drc.RowPtr(0)[x] = mask[x];
    }
    stIICN_PARAM p{};
    p.level = 1;
    p.strength = 100.0;
    IICN_GetParam_Ave(&p);  // p6 = 100, n = -50
    // The shifts round towards minus infinity, which matters for the negative weight: -12750 >> 8
    // is -50 and -50000 >> 8 is -196. A detailed pixel is thus pushed away from its mean, from
    // 1000 to 804, while a flat one moves towards it.
    IICN_Filter_Mask(&src, &dst, &drc, &flat, &p);
    // Flat: w = (255 * 100) >> 8 = 99, so 1000 + (1000 * 99 >> 8) = 1386. Detailed:
    // w = (255 * -50) >> 8 = -50, so 1000 + (-50000 >> 8) = 804. A bright mask leaves the
    // source; 159 lies below p4 = 198 and counts as fully dark.
    const int want[] = {1386, 804, 1000, 1386};
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(dst.RowPtr(0)[3 * x + c], want[x]) << x;
}

// Swap by the rule, one pixel at a time, for comparison.
void ReferenceSwap(Image& img, const CIBImageY8& drc, const CIBImageY8& flat, int k, int p7,
                   const std::vector<uint16_t>& rand) {
    // Full weight up to the lower limit, none from the upper one, and a straight fall in integers
    // between: a mask of 182 between 120 and 245 gives 255 * 63 / 125 = 128.
    auto fall = [](int v, int lo, int hi) {
        return v <= lo ? 255 : v < hi ? 255 * (hi - v) / (hi - lo) : 0;
    };
    const int w = img.GetWidth(), h = img.GetHeight(), half = k / 2;
    size_t c = 0;
    for (int y = half; y < h - half; ++y)
        for (int x = half; x < w - half; ++x) {
            const int m = fall(drc.RowPtr(y)[x], 120, 245) * fall(flat.RowPtr(y)[x], 0, 5);
            // A pixel without weight is skipped before a random number is drawn. Drawing first
            // would shift the sequence for all later pixels and change their partners.
            if (m <= 255) continue;
            const int n = rand[c % rand.size()] % (k * k);
            ++c;
            // The quotient moves the partner sideways and the remainder moves it up or down. With
            // k = 3, n = 5 gives offsets 0 and +1, the pixel just below, and n = 4 is the pixel
            // itself. The loop margin of half a window keeps the partner inside the picture.
            const int qx = x + n / k - half, qy = y + n % k - half;
            uint16_t* a = img.RowPtr(y) + 3 * x;
            uint16_t* b = img.RowPtr(qy) + 3 * qx;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            // The weight scales the largest allowed difference: mask 182 and flatness 2 give 128 *
            // 153 = 19584, or 76 after the shift, and with p7 = 1024 the limit is 305. All three
            // channels must lie within it. Swaps happen in place, so later pixels see colours that
            // have already moved and the scan order is part of the result.
            const int t = ((m >> 8) * p7) / 255;
            if (std::abs(a[0] - b[0]) <= t && std::abs(a[1] - b[1]) <= t &&
                std::abs(a[2] - b[2]) <= t)
                for (int i = 0; i < 3; ++i) std::swap(a[i], b[i]);
        }
}

TEST(CIBNoiseReduction, PixelSwap) {
    const int w = 40, h = 30;
    CIBImageY8 drc, flat;
    drc.Create(w, h);
    flat.Create(w, h);
    std::mt19937 rng(3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Even the weakest pair, mask 199 and flatness 3, gives 93 * 102 = 9486, so each inner
            // pixel draws a number.
            drc.RowPtr(y)[x] = static_cast<uint8_t>(rng() % 200);
            flat.RowPtr(y)[x] = static_cast<uint8_t>(rng() % 4);
        }
    // Ten entries serve more than a thousand inner pixels, so the wrap at the end of the table is
    // exercised many times. The last entry, 32767, leaves 7 when divided by 9.
    const std::vector<uint16_t> rand = {5, 0, 8, 3, 7, 1, 2, 6, 4, 32767};
    stIICN_PARAM p{};
    p.level = 1;  // k = 3 on a short side of 500
    p.strength = 100.0;
    IICN_GetParam_SimpleDNR(&p);  // p7 = 1024: t up to 1016
    Image img(CIBImageBase::CS_SRGB), want(CIBImageBase::CS_SRGB);
    Fill(img, w, h, 9, 2000);  // differences often within t, often not
    want.Create(w, h);
    img.CopyTo(&want);
    IICN_Filter_SimpleDNR(&img, &drc, &flat, &p, rand.data(), static_cast<int>(rand.size()));
    ReferenceSwap(want, drc, flat, 3, p.p[7], rand);
    EXPECT_TRUE(Same(img, want));
    // Something moved, and the multiset of colours is kept.
    Image orig(CIBImageBase::CS_SRGB);
    // The filter changed its picture in place, so the input is made again from the same seed.
    Fill(orig, w, h, 9, 2000);
    EXPECT_FALSE(Same(img, orig));
    // The same result on every run.
    Image second(CIBImageBase::CS_SRGB);
    Fill(second, w, h, 9, 2000);
    IICN_Filter_SimpleDNR(&second, &drc, &flat, &p, rand.data(), static_cast<int>(rand.size()));
    EXPECT_TRUE(Same(img, second));
    // A strength below 80: p7 0, nothing is swapped.
    p.strength = 50.0;
    // The strength takes effect only through the derived parameters, so they have to be computed
    // again after it changes.
    IICN_GetParam_SimpleDNR(&p);
    EXPECT_EQ(p.p[7], 0);
    Fill(second, w, h, 9, 2000);
    IICN_Filter_SimpleDNR(&second, &drc, &flat, &p, rand.data(), static_cast<int>(rand.size()));
    EXPECT_TRUE(Same(second, orig));
}

// Picture column x reads mask column x / 4, so the change at mask column 5 must appear at picture
// column 20. Reading the small mask with the picture's coordinates would put it elsewhere or run
// past its rows.
TEST(CIBNoiseReduction, MasksOfTwoSizesAreEachReadAtTheirOwnSize) {
    // The flat mask at the picture's size, the dynamic-range mask at a quarter of it: the left
    // half of that mask is dark (blend), the right half bright (left alone).
    const int w = 40, h = 32;
    CIBImageY8 flat, drc;
    Grey(flat, w, h, 0);
    drc.Create(10, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) drc.RowPtr(y)[x] = x < 5 ? 0 : 255;
    Image src(CIBImageBase::CS_SRGB), dst(CIBImageBase::CS_SRGB);
    Fill(src, w, h, 4);
    dst.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) dst.RowPtr(y)[i] = 30000;
    stIICN_PARAM p{};
    p.level = 1;
    p.strength = 100.0;
    IICN_GetParam_Ave(&p);
    IICN_Filter_Mask(&src, &dst, &drc, &flat, &p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int s = src.RowPtr(y)[3 * x + c];
                // The weight 99 is that of level 1 at strength 100. The shift rounds down for
                // samples above 30000 as well: 65280 moves by -13644 to 51636.
                const int want = x < 20 ? s + (((30000 - s) * 99) >> 8) : s;
                ASSERT_EQ(dst.RowPtr(y)[3 * x + c], want) << x << "," << y;
            }
    IICN_GetParam_SimpleDNR(&p);
    // The swap gets the same pair of mask sizes; this step passes if the call returns without an
    // exception.
    IICN_Filter_SimpleDNR(&dst, &drc, &flat, &p, IICN_Rand.data(), kIICN_RandCount);
}

// The handle comes first because the reference below is taken from it, and members are initialised
// in the order of their declaration. The destination starts as a constant 7, which tells a call
// that wrote nothing from one that copied or filtered the source.
struct NrRun {
    IBTestHandle handle;
    CIBParamPrv& prv = *handle.prv();
    Image src{CIBImageBase::CS_SRGB};
    Image dst{CIBImageBase::CS_SRGB};
    NrRun() {
        Fill(src, 64, 48, 11);
        dst.Create(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int i = 0; i < 3 * 64; ++i) dst.RowPtr(y)[i] = 7;
    }
    // Zero means dark in one mask and flat in the other, the combination with the strongest
    // correction.
    void Masks() {
        Grey(prv.drcMask, 64, 48, 0);
        Grey(prv.noiseMask, 64, 48, 0);
    }
    bool Untouched() const {
        for (int y = 0; y < 48; ++y)
            for (int i = 0; i < 3 * 64; ++i)
                if (dst.RowPtr(y)[i] != 7) return false;
        return true;
    }
};

// Job 18 needs both masks whatever the weight is. Job 1 needs them only when the weight is not 0,
// and having neither job is refused as well. The weight and masks are set after the entries, so
// nothing an entry does to the handle can replace the values under test.
TEST(CIBNoiseReduction, InitMaskRequirements) {
    struct Case {
        bool job1, job18;
        int weight;
        bool masks;
        bool ok;
    };
    const Case cases[] = {{true, false, 0, false, true},  {true, false, 40, false, false},
                          {true, false, 40, true, true},  {false, true, 0, false, false},
                          {true, true, 0, false, false},  {false, true, 0, true, true},
                          {false, false, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.job1 << c.job18 << c.weight << c.masks);
        NrRun r;
        if (c.job1) {
            ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(1, 0, {0, 0, 0, 0})));
        }
        if (c.job18) {
            ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(18, 3)));
        }
        r.prv.drcWeight = c.weight;
        if (c.masks) r.Masks();
        if (c.ok) {
            EXPECT_NO_THROW(IICN_Init(&r.prv));
        } else {
            ExpectCode([&] { IICN_Init(&r.prv); }, 16);
        }
    }
}

// The two failures are treated differently: code 3 goes on to the caller with the destination
// unwritten, while code 16 for absent masks is absorbed and the source is copied, so later steps
// still get a picture.
TEST(CIBNoiseReduction, CorrectionEntry) {
    {  // no job 18, or level 0: the destination stays as it was
        NrRun r;
        r.Masks();
        IB_CorrectionMain_NR(&r.src, &r.dst, &r.prv);
        EXPECT_TRUE(r.Untouched());
        ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(18, 0)));
        IB_CorrectionMain_NR(&r.src, &r.dst, &r.prv);
        EXPECT_TRUE(r.Untouched());
    }
    {  // level 11: code 3 reaches the caller, nothing written
        NrRun r;
        r.Masks();
        ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(18, 11)));
        ExpectCode([&] { IB_CorrectionMain_NR(&r.src, &r.dst, &r.prv); }, 3);
        EXPECT_TRUE(r.Untouched());
    }
    {  // without the masks: 16, recovered into a copy of the source
        NrRun r;
        ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(18, 5)));
        IB_CorrectionMain_NR(&r.src, &r.dst, &r.prv);
        EXPECT_TRUE(Same(r.dst, r.src));
    }
    {  // flat everywhere, dark mask: the picture moves towards its box mean (not a copy)
        NrRun r;
        r.Masks();
        ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(18, 5)));
        IB_CorrectionMain_NR(&r.src, &r.dst, &r.prv);
        EXPECT_FALSE(r.Untouched());
        EXPECT_FALSE(Same(r.dst, r.src));
    }
    NrRun r;
    ExpectCode([&] { IB_CorrectionMain_NR(nullptr, &r.dst, &r.prv); }, 3);
    ExpectCode([&] { IB_CorrectionMain_NR(&r.src, &r.dst, nullptr); }, 3);
}

// Here the strength comes from the handle and not from a job level, and it must reach 80 for the
// picture to change. A weight of 0 gives a copy without any masks. With no job at all this
// function raises 16, whereas the correction entry leaves the destination alone and returns.
TEST(CIBNoiseReduction, AutomaticFixBranch) {
    for (double gain : {50.0, 100.0}) {
        SCOPED_TRACE(gain);
        NrRun r;
        r.Masks();
        ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(1, 0, {0, 0, 0, 0})));
        r.prv.drcWeight = 60;
        r.prv.noiseStrength = gain;
        IICN_Main(&r.src, &r.dst, &r.prv);
        EXPECT_EQ(Same(r.dst, r.src), gain < 80.0);  // below 80 nothing changes
    }
    NrRun r;
    ASSERT_TRUE(r.prv.JobNewEntry(IBEntry(1, 0, {0, 0, 0, 0})));
    r.prv.drcWeight = 0;
    IICN_Main(&r.src, &r.dst, &r.prv);  // no correction: a copy
    EXPECT_TRUE(Same(r.dst, r.src));
    NrRun none;
    ExpectCode([&] { IICN_Main(&none.src, &none.dst, &none.prv); }, 16);
}

TEST(CIBNoiseReduction, SensingEntry) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    CIBImageY8 grey, mask;
    ExpectCode([&] { IB_SensingMain_NR(nullptr, &mask, &prv); }, 3);
    ExpectCode([&] { IB_SensingMain_NR(&grey, &mask, nullptr); }, 3);
    Grey(grey, 31, 80, 90);
    IB_SensingMain_NR(&grey, &mask, &prv);
    // A grey image 31 wide is passed over without an error and the mask stays unallocated, so
    // callers must be ready for an absent mask. A short side of 32 is enough to get one.
    EXPECT_EQ(mask.GetImagePtr(), nullptr);
    // A uniform picture is flat everywhere: a mask of 0 at the grey image's size.
    Grey(grey, 48, 32, 90);
    IB_SensingMain_NR(&grey, &mask, &prv);
    ASSERT_EQ(mask.GetWidth(), 48);
    ASSERT_EQ(mask.GetHeight(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) ASSERT_EQ(mask.RowPtr(y)[x], 0);
    EXPECT_EQ(prv.noiseMaskArg.producedWidth, 48);
    // No work buffer may remain attached to the handle once the mask has been made.
    EXPECT_EQ(prv.noiseMaskArg.workBuffer, nullptr);
    // A step is detailed along its edge only.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) grey.RowPtr(y)[x] = x < 24 ? 20 : 220;
    IB_SensingMain_NR(&grey, &mask, &prv);
    // By the flatness rule alone, column 24 has a left mean of 70 and a right mean of 220, a
    // spread of 150, while column 2 sees only 20 and gives 0.
    EXPECT_GT(mask.RowPtr(16)[24], mask.RowPtr(16)[2] + 20);
}

}  // namespace

// Tests of IICSImageAnalysis: the scene analysis of the automatic photo fix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Function/Sensing/IICSAtanTable.h"
#include "Function/Sensing/IICSImageAnalysis.h"

namespace {

using B = _ANALYSIS_BLOCK;

// A 3-byte-per-pixel image with rows of exactly width * 3 bytes.
struct Pixels {
    Pixels(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3) {}
    void Set(int x, int y, int a, int b, int c) {
        uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<uint8_t>(a);
        p[1] = static_cast<uint8_t>(b);
        p[2] = static_cast<uint8_t>(c);
    }
    // Pixel i in row order.
    void SetAt(int i, int a, int b, int c) { Set(i % width, i / width, a, b, c); }
    _IICS_IMAGEINFO Info() const { return {width, height, width * 3, bytes.data()}; }

    int width;
    int height;
    std::vector<uint8_t> bytes;
};

// Runs the analysis of an R,G,B image and its Y,Cb,Cr image into a fresh record.
std::unique_ptr<_ANALYSIS_INFO> Analyse(const Pixels& rgb, const Pixels& ycc) {
    auto info = std::make_unique<_ANALYSIS_INFO>();
    std::vector<uint8_t> work(_IICS_ANALYSISINPUT::kWorkBytes);
    const _IICS_ANALYSISINPUT input = {rgb.Info(), rgb.Info(), ycc.Info(), work.data()};
    IICS_ImageAnalysis(&input, info.get());
    return info;
}

void ExpectChannel(const _ANALYSIS_CHANNEL& c, int max, int min, int mean, int variance) {
    EXPECT_EQ(c.max, max);
    EXPECT_EQ(c.min, min);
    EXPECT_EQ(c.mean, mean);
    EXPECT_EQ(c.variance, variance);
}

// The statistics of one 256-bin channel of `h` (luminance cut-offs with conversion code 2).
_HST_INFO Statistics(const std::vector<int32_t>& h, int pixels, int colorType) {
    static const int32_t bins[1] = {256};
    static const int32_t offsets[1] = {0};
    _HST_INFO hst{};
    hst.pixelCount = pixels;
    hst.channelCount = 1;
    hst.colorType = colorType;
    hst.bins = bins;
    hst.offsets = offsets;
    hst.histogram = h.data();
    HST_CalHistogram(&hst);
    return hst;
}

TEST(IICSImageAnalysis, HueAndSquareRootCases) {
    struct HueCase {
        int cb, cr, hue;
    };
    const HueCase hues[] = {
        {0, 50, 0},      {50, 0, 90},      {0, -50, 180},   {-50, 0, 270},  {30, 30, 45},
        {0, 0, -100},    {10, -10, 135},   {-10, -10, 225}, {-10, 10, 315}, {1, 64, 0},
        {-1, 64, 0},     {10, 40, 14},     {30, 20, 56},    {120, 1, 90},   {50, 1, 89},
        {-40, -40, 225}, {127, -128, 136}, {9, 1, 84},      {23, -1, 92},
    };
    for (const HueCase& c : hues) {
        EXPECT_EQ(IICS_DIPSGet_Hue(c.cb, c.cr), c.hue) << c.cb << ", " << c.cr;
    }
    struct RootCase {
        int value, mode, root;
    };
    const RootCase roots[] = {
        {2, 0, 1},    {3, 0, 2},     {0, 0, 0},           {-7, 0, 0},         {12, 0, 3},
        {13, 0, 4},   {1700, 0, 41}, {32768, 0, 181},     {1000000, 0, 1000}, {2, 1, 1448},
        {4, 1, 2048}, {0, 1, 0},     {99980001, 0, 9999},
    };
    for (const RootCase& c : roots) {
        EXPECT_EQ(IICS_DIPSSQRT(c.value, c.mode), c.root) << c.value << " mode " << c.mode;
    }
}

// Each entry is the arctangent, rounded down, at the start of its step; tan 1 is exactly 45.
TEST(IICSImageAnalysis, ArctangentTableIsTheFloorAtItsSamplePoints) {
    std::vector<double> at;
    for (int k = 0; k < 64; ++k) at.push_back(k / 64.0);
    for (int k = 0; k < 32; ++k) at.push_back(1 + k / 32.0);
    for (int k = 0; k < 16; ++k) at.push_back(2 + k / 16.0);
    for (int k = 0; k < 8; ++k) at.push_back(3 + k / 8.0);
    for (int k = 0; k < 4; ++k) at.push_back(4 + k / 4.0);
    for (int k = 0; k < 4; ++k) at.push_back(5 + k / 4.0);
    for (int s = 6; s <= 8; ++s) {
        at.push_back(s);
        at.push_back(s + 0.5);
    }
    ASSERT_EQ(at.size(), 134u);
    for (size_t i = 0; i < at.size(); ++i) {
        // The largest whole degree whose tangent does not exceed the ratio.
        int degrees = 0;
        while (std::tan((degrees + 1) * M_PI / 180.0) <= at[i] + 1e-12) ++degrees;
        EXPECT_EQ(iAtan[i], degrees) << i;
    }
    EXPECT_EQ(iAtan[64], 45);
    EXPECT_EQ(&IICS_cATAN[0], &iAtan[0]);
    EXPECT_EQ(&IICC_cATAN[0], &iAtan[0]);
}

// Channel statistics worked out by hand: R half 10 and half 30, G all 100, B a third each of
// 0, 3 and 6; colour counting of the three telling pixels; the cube counting every pixel twice.
TEST(IICSImageAnalysis, RgbPassStatisticsColourCountsAndCube) {
    Pixels rgb(6, 6), ycc(6, 6);
    for (int i = 0; i < 36; ++i) ycc.SetAt(i, 100, 128, 128);
    Pixels stats(6, 6);
    for (int i = 0; i < 36; ++i) stats.SetAt(i, i < 18 ? 10 : 30, 100, (i % 3) * 3);
    auto info = Analyse(stats, ycc);
    ExpectChannel(info->whole.channel[B::kR], 30, 10, 20, 100);
    ExpectChannel(info->whole.channel[B::kG], 100, 100, 100, 0);
    ExpectChannel(info->whole.channel[B::kB], 6, 0, 3, 6);

    // 12 not counted (G and B within 6), 12 red-dominant, 6 near grey, 3 blue, 3 green.
    for (int i = 0; i < 36; ++i) {
        if (i < 12)
            rgb.SetAt(i, 200, 100, 100);
        else if (i < 24)
            rgb.SetAt(i, 200, 100, 50);
        else if (i < 30)
            rgb.SetAt(i, 104, 100, 98);
        else if (i < 33)
            rgb.SetAt(i, 50, 60, 200);
        else
            rgb.SetAt(i, 10, 90, 30);
    }
    info = Analyse(rgb, ycc);
    EXPECT_EQ(info->greyPercent, 6 * 100 / 36);
    EXPECT_EQ(info->redPercent, 12 * 100 / 36);
    EXPECT_EQ(info->greenPercent, 3 * 100 / 36);
    EXPECT_EQ(info->bluePercent, 3 * 100 / 36);
    // (200, 100, 50): ((216 >> 5) * 81 + (116 >> 5) * 9 + (66 >> 5)).
    EXPECT_EQ(info->cube[6 * 81 + 3 * 9 + 2], 2 * 12);
    EXPECT_EQ(info->cube[6 * 81 + 3 * 9 + 3], 2 * 12);  // (200, 100, 100)
    int64_t total = 0;
    for (int32_t c : info->cube) total += c;
    EXPECT_EQ(total, 2 * 36);
    EXPECT_EQ(info->width, 6);
    EXPECT_EQ(info->height, 6);
}

// A share at or below 1 % of the pixels is not reported.
TEST(IICSImageAnalysis, ColourSharesOfOnePercentOrLessAreZero) {
    Pixels rgb(20, 10), ycc(20, 10);
    for (int i = 0; i < 200; ++i) {
        rgb.SetAt(i, i < 2 ? 200 : 100, i < 2 ? 100 : 100, i < 2 ? 50 : 100);
        ycc.SetAt(i, 100, 128, 128);
    }
    auto info = Analyse(rgb, ycc);
    EXPECT_EQ(info->redPercent, 0);  // 2 of 200 is not above 200 / 100
    EXPECT_EQ(info->greyPercent, 99);
    rgb.SetAt(2, 200, 100, 50);
    info = Analyse(rgb, ycc);
    EXPECT_EQ(info->redPercent, 1);
}

// The Y,Cb,Cr image of five groups: A Y 100 (10, 40) x12, B Y 100 (30, 20) x12, C Y 150
// (-10, 40) x10, D Y 200 (-40, -40) x4, E Y 255 (3, 4) x2.
Pixels FiveGroups() {
    Pixels ycc(8, 5);
    for (int i = 0; i < 40; ++i) {
        if (i < 12)
            ycc.SetAt(i, 100, 128 + 10, 128 + 40);
        else if (i < 24)
            ycc.SetAt(i, 100, 128 + 30, 128 + 20);
        else if (i < 34)
            ycc.SetAt(i, 150, 128 - 10, 128 + 40);
        else if (i < 38)
            ycc.SetAt(i, 200, 128 - 40, 128 - 40);
        else
            ycc.SetAt(i, 255, 128 + 3, 128 + 4);
    }
    return ycc;
}

TEST(IICSImageAnalysis, YccPassesConcentrationLevelTableAndHistograms) {
    Pixels rgb(8, 5);
    const Pixels ycc = FiveGroups();
    auto info = Analyse(rgb, ycc);
    const B& w = info->whole;
    // Y: mean 5210 / 40, variance 76450 / 40.
    ExpectChannel(w.channel[B::kY], 255, 100, 130, 1911);
    // Cb: the byte sum 40 * 128 + 226 over 40 is 133, stored minus 128.
    EXPECT_EQ(w.channel[B::kCb].max, 30);
    EXPECT_EQ(w.channel[B::kCb].min, -40);
    EXPECT_EQ(w.channel[B::kCb].mean, 5);
    EXPECT_EQ(w.channel[B::kCr].max, 40);
    EXPECT_EQ(w.channel[B::kCr].min, -40);
    // One pixel is 0.5 % of 40 or more: the cut-offs are the extreme levels.
    EXPECT_EQ(w.brightLevel, 255);
    EXPECT_EQ(w.darkLevel, 100);
    EXPECT_EQ(w.brightCb, 0);  // kept for the parts only
    EXPECT_EQ(w.darkCr, 0);

    // Octants: 14, 12, 10, 4 -> 65 %; axis and diagonal sectors: +Cr 22, diagonal 14,
    // diagonal 4 -> 90 %.
    EXPECT_DOUBLE_EQ(info->concentration, 90.0);

    // Chroma: 41 (A and C), 36 (B), 57 (D); E has Y 255 and counts nowhere but its level.
    EXPECT_EQ(info->chromaHistogram[41], 22);
    EXPECT_EQ(info->chromaHistogram[36], 12);
    EXPECT_EQ(info->chromaHistogram[57], 4);
    EXPECT_EQ(info->chromaHistogram[5], 0);
    EXPECT_EQ(info->hueHistogram[14], 12);
    EXPECT_EQ(info->hueHistogram[56], 12);
    EXPECT_EQ(info->hueHistogram[346], 10);
    EXPECT_EQ(info->hueHistogram[225], 4);
    ExpectChannel(w.channel[B::kChroma], 57, 36, 1562 / 40, 1492 / 40);
    EXPECT_EQ(w.channel[B::kHue].mean, 5200 / 40);

    const _ANALYSIS_LEVEL& l100 = info->level[100];
    EXPECT_EQ(l100.count, 24);
    EXPECT_EQ(l100.countAgain, 24);
    EXPECT_EQ(l100.crSum, 12 * 40 + 12 * 20);
    EXPECT_EQ(l100.cbSum, 12 * 10 + 12 * 30);
    EXPECT_EQ(info->level[150].cbSum, -100);
    EXPECT_EQ(info->level[200].crSum, -160);
    EXPECT_EQ(info->level[255].count, 2);
    EXPECT_EQ(info->level[255].cbSum, 0);

    // The per-level Cr sums read as a histogram: bins 100, 150, 200 holding 720, 400, -160.
    const _ANALYSIS_CHANNEL& cr = w.channel[B::kCrLevelSums];
    EXPECT_EQ(cr.max, 150);
    EXPECT_EQ(cr.min, 100);
    EXPECT_EQ(cr.mean, 100000 / 40);
    EXPECT_EQ(cr.variance, 137745000);
}

// The other half plane: (20, -10) x5 octant 3 and near +Cb; (5, -40) x4 octant 2 and near -Cr;
// (15, -12) x5 octant 3 and on the diagonal; (-3, -20) x6 octant 4 and near -Cr. Octants
// 10 + 6 of 20, sectors 10 + 5.
TEST(IICSImageAnalysis, ConcentrationBelowTheCbAxis) {
    Pixels rgb(5, 4), ycc(5, 4);
    for (int i = 0; i < 20; ++i) {
        if (i < 5)
            ycc.SetAt(i, 100, 128 + 20, 128 - 10);
        else if (i < 9)
            ycc.SetAt(i, 100, 128 + 5, 128 - 40);
        else if (i < 14)
            ycc.SetAt(i, 100, 128 + 15, 128 - 12);
        else
            ycc.SetAt(i, 100, 128 - 3, 128 - 20);
    }
    EXPECT_DOUBLE_EQ(Analyse(rgb, ycc)->concentration, 80.0);
}

// Every (Cb, Cr) pair once: the chroma and hue histograms count each pair where the square root
// and the hue functions put it.
TEST(IICSImageAnalysis, ChromaAndHueOfEveryPair) {
    Pixels rgb(256, 256), ycc(256, 256);
    std::vector<int> chroma(324, 0), hue(360, 0);
    for (int cb = -128; cb < 128; ++cb) {
        for (int cr = -128; cr < 128; ++cr) {
            ycc.Set(cb + 128, cr + 128, 128, cb + 128, cr + 128);
            const int c = IICS_DIPSSQRT(cb * cb + cr * cr, 0);
            ++chroma[c];
            if (c >= 21) ++hue[IICS_DIPSGet_Hue(cb, cr)];
        }
    }
    auto info = Analyse(rgb, ycc);
    for (int i = 0; i < 324; ++i) EXPECT_EQ(info->chromaHistogram[i], chroma[i]) << i;
    for (int i = 0; i < 360; ++i) EXPECT_EQ(info->hueHistogram[i], hue[i]) << i;
}

// Part cut-offs with the mean Cb and Cr of their level (integer division towards zero).
TEST(IICSImageAnalysis, PartCutOffsCarryTheMeanChromaOfTheirLevel) {
    Pixels rgb(12, 12), ycc(12, 12);
    for (int i = 0; i < 144; ++i) ycc.SetAt(i, 120, 128, 128);
    // Part (0, 0) is the 2 x 2 block at the top left.
    ycc.Set(0, 0, 50, 128 - 10, 128 + 20);
    ycc.Set(1, 0, 50, 128 - 13, 128 + 21);
    ycc.Set(0, 1, 200, 128 + 5, 128 - 7);
    auto info = Analyse(rgb, ycc);
    const B& p = info->part[0][0];
    EXPECT_EQ(p.brightLevel, 200);
    EXPECT_EQ(p.brightCb, 5);
    EXPECT_EQ(p.brightCr, -7);
    EXPECT_EQ(p.darkLevel, 50);
    EXPECT_EQ(p.darkCb, -11);  // -23 / 2
    EXPECT_EQ(p.darkCr, 20);   // 41 / 2
    EXPECT_EQ(info->part[0][1].brightLevel, 120);
    EXPECT_EQ(info->part[0][1].darkLevel, 120);
}

// 13 x 7 pixels: five columns of 2 and a last of 3; five rows of 1 and a last of 2. R holds the
// column, G the row.
TEST(IICSImageAnalysis, GridOfAnImageWhoseSizeIsNotAMultipleOfSix) {
    Pixels rgb(13, 7), ycc(13, 7);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) {
            rgb.Set(x, y, x, y, 0);
            ycc.Set(x, y, 100, 128, 128);
        }
    }
    auto info = Analyse(rgb, ycc);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            const B& p = info->part[r][c];
            const int x0 = 2 * c, x1 = c == 5 ? 12 : 2 * c + 1;
            const int y0 = r, y1 = r == 5 ? 6 : r;
            EXPECT_EQ(p.channel[B::kR].min, x0) << r << c;
            EXPECT_EQ(p.channel[B::kR].max, x1) << r << c;
            EXPECT_EQ(p.channel[B::kR].mean, (x0 + x1) / 2) << r << c;
            EXPECT_EQ(p.channel[B::kG].min, y0) << r << c;
            EXPECT_EQ(p.channel[B::kG].max, y1) << r << c;
        }
    }
    // The last part is 3 x 2 pixels: R variance (2 * (1 + 0 + 1)) / 6 = 0 with mean 11.
    EXPECT_EQ(info->part[5][5].channel[B::kR].variance, 0);
    EXPECT_EQ(info->part[5][4].channel[B::kR].mean, 8);
}

// A uniform grey image: all near grey, no dominant colour, the two cut-offs equal.
TEST(IICSImageAnalysis, UniformGreyImage) {
    Pixels rgb(32, 32), ycc(32, 32);
    for (int i = 0; i < 32 * 32; ++i) {
        rgb.SetAt(i, 90, 90, 90);
        ycc.SetAt(i, 90, 128, 128);
    }
    auto info = Analyse(rgb, ycc);
    EXPECT_EQ(info->greyPercent, 100);
    EXPECT_EQ(info->redPercent + info->greenPercent + info->bluePercent, 0);
    EXPECT_EQ(info->whole.darkLevel, info->whole.brightLevel);
    EXPECT_EQ(info->whole.brightLevel, 90);
}

// Bright cut-off: the highest level with at least 0.5 % of the pixels at or above it.
TEST(IICSImageAnalysis, CutOffsOfAHistogram) {
    std::vector<int32_t> h(1280, 0);
    h[250] = 1;
    h[240] = 2;
    h[20] = 1;
    h[10] = 1;
    h[100] = 395;
    h[768 + 240] = -41;  // Cb sum at level 240
    h[1024 + 240] = 13;
    h[768 + 10] = 9;
    _HST_INFO hst = Statistics(h, 400, 2);
    EXPECT_EQ(hst.brightLevel, 240);
    EXPECT_EQ(hst.brightCb, -20);
    EXPECT_EQ(hst.brightCr, 6);
    EXPECT_EQ(hst.darkLevel, 20);
    EXPECT_EQ(hst.darkCb, 0);
    // Another conversion code has no cut-offs.
    hst = Statistics(h, 400, 1);
    EXPECT_EQ(hst.brightLevel, 0);
    EXPECT_EQ(hst.darkLevel, 0);
}

// Per-level sums read as counts: 20 million at bin 255 makes a bin sum of 5.1e9, beyond 32 bits.
TEST(IICSImageAnalysis, HistogramSumsDoNotOverflowThirtyTwoBits) {
    std::vector<int32_t> h(256, 0);
    h[255] = 20000000;
    const _HST_INFO hst = Statistics(h, 1000000, 8);
    EXPECT_EQ(hst.channel[0].mean, 5100);
    EXPECT_EQ(hst.channel[0].max, 255);
    // 2e7 * (255 - 5100)^2 / 1e6
    EXPECT_EQ(hst.channel[0].variance, 469480500);
}

TEST(IICSImageAnalysis, EmptyHistogramAndNoPixels) {
    const _HST_INFO hst = Statistics(std::vector<int32_t>(256, 0), 0, 2);
    ExpectChannel(hst.channel[0], 0, 0, 0, 0);
    EXPECT_EQ(hst.brightLevel, 0);
}

}  // namespace

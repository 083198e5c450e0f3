// Tests of CIBEffectToolMasked: the effect toolkit's passes under an object mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "IBMaskTestUtil.h"
#include "IBTestPixels.h"
#include "IBTestUtil.h"
#include "Image/CIBException.h"

// The masked passes of the effect toolkit: against the plain passes where the mask is uniform,
// and against hand-worked samples where background meets object.
namespace {

using Raw = CIBImageRAW8_8;
using ib_mask_test::Pattern;
using ib_mask_test::Samples;
using ib_mask_test::Uniform;

// A w x 1 image whose first channel holds the values and the others zero.
void Line(Raw& image, const std::vector<int>& values, bool vertical = false) {
    const int n = static_cast<int>(values.size());
    image.Create(vertical ? 1 : n, vertical ? n : 1);
    for (int i = 0; i < n; ++i) {
        SetPixel(image, vertical ? 0 : i, vertical ? i : 0, {values[i], 0, 0});
    }
}

void MaskOf(CIBImageY8& mask, int w, int h, const std::vector<int>& values) {
    mask.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) mask.RowPtr(y)[x] = static_cast<uint8_t>(values[y * w + x]);
    }
}

std::vector<int> Reds(const Raw& image) {
    std::vector<int> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) out.push_back(GetPixel(image, x, y)[0]);
    }
    return out;
}

// One masked operation and its plain counterpart, both from the same source.
struct Twin {
    const char* what;
    std::function<void(Raw&, Raw&, CIBImageY8&)> masked;
    std::function<void(Raw&, Raw&)> plain;
};

std::vector<Twin> BlurAndAreaTwins() {
    CIBEffectTool t;
    return {
        {"3-tap blur", [t](Raw& s, Raw& d, CIBImageY8& m) mutable { t.GaussianFiller3x3(s, d, m); },
         [t](Raw& s, Raw& d) mutable { t.GaussianFiller(s, d, 1); }},
        {"area pass across",
         [t](Raw& s, Raw& d, CIBImageY8& m) mutable {
             d.Create(7, s.GetHeight());
             t.ResizeAveHorizon(s, d, m);
         },
         [t](Raw& s, Raw& d) mutable {
             d.Create(7, s.GetHeight());
             t.ResizeAveHorizon(s, d);
         }},
        {"area pass down",
         [t](Raw& s, Raw& d, CIBImageY8& m) mutable {
             d.Create(s.GetWidth(), 5);
             t.ResizeAveVertical(s, d, m);
         },
         [t](Raw& s, Raw& d) mutable {
             d.Create(s.GetWidth(), 5);
             t.ResizeAveVertical(s, d);
         }},
    };
}

TEST(CIBEffectToolMasked, AllObjectMaskMatchesThePlainBlurAndResize) {
    CIBEffectTool t;
    std::vector<Twin> twins = BlurAndAreaTwins();
    twins.push_back({"linear pass across, enlarging",
                     [t](Raw& s, Raw& d, CIBImageY8& m) mutable {
                         d.Create(31, s.GetHeight());
                         t.ResizeLinearHorizon(s, d, m);
                     },
                     [t](Raw& s, Raw& d) mutable {
                         d.Create(31, s.GetHeight());
                         t.ResizeLinearHorizon(s, d);
                     }});
    twins.push_back({"linear pass down, enlarging",
                     [t](Raw& s, Raw& d, CIBImageY8& m) mutable {
                         d.Create(s.GetWidth(), 29);
                         t.ResizeLinearVertical(s, d, m);
                     },
                     [t](Raw& s, Raw& d) mutable {
                         d.Create(s.GetWidth(), 29);
                         t.ResizeLinearVertical(s, d);
                     }});
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{7, 5}, {40, 30}, {9, 23}}) {
        twins.push_back(
            {"two-pass resize",
             [t, w, h](Raw& s, Raw& d, CIBImageY8& m) mutable { t.ResizeFast(s, d, w, h, m); },
             [t, w, h](Raw& s, Raw& d) mutable { t.ResizeFast(s, d, w, h); }});
    }
    Raw src;
    Pattern(src, 17, 13);
    // Object bytes of several values on a mask of another size than the image.
    CIBImageY8 mask;
    std::vector<int> values(11 * 6);
    for (size_t i = 0; i < values.size(); ++i) values[i] = 1 + static_cast<int>(i * 37 % 255);
    MaskOf(mask, 11, 6, values);
    for (Twin& twin : twins) {
        Raw a, b;
        twin.masked(src, a, mask);
        twin.plain(src, b);
        EXPECT_EQ(Samples(a), Samples(b)) << twin.what;
    }
}

TEST(CIBEffectToolMasked, AllBackgroundMaskMatchesThePlainBlurAndAreaPasses) {
    Raw src;
    Pattern(src, 17, 13);
    for (const auto& [mw, mh] : std::vector<std::pair<int, int>>{{17, 13}, {40, 31}, {3, 2}}) {
        CIBImageY8 mask;
        Uniform(mask, mw, mh, 0);
        for (Twin& twin : BlurAndAreaTwins()) {
            Raw a, b;
            twin.masked(src, a, mask);
            twin.plain(src, b);
            EXPECT_EQ(Samples(a), Samples(b)) << twin.what << " " << mw << "x" << mh;
        }
    }
}

TEST(CIBEffectToolMasked, BackgroundKeepsTheObjectsTapWeightAndObjectMixesInBackground) {
    // Background, object, background: (1000 + 2 x 1000 + 2000) / 4 keeps the left pixel's own
    // colour for the object tap, the object mixes (1000 + 2 x 2000 + 4000) / 4, the right
    // background gives the object's weight to itself.
    const std::vector<int> values = {1000, 2000, 4000};
    const std::vector<int> expected = {1000, 2250, 4000};
    CIBEffectTool t;
    for (bool vertical : {false, true}) {
        Raw src, dst;
        Line(src, values, vertical);
        CIBImageY8 mask;
        MaskOf(mask, vertical ? 1 : 3, vertical ? 3 : 1, {0, 255, 0});
        t.GaussianFiller3x3(src, dst, mask);
        EXPECT_EQ(Reds(dst), expected) << vertical;
        // The plain blur takes colour from the object.
        Raw plain;
        t.GaussianFiller(src, plain, 1);
        EXPECT_EQ(Reds(plain), (std::vector<int>{1250, 2250, 3500})) << vertical;
    }
}

TEST(CIBEffectToolMasked, AreaPassGivesObjectContributorsTheHeaviestBackgroundColour) {
    // Ten source pixels into four: output 1 takes pixel 2 with weight 0.2 (half a share) and
    // pixels 3 and 4 with 0.4 each. Pixel 2 is far brighter than the others.
    const std::vector<int> values = {0, 0, 40000, 1000, 3000, 0, 0, 0, 0, 0};
    struct Case {
        std::vector<int> masks;  // of pixels 2, 3, 4
        int expected;
    };
    const std::vector<Case> cases = {
        // Object, background, background: pixel 2 takes pixel 3's colour (the first of the
        // two heaviest): 200 + 400 + 1200.
        {{255, 0, 0}, 1800},
        // Background, object, background: pixel 4 outweighs pixel 2 and lends its colour.
        {{0, 9, 0}, 8000 + 1200 + 1200},
        // All object, all background: the plain sum 8000 + 400 + 1200.
        {{1, 1, 1}, 9600},
        {{0, 0, 0}, 9600},
    };
    CIBEffectTool t;
    for (const Case& c : cases) {
        for (bool vertical : {false, true}) {
            Raw src, dst;
            Line(src, values, vertical);
            std::vector<int> m(10, 0);
            for (int i = 0; i < 3; ++i) m[2 + i] = c.masks[i];
            CIBImageY8 mask;
            MaskOf(mask, vertical ? 1 : 10, vertical ? 10 : 1, m);
            dst.Create(vertical ? 1 : 4, vertical ? 4 : 1);
            if (vertical) {
                t.ResizeAveVertical(src, dst, mask);
            } else {
                t.ResizeAveHorizon(src, dst, mask);
            }
            EXPECT_EQ(Reds(dst)[1], c.expected) << c.masks[0] << c.masks[1] << c.masks[2];
        }
    }
}

// The area pass along x against the pass down the columns of the transposed image, which
// applies the same rule in code of its own: random samples in all three channels, random object
// masks and every narrowing from up to 23 pixels, so that each contributor of the row's last
// pixel and each substitution is met.
TEST(CIBEffectToolMasked, AreaPassAlongXMatchesThePassDownTheTransposedImage) {
    uint32_t seed = 5;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    CIBEffectTool t;
    for (int s = 2; s <= 23; ++s) {
        for (int d = 1; d < s; ++d) {
            const int rows = 3;
            Raw across, down, outAcross, outDown;
            across.Create(s, rows);
            down.Create(rows, s);
            std::vector<int> maskAcross(static_cast<size_t>(s) * rows);
            std::vector<int> maskDown(maskAcross.size());
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < s; ++x) {
                    const int m = next() % 3 == 0 ? 255 : 0;
                    maskAcross[static_cast<size_t>(y) * s + x] = m;
                    maskDown[static_cast<size_t>(x) * rows + y] = m;
                    for (int c = 0; c < 3; ++c) {
                        const auto v = static_cast<uint16_t>(next() % 65281);
                        across.RowPtr(y)[3 * x + c] = v;
                        down.RowPtr(x)[3 * y + c] = v;
                    }
                }
            }
            CIBImageY8 ma, md;
            MaskOf(ma, s, rows, maskAcross);
            MaskOf(md, rows, s, maskDown);
            outAcross.Create(d, rows);
            outDown.Create(rows, d);
            t.ResizeAveHorizon(across, outAcross, ma);
            t.ResizeAveVertical(down, outDown, md);
            int mismatches = 0;
            for (int y = 0; y < rows; ++y) {
                for (int i = 0; i < d; ++i) {
                    for (int c = 0; c < 3; ++c) {
                        mismatches +=
                            outAcross.RowPtr(y)[3 * i + c] != outDown.RowPtr(i)[3 * y + c];
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << s << " to " << d;
        }
    }
}

TEST(CIBEffectToolMasked, LinearPassTakesTheBackgroundSideAndInterpolatesAtTheSameSize) {
    CIBEffectTool t;
    struct Case {
        const char* what;
        std::vector<int> masks;
        int width;
        std::vector<int> expected;
    };
    // Source 0, 1000, 2000, 3000. At the same size position i reads i - 0.5: the first
    // extrapolates below 0 (limited), the others sit halfway.
    const std::vector<Case> cases = {
        {"same size, all object", {1, 1, 1, 1}, 4, {0, 500, 1500, 2500}},
        // Background 0, object 1: outputs 0 and 1 between them take the background pixel 0;
        // object 2, background 3: output 3 takes pixel 3.
        {"same size, mixed", {0, 1, 1, 0}, 4, {0, 0, 1500, 3000}},
        // Enlarging to 8: x = 0.5 i - 0.5; between object 1 and background 2 (output 4) the
        // background pixel 2.
        {"enlarging, all object", {1, 1, 1, 1}, 8, {0, 0, 500, 1000, 1500, 2000, 2500, 3000}},
        {"enlarging, object then background",
         {1, 1, 0, 0},
         8,
         {0, 0, 500, 1000, 2000, 2000, 2500, 3000}},
    };
    for (const Case& c : cases) {
        for (bool vertical : {false, true}) {
            Raw src, dst;
            Line(src, {0, 1000, 2000, 3000}, vertical);
            CIBImageY8 mask;
            MaskOf(mask, vertical ? 1 : 4, vertical ? 4 : 1, c.masks);
            dst.Create(vertical ? 1 : c.width, vertical ? c.width : 1);
            if (vertical) {
                t.ResizeLinearVertical(src, dst, mask);
            } else {
                t.ResizeLinearHorizon(src, dst, mask);
            }
            EXPECT_EQ(Reds(dst), c.expected) << c.what << " " << vertical;
        }
    }
}

TEST(CIBEffectToolMasked, NearestNeighbourSamplesPlainPositionsAndStepsOffTheObject) {
    CIBEffectTool t;
    // All object: column trunc(5 / 3 x j) = 0, 1, 3 and row trunc(1.5 x i) = 0, 1.
    Raw src, dst;
    src.Create(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) SetPixel(src, x, y, {100 * y + x, 0, 0});
    }
    CIBImageY8 all;
    Uniform(all, 4, 4, 200);
    t.ResizeNN(src, dst, 3, 2, all);
    EXPECT_EQ(Reds(dst), (std::vector<int>{0, 1, 3, 100, 101, 103}));

    // Four source pixels to eight under a mask twice as fine: source pixel 1 covers mask
    // bytes 2 and 3, of which only 2 is object. Destination 3 is background there and its
    // nearest source pixel 1 is object, so it steps to pixel 2.
    for (bool vertical : {false, true}) {
        Raw line, out;
        Line(line, {10, 11, 12, 13}, vertical);
        CIBImageY8 mask;
        MaskOf(mask, vertical ? 1 : 8, vertical ? 8 : 1, {0, 0, 1, 0, 0, 0, 0, 0});
        t.ResizeNN(line, out, vertical ? 1 : 8, vertical ? 8 : 1, mask);
        EXPECT_EQ(Reds(out), (std::vector<int>{10, 10, 11, 12, 12, 12, 13, 13})) << vertical;
    }
}

TEST(CIBEffectToolMasked, ExpandShrinkBlurRefusesLargerTargetsAndIsOneBlurAtTheSourceSize) {
    CIBEffectTool t;
    Raw src;
    Pattern(src, 20, 16);
    CIBImageY8 mask;
    std::vector<int> values(10 * 8);
    for (size_t i = 0; i < values.size(); ++i) values[i] = (i % 3 == 0) ? 0 : 255;
    MaskOf(mask, 10, 8, values);

    Raw once, blurred;
    t.GaussianFiller3x3(src, once, mask);
    t.ExpandShrinkBlur(src, blurred, 20, 16, mask);
    EXPECT_EQ(Samples(blurred), Samples(once));

    const std::vector<std::pair<int, int>> refused = {{21, 16}, {20, 17}, {0, 8}, {10, -1}};
    for (const auto& [w, h] : refused) {
        Raw out;
        try {
            t.ExpandShrinkBlur(src, out, w, h, mask);
            ADD_FAILURE() << w << "x" << h;
        } catch (const CIBException& e) {
            EXPECT_EQ(e.getCode(), 16) << w << "x" << h;
        }
    }
}

TEST(CIBEffectToolMasked, ExpandShrinkBlurDoublesBackThroughEachTwofoldSize) {
    CIBEffectTool t;
    Raw src;
    Pattern(src, 960, 960);
    CIBImageY8 mask;
    mask.Create(300, 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            const int dx = x - 150, dy = y - 150;
            mask.RowPtr(y)[x] = dx * dx + dy * dy < 90 * 90 ? 255 : 0;
        }
    }
    // The steps written out: shrink, blur under the shrunk mask, then 192, 384 and 768 by
    // nearest neighbour and blur, and the final resize to 960.
    Raw expected;
    t.ResizeFast(src, expected, 96, 96, mask);
    CIBImageY8 small;
    t.ResizeFast(mask, small, 96, 96);
    t.GaussianFiller3x3(expected, small);
    for (int size : {192, 384, 768}) {
        t.ResizeNN(expected, size, size, mask);
        t.GaussianFiller3x3(expected, mask);
    }
    t.ResizeFast(expected, 960, 960, mask);

    Raw image;
    src.CopyTo(&image);
    t.ExpandShrinkBlur(image, 96, 96, mask);
    ASSERT_EQ(image.GetWidth(), 960);
    ASSERT_EQ(image.GetHeight(), 960);
    EXPECT_TRUE(Samples(image) == Samples(expected));
    // One doubling fewer (a final resize from 384) would differ.
    Raw shorter;
    t.ResizeFast(src, shorter, 96, 96, mask);
    t.GaussianFiller3x3(shorter, small);
    for (int size : {192, 384}) {
        t.ResizeNN(shorter, size, size, mask);
        t.GaussianFiller3x3(shorter, mask);
    }
    t.ResizeFast(shorter, 960, 960, mask);
    EXPECT_FALSE(Samples(shorter) == Samples(expected));
}

}  // namespace

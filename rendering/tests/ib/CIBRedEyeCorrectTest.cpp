// Tests of CIBRedEyeCorrect.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CIBStageOperations.h"
#include "Function/RedEye/CIBRedEyeCorrect.h"
#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeCorrectManual.h"
#include "Function/RedEye/CIBRedEyeParam.h"
#include "IBTestPixels.h"
#include "IBTestUtil.h"

// Red-eye correction of rectangles on the 8.8 working image.
namespace {

using Rects = CIBClassArray<CIBRect, 256>;
using Image = CIBImageRAW8_8;

// Checks red-eye correction of rectangles on a small 60 x 40 image in 8.8 samples. Photo holds the
// image and runs the automatic correction in place, and tests compare pixels from before and
// after. InEllipse and Luma work out separately which pixels may change and how bright they are.
// The automatic path takes a list and skips unusable rectangles, while the manual path takes one
// rectangle, accepts swapped corners and throws code 3 for one that is empty or outside the image.
constexpr int kW = 60;
constexpr int kH = 40;

// 8-bit R, G, B as 8.8 samples.
Px S(int r, int g, int b) {
    return {r * 256, g * 256, b * 256};
}

// The default fill is a reddish colour, so there is chroma for a correction to remove wherever a
// rectangle is placed.
struct Photo {
    explicit Photo(Px fill = S(200, 60, 60)) {
        image.Create(kW, kH);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) SetPixel(image, x, y, fill);
        }
    }
    // Pixels come row by row, so (x, y) is at y * kW + x; the ellipse test depends on this order.
    std::vector<Px> Pixels() const {
        std::vector<Px> out;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) out.push_back(GetPixel(image, x, y));
        }
        return out;
    }
    // Source and destination are the same image, and the count passed on is the number of
    // rectangles. The default level is 2; tests of exact results ask for 3.
    void Auto(std::vector<CIBRect> rects, int level = 2) {
        Rects list;
        for (const CIBRect& r : rects) list.InsertAt(list.GetCount(), r);
        CIBRedEyeParam p;
        p.IBSubRedEyeGetDefaultParams();
        CIBRedEyeCorrectAuto::CIBRedEyeAutoCorrect(&image, &image, &list,
                                                   static_cast<int>(rects.size()), &p, level);
    }
    Image image{CIBImageBase::CS_SRGB};
};

// Whether a pixel lies in the ellipse 1.5 times the rectangle, worked out from the rectangle.
bool InEllipse(const CIBRect& r, int x, int y) {
    // Integer steps matter: a side of 10 gives 15.5, cut to 15, and a semi-axis of 15 / 2 = 7. A
    // side of 1 gives 2 and a semi-axis of 1, so it still covers pixels. The centre is cut to a
    // whole pixel as well.
    const int ew = static_cast<int>((r.x2 - r.x1) * 1.5 + 0.5);
    const int eh = static_cast<int>((r.y2 - r.y1) * 1.5 + 0.5);
    const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    const double dx = (x - cx) / (ew / 2), dy = (y - cy) / (eh / 2);
    return dx * dx + dy * dy <= 1.0;
}

// The weights are applied to 8.8 samples and the result is on the 0 to 255 scale with its fraction
// kept.
double Luma(const Px& p) {
    return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 256.0;
}

// The rectangles include a one-pixel-wide one and two in corners of the image, whose ellipses
// reach past the border. For (50, 30)-(60, 40) the centre is (55, 35) and the semi-axes are 7, so
// columns 60 to 62 must be left out.
TEST(CIBRedEyeCorrect, OnlyPixelsInsideTheEllipseChange) {
    for (const CIBRect& r : {CIBRect{20, 10, 30, 20}, CIBRect{20, 10, 21, 25}, CIBRect{0, 0, 9, 7},
                             CIBRect{50, 30, 60, 40}}) {
        SCOPED_TRACE(std::to_string(r.x1) + "," + std::to_string(r.y1));
        Photo photo;
        // A little spread of saturation so that the ellipse has something to work with.
        for (int x = 0; x < kW; ++x) SetPixel(photo.image, x, (r.y1 + r.y2) / 2, S(220, 30, 40));
        const std::vector<Px> before = photo.Pixels();
        photo.Auto({r}, 3);
        const std::vector<Px> after = photo.Pixels();
        int changed = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const size_t i = static_cast<size_t>(y) * kW + x;
                if (after[i] != before[i]) {
                    ++changed;
                    EXPECT_TRUE(InEllipse(r, x, y)) << x << "," << y;
                }
            }
        }
        // Without this, a correction that did nothing would pass.
        EXPECT_GT(changed, 0);
    }
}

TEST(CIBRedEyeCorrect, AZeroWideRectangleIsSkippedAndAOneWideOneCorrected) {
    Photo zero;
    const std::vector<Px> before = zero.Pixels();
    // No width, no height, and corners in reverse order: each is skipped without an exception, and
    // the reversed one is not put right as it would be on the manual path.
    zero.Auto({CIBRect{20, 10, 20, 20}, CIBRect{20, 10, 30, 10}, CIBRect{30, 10, 20, 20}});
    EXPECT_EQ(zero.Pixels(), before);

    Photo one;
    SetPixel(one.image, 20, 15, S(230, 20, 20));
    one.Auto({CIBRect{20, 10, 21, 20}});
    EXPECT_NE(GetPixel(one.image, 20, 15), S(230, 20, 20));
}

// Black pixels have neither luma nor chroma to work from and must stay exactly 0, even with a red
// pixel in the same ellipse that does get corrected.
TEST(CIBRedEyeCorrect, ABlackPupilIsUntouched) {
    Photo photo(S(0, 0, 0));
    SetPixel(photo.image, 26, 15, S(200, 40, 40));
    photo.Auto({CIBRect{20, 10, 30, 20}}, 3);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (x != 26 || y != 15) {
                EXPECT_EQ(GetPixel(photo.image, x, y), S(0, 0, 0));
            }
        }
    }
    EXPECT_NE(GetPixel(photo.image, 26, 15), S(200, 40, 40));
}

TEST(CIBRedEyeCorrect, AtLevelThreeTheCentreGoesGreyAndTheBrightestKeepsItsLuma) {
    // Rectangle (20, 10)-(30, 20): centre (25, 15), semi-axes 7 and 7.
    Photo photo(S(200, 110, 110));
    // Placed at the centre, where the chroma is taken out completely at level 3.
    const Px centre = S(220, 20, 30);       // the most saturated pixel
    const Px brightest = S(250, 235, 235);  // the brightest pixel
    SetPixel(photo.image, 25, 15, centre);
    SetPixel(photo.image, 27, 16, brightest);
    photo.Auto({CIBRect{20, 10, 30, 20}}, 3);

    const double y = Luma(centre);
    const double ymax = Luma(brightest);
    // Luma is scaled by its share of the brightest one: 80.94 x 80.94 / 239.485 is about 27.36,
    // which is 7003 as an 8.8 sample. For the brightest pixel the share is 1, so its luma stays.
    const int grey = static_cast<int>(y * y / ymax * 256.0);
    EXPECT_EQ(GetPixel(photo.image, 25, 15), (Px{grey, grey, grey}));
    EXPECT_NEAR(Luma(GetPixel(photo.image, 27, 16)), ymax, 0.01);
}

// The correction fades out towards the rim: at distance 1 from the centre the chroma keeps its
// value. Luma may still change there, so the test compares Cb and Cr and not the samples.
TEST(CIBRedEyeCorrect, TheChromaIsUnchangedAtTheEllipsesEdge) {
    // Rectangle (20, 10)-(30, 20): the ellipse's right end is (32, 15), its bottom end (25, 22).
    Photo photo(S(200, 90, 80));
    SetPixel(photo.image, 25, 15, S(230, 20, 30));
    // Taken before the correction. All the points compared below have the same fill colour, so
    // this one pixel serves as the reference for each of them.
    const Px edge = GetPixel(photo.image, 32, 15);
    photo.Auto({CIBRect{20, 10, 30, 20}}, 3);
    auto cb = [](const Px& p) { return (-0.1687 * p[0] - 0.3312 * p[1] + 0.5 * p[2]) / 256.0; };
    auto cr = [](const Px& p) { return (0.5 * p[0] - 0.4187 * p[1] - 0.0813 * p[2]) / 256.0; };
    for (const auto& at : {std::pair{32, 15}, std::pair{25, 22}, std::pair{18, 15}}) {
        const Px after = GetPixel(photo.image, at.first, at.second);
        // The tolerance leaves room for samples being stored in whole steps of 1/256.
        EXPECT_NEAR(cb(after), cb(edge), 0.02);
        EXPECT_NEAR(cr(after), cr(edge), 0.02);
    }
    // Half-way to the centre the chroma has moved.
    EXPECT_GT(std::fabs(cr(GetPixel(photo.image, 28, 15)) - cr(edge)), 1.0);
}

// Both rectangles go through one call, grey first. A grey area has no saturation to work with, and
// the test makes sure that this neither alters it nor ends or upsets the work on the rectangle
// after it.
TEST(CIBRedEyeCorrect, AGreyRectangleBeforeARedOneLeavesTheRedOneCorrected) {
    Photo photo(S(120, 120, 120));
    for (int y = 10; y < 20; ++y) {
        for (int x = 40; x < 50; ++x) SetPixel(photo.image, x, y, S(210, 40, 40));
    }
    photo.Auto({CIBRect{5, 5, 15, 15}, CIBRect{40, 10, 50, 20}});
    EXPECT_EQ(GetPixel(photo.image, 10, 10), S(120, 120, 120));
    const Px centre = GetPixel(photo.image, 45, 15);
    // The gap between red and green must fall below half of the original 170 x 256.
    EXPECT_LT(centre[0] - centre[1], (210 - 40) * 256 / 2) << "the red eye stays red";
}

// The automatic rows pass a count of 0 where the count is not the subject, so arguments are
// checked even when there is nothing to correct. Each row has one bad argument.
TEST(CIBRedEyeCorrect, RefusedArgumentsAreCodeThree) {
    using Auto = CIBRedEyeCorrectAuto;
    using Manual = CIBRedEyeCorrectManual;
    Photo photo;
    Image* im = &photo.image;
    Rects list;
    CIBRedEyeParam p;
    Image small{CIBImageBase::CS_SRGB};
    // The rectangle used with this image fits inside it, so the height of 7 alone is the reason
    // for the refusal.
    small.Create(60, 7);
    struct Row {
        const char* what;
        std::function<void()> call;
    };
    const std::vector<Row> rows = {
        {"level 0", [&] { Auto::CIBRedEyeAutoCorrect(im, im, &list, 0, &p, 0); }},
        {"level 4", [&] { Auto::CIBRedEyeAutoCorrect(im, im, &list, 0, &p, 4); }},
        {"count -1", [&] { Auto::CIBRedEyeAutoCorrect(im, im, &list, -1, &p, 2); }},
        {"count 5001", [&] { Auto::CIBRedEyeAutoCorrect(im, im, &list, 5001, &p, 2); }},
        {"no list", [&] { Auto::CIBRedEyeAutoCorrect(im, im, nullptr, 0, &p, 2); }},
        {"no record", [&] { Auto::CIBRedEyeAutoCorrect(im, im, &list, 0, nullptr, 2); }},
        {"no destination", [&] { Auto::CIBRedEyeAutoCorrect(im, nullptr, &list, 0, &p, 2); }},
        {"manual level 0",
         [&] {
             CIBRect r{1, 1, 5, 5};
             Manual::CIB_ManualCorrectRedEyeRect(im, im, &r, 0);
         }},
        {"manual rectangle past the right edge",
         [&] {
             // x2 may equal the width of 60 but not exceed it.
             CIBRect r{50, 1, 61, 5};
             Manual::CIB_ManualCorrectRedEyeRect(im, im, &r, 1);
         }},
        {"manual rectangle above the top",
         [&] {
             CIBRect r{5, -1, 10, 5};
             Manual::CIB_ManualCorrectRedEyeRect(im, im, &r, 1);
         }},
        {"manual empty rectangle",
         [&] {
             CIBRect r{5, 5, 5, 10};
             Manual::CIB_ManualCorrectRedEyeRect(im, im, &r, 1);
         }},
        {"manual without a rectangle",
         [&] { Manual::CIB_ManualCorrectRedEyeRect(im, im, nullptr, 1); }},
        {"manual on an image 7 pixels high",
         [&] {
             CIBRect r{1, 1, 5, 5};
             Manual::CIB_ManualCorrectRedEyeRect(&small, &small, &r, 2);
         }},
        {"manual record missing",
         [&] {
             CIBRect r{1, 1, 5, 5};
             Manual::CIBSubRedEyeManualCorrect(im, im, &r, nullptr);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ExpectIBThrow(r.call, 3);
    }
}

// Exactly 3 is still corrected: 10 x 30 passes and 10 x 31 does not, in both orientations. A
// rectangle that is too long is left without an exception, unlike the refused ones.
TEST(CIBRedEyeCorrect, ManualRectanglesBeyondASideRatioOfThreeAreIgnored) {
    struct Row {
        CIBRect rect;
        bool corrected;
    };
    for (const Row& r : {Row{{20, 2, 30, 33}, false}, Row{{20, 2, 30, 32}, true},
                         Row{{10, 10, 41, 20}, false}, Row{{10, 10, 40, 20}, true}}) {
        // Builds a number that differs from row to row, such as 3330 for the first, to name the
        // failing one.
        SCOPED_TRACE(r.rect.y2 * 100 + r.rect.x2);
        Photo photo(S(210, 50, 50));
        SetPixel(photo.image, (r.rect.x1 + r.rect.x2) / 2, (r.rect.y1 + r.rect.y2) / 2,
                 S(230, 20, 20));
        const std::vector<Px> before = photo.Pixels();
        CIBRect rect = r.rect;
        CIBRedEyeCorrectManual::CIB_ManualCorrectRedEyeRect(&photo.image, &photo.image, &rect, 2);
        EXPECT_EQ(photo.Pixels() != before, r.corrected);
    }
}

// The second rectangle has both corners exchanged. The first run works in place and serves as the
// expected result for the second.
TEST(CIBRedEyeCorrect, ManualCornersInAnyOrderCorrectTheSamePixelsIntoASeparateDestination) {
    // Through the stage table, as the correction stage calls it, with a destination that is not
    // the source: it receives the source with the eye corrected.
    const CIBStageOperations& op = CIBStageOperations::Default();
    Photo normal;
    SetPixel(normal.image, 25, 15, S(230, 20, 20));
    Photo swapped;
    SetPixel(swapped.image, 25, 15, S(230, 20, 20));
    Image dst{CIBImageBase::CS_SRGB};
    dst.Create(kW, kH);
    // Cleared so that pixels outside the eye can match only if the call copies them from the
    // source.
    dst.Clear();
    CIBRect r{20, 10, 30, 20};
    op.manualRedEye(&normal.image, &normal.image, &r, 2);
    CIBRect s{30, 20, 20, 10};
    op.manualRedEye(&swapped.image, &dst, &s, 2);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) EXPECT_EQ(GetPixel(dst, x, y), GetPixel(normal.image, x, y));
    }
    // Two uncorrected images would also agree, so the eye must really have changed.
    EXPECT_NE(GetPixel(normal.image, 25, 15), S(230, 20, 20));
}

}  // namespace

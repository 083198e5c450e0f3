// Tests of the first steps of red-eye detection on small hand-made maps and images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Function/RedEye/CIBRedEyeCorrectAuto.h"
#include "Function/RedEye/CIBRedEyeParam.h"
#include "IBRedEyeTestEye.h"
#include "IBTestPixels.h"
#include "IBTestUtil.h"

// The first steps of red-eye detection on small hand-made maps and images.
namespace {

using Rects = CIBClassArray<CIBRect, 256>;

// A map drawn as text: '#' red (255), 'o' already traced (128), anything else 0; placed with
// its first character at (ox, oy) of a side x side map.
void Draw(CIBImageY8& map, int side, const std::vector<std::string>& rows, int ox, int oy) {
    map.Create(side, side);
    map.Clear();
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            map.RowPtr(oy + static_cast<int>(y))[ox + x] = c == '#' ? 255 : (c == 'o' ? 128 : 0);
        }
    }
}

// Shape limits that accept any closed contour of 3 to a tenth of the map's side.
CIBRedEyeParam AnyShape() {
    CIBRedEyeParam p;
    p.shapeDirectionShareMax = 10.0;
    return p;
}

int Follow(CIBImageY8& map, const CIBRedEyeParam& p, Rects& rects) {
    int count = -1;
    CIBRedEyeCorrectAuto::RedEyePrv_BorderFollowing(&p, &map, &rects, count);
    return count;
}

TEST(CIBRedEyeBiLevel, APixelMustBeRedderThanBothItsWindows) {
    // One row of a 40 x 10 image (window 5 pixels): pixel 20 between two neighbourhoods.
    struct Row {
        const char* what;
        Px left, pixel, right;
        int expected;
    };
    const Px grey{100, 100, 100};
    const Px red{200, 60, 60};  // redness 0.7: a window of it averages the cap 0.6
    const std::vector<Row> rows = {
        {"redder than both grey windows", grey, {200, 100, 100}, grey, 255},
        {"redder than its left window only", grey, {200, 100, 100}, red, 0},
        {"redder than its right window only", red, {200, 100, 100}, grey, 0},
        {"0.1 above the floor of 0.2 is not enough", grey, {200, 140, 100}, grey, 0},
        {"red with R at 50", grey, {50, 0, 0}, grey, 0},
        {"blue above red", grey, {200, 60, 210}, grey, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CIBImagesRAW8_0 image;
        image.Create(40, 10);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 40; ++x) SetPixel(image, x, y, x < 20 ? r.left : r.right);
            SetPixel(image, 20, y, r.pixel);
        }
        CIBImageY8 map;
        CIBRedEyeCorrectAuto::RedEyePrv_AdaptBiLevelConv(&image, &map);
        EXPECT_EQ(map.RowPtr(5)[20], r.expected);
        EXPECT_EQ(map.RowPtr(5)[5], 0) << "a uniform run stands out from nothing";
    }
}

TEST(CIBRedEyeBorderFollowing, ASingleRedPixelFormsNoContour) {
    CIBImageY8 map;
    Draw(map, 100, {"#"}, 50, 50);
    Rects rects;
    EXPECT_EQ(Follow(map, AnyShape(), rects), 0);
    EXPECT_EQ(map.RowPtr(50)[50], 128);  // visited all the same
}

TEST(CIBRedEyeBorderFollowing, ASpotTouchingTheBorderIsNeverACandidate) {
    const std::vector<std::string> spot = {".###.", "#####", "#####", "#####", ".###."};
    struct Row {
        int x, y, expected;
    };
    // Inside, then touching the left, top, right and bottom border rows of a 100 x 100 map.
    for (const Row& r : {Row{40, 40, 1}, Row{0, 40, 0}, Row{40, 0, 0}, Row{95, 40, 0},
                         Row{40, 95, 0}, Row{1, 1, 1}, Row{94, 94, 1}}) {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
        CIBImageY8 map;
        Draw(map, 100, spot, r.x, r.y);
        Rects rects;
        ASSERT_EQ(Follow(map, AnyShape(), rects), r.expected);
        if (r.expected == 1) {
            const CIBRect c = rects.ElementAt(0);
            EXPECT_EQ(c.x1, r.x);
            EXPECT_EQ(c.y1, r.y);
            EXPECT_EQ(c.x2, r.x + 5);
            EXPECT_EQ(c.y2, r.y + 5);
        }
    }
}

TEST(CIBRedEyeBorderFollowing, TwoContoursWithOneBoundingBoxGiveOneCandidate) {
    // The traced pixels ('o') split this spot: it is followed from two start pixels, and both
    // closed contours span the same box.
    CIBImageY8 map;
    Draw(map, 100, {".#.#", "#.o#", "#...", ".#o#"}, 40, 40);
    Rects rects;
    ASSERT_EQ(Follow(map, AnyShape(), rects), 1);
    const CIBRect c = rects.ElementAt(0);
    EXPECT_EQ(c.x1, 40);
    EXPECT_EQ(c.y1, 40);
    EXPECT_EQ(c.x2, 44);
    EXPECT_EQ(c.y2, 44);
}

TEST(CIBRedEyeBorderFollowing, The5001stClosedContourIsIgnored) {
    // 71 x 71 = 5041 round spots of 3 x 3 on a 5-pixel grid, each a good eye shape.
    CIBImageY8 map;
    map.Create(360, 360);
    map.Clear();
    int spots = 0;
    for (int gy = 0; gy < 71 && spots < 5001; ++gy) {
        for (int gx = 0; gx < 71 && spots < 5001; ++gx, ++spots) {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 3; ++x) map.RowPtr(2 + 5 * gy + y)[2 + 5 * gx + x] = 255;
            }
        }
    }
    CIBRedEyeParam p;
    p.IBSubRedEyeGetDefaultParams();
    Rects rects;
    ASSERT_EQ(Follow(map, p, rects), 5000);
    // The 5000th spot is the 30th of row 70; the 5001st was left out.
    const CIBRect last = rects.ElementAt(4999);
    EXPECT_EQ(last.x1, 2 + 5 * 29);
    EXPECT_EQ(last.y1, 2 + 5 * 70);
    // With one spot fewer every spot is a candidate.
    map.RowPtr(2)[2] = 0;
    map.RowPtr(2)[3] = 0;
    map.RowPtr(2)[4] = 0;
    map.RowPtr(3)[2] = map.RowPtr(3)[3] = map.RowPtr(3)[4] = 0;
    map.RowPtr(4)[2] = map.RowPtr(4)[3] = map.RowPtr(4)[4] = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 360; ++x) {
            if (map.RowPtr(y)[x] == 128) map.RowPtr(y)[x] = 255;
        }
    }
    EXPECT_EQ(Follow(map, p, rects), 5000);
}

TEST(CIBRedEyeBorderFollowing, ShapeLimitsRejectBarsAndHollowRings) {
    CIBRedEyeParam p;
    p.IBSubRedEyeGetDefaultParams();
    struct Row {
        const char* what;
        std::vector<std::string> map;
        int expected;
    };
    const std::vector<Row> rows = {
        {"round spot", {".####.", "######", "######", "######", "######", ".####."}, 1},
        {"bar of 10 x 2 (aspect)", {"##########", "##########"}, 0},
        {"two pixels long (size)", {"##", "##"}, 0},
        {"diagonal line (fill)", {"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CIBImageY8 map;
        Draw(map, 200, r.map, 50, 50);
        Rects rects;
        EXPECT_EQ(Follow(map, p, rects), r.expected);
    }
}

TEST(CIBRedEyeDetect, AnImageWithoutRedOrTooSmallFindsNothingAndKeepsTheList) {
    CIBRedEyeParam p;
    CIBFaceArray faces;
    struct Row {
        int w, h;
        bool eye;
    };
    for (const Row& r : {Row{200, 150, false}, Row{7, 200, true}, Row{200, 7, true},
                         Row{4, 200, true}, Row{3, 3, true}}) {
        CIBImagesRAW8_0 image;
        image.Create(r.w, r.h);
        ibredeye_test::PaintSkin(image);
        if (r.eye) ibredeye_test::PaintEye(image, r.w / 2.0, r.h / 2.0, 6);
        Rects rects;
        rects.InsertAt(0, CIBRect{1, 2, 3, 4});
        int count = -1;
        for (bool autoFix : {false, true}) {
            CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(&image, &rects, count, &faces, &p, autoFix);
            EXPECT_EQ(count, 0);
            ASSERT_EQ(rects.GetCount(), 1);
            EXPECT_EQ(rects.ElementAt(0).x2, 3);
        }
        // Below 8 pixels a side the detector answers at once, before it takes any memory.
        if (std::min(r.w, r.h) < 8) {
            IBAllocHookGuard guard;
            IBAllocTestHook::FailAfter(0);
            count = -1;
            EXPECT_NO_THROW(
                CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(&image, &rects, count, &faces, &p, false))
                << r.w << " x " << r.h;
            IBAllocTestHook::Reset();
            EXPECT_EQ(count, 0);
            EXPECT_EQ(rects.GetCount(), 1);
        }
    }
}

TEST(CIBRedEyeDetect, MissingArgumentsAreCodeThree) {
    CIBImagesRAW8_0 image;
    image.Create(20, 20);
    Rects rects;
    CIBFaceArray faces;
    CIBRedEyeParam p;
    int count = 0;
    using A = CIBRedEyeCorrectAuto;
    ExpectIBThrow([&] { A::CIBRedEyeAutoDetect(nullptr, &rects, count, &faces, &p, false); }, 3);
    ExpectIBThrow([&] { A::CIBRedEyeAutoDetect(&image, nullptr, count, &faces, &p, false); }, 3);
    ExpectIBThrow([&] { A::CIBRedEyeAutoDetect(&image, &rects, count, nullptr, &p, true); }, 3);
    ExpectIBThrow([&] { A::CIBRedEyeAutoDetect(&image, &rects, count, &faces, nullptr, true); }, 3);
}

TEST(CIBRedEyeDetect, OutOfMemoryIsCodeTwoAndLeavesTheListAlone) {
    CIBImagesRAW8_0 image;
    image.Create(260, 160);
    ibredeye_test::PaintSkin(image);
    ibredeye_test::PaintEye(image, 80, 80, 6);
    CIBFaceArray faces;
    CIBRedEyeParam p;
    Rects rects;
    int count = 0;
    IBAllocHookGuard guard;
    for (int n = 0; n < 6; ++n) {
        IBAllocTestHook::FailAfter(n);
        try {
            CIBRedEyeCorrectAuto::CIBRedEyeAutoDetect(&image, &rects, count, &faces, &p, false);
            IBAllocTestHook::Reset();
            EXPECT_EQ(count, 1) << "allocation " << n;
            break;
        } catch (const CIBException& e) {
            IBAllocTestHook::Reset();
            EXPECT_EQ(static_cast<int>(e.getCode()), 2);
            EXPECT_EQ(rects.GetCount(), 0);
        }
    }
}

}  // namespace

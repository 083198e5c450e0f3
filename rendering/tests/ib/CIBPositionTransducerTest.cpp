// Tests of CIBPositionTransducer.
#include <gtest/gtest.h>

#include <functional>

#include "CIBPositionTransducer.h"
#include "IBTestUtil.h"

namespace {

// Checks how positions are scaled between the source, temporary, face-detection and
// red-eye-detection sizes. The sizes are set first and the conversions then use the ratio of two
// of them, so a conversion with a size missing must throw code 3. Face builds a 10 x 10 square
// with one eye and a score, and Sized supplies a transducer with all four sizes set. Some
// overloads rewrite their argument in place and others fill a separate destination, and the tests
// cover both.
CIBFacePosition Face(int x, int y) {
    CIBFacePosition f;
    f.topLeft = {x, y};
    f.topRight = {x + 10, y};
    f.bottomLeft = {x, y + 10};
    f.bottomRight = {x + 10, y + 10};
    f.firstEye = {x + 2, y + 3};
    f.score = 77;
    return f;
}

// The temporary size is half the source and the red-eye size is the source divided by 2.5. The
// face size gives an uneven ratio, 4000 / 853, which brings truncation into play.
CIBPositionTransducer Sized() {
    CIBPositionTransducer t;
    t.setFaceDetSize(853, 640);
    t.setRedEyeDetSize(1600, 1200);
    t.setSrcImageSize(4000, 3000);
    t.setTempImageSize(2000, 1500);
    return t;
}

// A zero or negative side throws before either value is stored, so the earlier 640 x 480 survives.
// init() puts the size back to 0.
TEST(CIBPositionTransducer, SettersKeepTheOldPairOnBadSizes) {
    CIBPositionTransducer t;
    t.setSrcImageSize(640, 480);
    ExpectIBThrow([&] { t.setSrcImageSize(0, 480); }, 3);
    ExpectIBThrow([&] { t.setSrcImageSize(640, -1); }, 3);
    int w = 0, h = 0;
    t.getSrcImageSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    t.init();
    t.getSrcImageSize(w, h);
    EXPECT_EQ(w, 0);
}

// Truncation drops the fraction on both sides of zero: -1 x 0.64 = -0.64 becomes 0 and -1 x 3.5 =
// -3.5 becomes -3, where rounding down would give -1 and -4.
TEST(CIBPositionTransducer, CoordinatesTruncateTowardZero) {
    struct Case {
        int srcW, srcH, tempW, tempH;
        CIBPoint in, out;
    };
    const Case cases[] = {
        {1000, 1000, 640, 640, {999, 1}, {639, 0}},  // 999 x 0.64 = 639.36
        {1000, 1000, 640, 640, {-1, -1}, {0, 0}},    // an unset -1 is scaled like any value
        {1000, 1000, 3500, 3500, {-1, 2}, {-3, 7}},  // x 3.5
        {1000, 500, 500, 500, {40, 40}, {20, 40}},   // each axis its own ratio
    };
    for (const Case& c : cases) {
        CIBPositionTransducer t;
        t.setSrcImageSize(c.srcW, c.srcH);
        t.setTempImageSize(c.tempW, c.tempH);
        CIBPoint p;
        t.transToTempImageSize(c.in, p);
        EXPECT_EQ(p.x, c.out.x) << c.in.x;
        EXPECT_EQ(p.y, c.out.y) << c.in.y;
    }

    // A length follows the width ratio even when the height ratio differs.
    CIBPositionTransducer t;
    // Width halves and height stays, so 40 becomes 20; the height ratio would have left it at 40.
    t.setSrcImageSize(1000, 500);
    t.setTempImageSize(500, 500);
    int radius = 0;
    t.transToTempImageSize(40, radius);
    EXPECT_EQ(radius, 20);
    int level = 40;
    // The new width is set against the source width: 40 x 250 / 1000 = 10.
    t.resizeLevel(level, 250);
    EXPECT_EQ(level, 10);
}

TEST(CIBPositionTransducer, ArraysAndRecords) {
    CIBPositionTransducer t = Sized();

    // Detected faces back to source size: 100 x 4000 / 853 = 468.9.
    CIBFaceArray detected;
    detected.InsertAt(0, Face(100, 64));
    // This overload works in place and moves the eye along with the corners; the score is not a
    // position and stays.
    t.transToSrcImageSize(detected);
    EXPECT_EQ(detected.ElementAt(0).topLeft.x, 468);
    EXPECT_EQ(detected.ElementAt(0).topLeft.y, 300);
    EXPECT_EQ(detected.ElementAt(0).firstEye.x, 478);  // 102 x 4.689...
    EXPECT_EQ(detected.ElementAt(0).score, 77);

    // Copies leave the source alone.
    CIBFaceArray src, dst;
    src.InsertAt(0, Face(400, 300));
    src.InsertAt(1, Face(1000, 2000));
    t.transToTempImageSize(src, dst);
    ASSERT_EQ(dst.GetCount(), 2);
    EXPECT_EQ(dst.ElementAt(1).bottomRight.x, 505);
    EXPECT_EQ(dst.ElementAt(1).bottomRight.y, 1005);
    EXPECT_EQ(src.ElementAt(1).bottomRight.x, 1010);
    // 400 x 1600 / 4000 = 160, and in the next call 300 x 640 / 3000 = 64.
    t.transToRedEyeSize(src, dst);
    EXPECT_EQ(dst.ElementAt(0).topLeft.x, 160);
    t.transToFaceDetectSize(src, dst);
    EXPECT_EQ(dst.ElementAt(0).topLeft.y, 64);

    CIBPositionTransducer::RectArray rects, scaled;
    rects.InsertAt(0, CIBRect{160, 120, 320, 240});
    // The rectangles are rewritten in place as (400, 300)-(800, 600), and the two calls below
    // start from these source coordinates.
    t.transToSrcImageSize(rects);  // red-eye size to source: x 2.5
    EXPECT_EQ(rects.ElementAt(0).x2, 800);
    EXPECT_EQ(rects.ElementAt(0).y2, 600);
    t.transToTempImageSize(rects, scaled);
    EXPECT_EQ(scaled.ElementAt(0).x1, 200);
    // Scales from the source size to the size given: y1 = 300 x 300 / 3000 = 30.
    t.resizeRedEyePosi(rects, 400, 300);
    EXPECT_EQ(rects.ElementAt(0).y1, 30);

    CIBQuadrangle quad;
    quad.topLeft = {10, 20};
    CIBQuadrangle half;
    t.transToTempImageSize(quad, half);
    EXPECT_EQ(half.topLeft.x, 5);
    EXPECT_EQ(half.topLeft.y, 10);
    // A corner never set holds -1 and comes out as 0, so after scaling it can no longer be told
    // from a real 0.
    EXPECT_EQ(half.bottomRight.x, 0);  // -1 x 0.5
    t.resizeQuadrangle(quad, 8000, 6000);
    EXPECT_EQ(quad.topLeft.y, 40);

    // An empty list gives an empty copy.
    CIBFaceArray none, out;
    // The destination starts with one face, to show that old content is dropped.
    out.InsertAt(0, Face(1, 1));
    t.transToTempImageSize(none, out);
    EXPECT_EQ(out.GetCount(), 0);
}

// Targets start with recognisable values, and they are compared only after all the calls have
// thrown. A conversion that wrote something before checking its sizes would show up there.
TEST(CIBPositionTransducer, UnsetSizesRefuseBeforeChangingAnything) {
    CIBFaceArray faces;
    faces.InsertAt(0, Face(100, 100));
    CIBFaceArray dst;
    dst.InsertAt(0, Face(5, 5));
    CIBPositionTransducer::RectArray rects;
    rects.InsertAt(0, CIBRect{1, 2, 3, 4});
    CIBPoint point{7, 7};
    int length = 9;

    CIBPositionTransducer t;
    t.setSrcImageSize(4000, 3000);  // every other size unset
    const std::function<void()> calls[] = {
        [&] { t.transToSrcImageSize(faces); },
        [&] { t.transToSrcImageSize(rects); },
        [&] { t.transToTempImageSize(faces, dst); },
        [&] {
            t.transToTempImageSize(CIBPoint{1, 1}, point);
        },
        [&] { t.transToTempImageSize(3, length); },
        [&] { t.transToRedEyeSize(faces, dst); },
        [&] { t.transToFaceDetectSize(faces, dst); },
    };
    for (const auto& call : calls) ExpectIBThrow(call, 3);

    // Here even the source size is missing, and the resize calls need it as the divisor of their
    // ratio.
    CIBPositionTransducer fresh;
    ExpectIBThrow([&] { fresh.resizeFacePosi(faces, 10, 10); }, 3);
    ExpectIBThrow([&] { fresh.resizeLevel(length, 10); }, 3);

    EXPECT_EQ(faces.ElementAt(0).topLeft.x, 100);
    EXPECT_EQ(dst.ElementAt(0).topLeft.x, 5);
    EXPECT_EQ(rects.ElementAt(0).x2, 3);
    EXPECT_EQ(point.x, 7);
    EXPECT_EQ(length, 9);
}

}  // namespace

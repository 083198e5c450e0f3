// Tests of CIBGeometry.
#include <gtest/gtest.h>

#include <vector>

#include "Image/CIBFaceAttribute.h"
#include "Image/CIBGeometry.h"

namespace {

// Checks the quadrangle, point and face-position routines against integer corners worked out by
// hand, in screen coordinates where y grows downward. Quad takes its corners as top-left,
// top-right, bottom-left, bottom-right, and Coords flattens them to x, y pairs in that same order,
// so an expected list of eight numbers reads row by row and not as a walk around the outline.
// Several routines change the quadrangle in place, so a later expectation in a test can depend on
// the corners an earlier call left behind.
CIBQuadrangle Quad(CIBPoint tl, CIBPoint tr, CIBPoint bl, CIBPoint br) {
    CIBQuadrangle q;
    q.topLeft = tl;
    q.topRight = tr;
    q.bottomLeft = bl;
    q.bottomRight = br;
    return q;
}

std::vector<int> Coords(const CIBQuadrangle& q) {
    return {q.topLeft.x,    q.topLeft.y,    q.topRight.x,    q.topRight.y,
            q.bottomLeft.x, q.bottomLeft.y, q.bottomRight.x, q.bottomRight.y};
}

// Unset is -1 for a plain quadrangle and a face position, but a face attribute starts its corners
// at 0 while its eye, kind and detector value start at -1. Code that tests for unset corners
// cannot use one marker for both types.
TEST(CIBGeometry, DefaultsAreUnset) {
    EXPECT_EQ(Coords(CIBQuadrangle()), std::vector<int>(8, -1));
    const CIBFacePosition f;
    EXPECT_EQ(Coords(f), std::vector<int>(8, -1));
    EXPECT_EQ(f.firstEye.x, -1);
    EXPECT_EQ(f.mouth.y, -1);
    EXPECT_EQ(f.score, 0);
    const CIBFaceAttribute a;
    EXPECT_EQ(Coords(a), std::vector<int>(8, 0));
    EXPECT_EQ(a.secondEye.y, -1);
    EXPECT_EQ(a.kind, -1);
    EXPECT_EQ(a.detectorValue, -1);
}

TEST(CIBGeometry, MultiplyTruncatesTowardZeroThroughTheVirtualCall) {
    CIBFacePosition f;
    // The cast assigns just the quadrangle part of the face, so the eyes, mouth and score are set
    // separately afterwards.
    static_cast<CIBQuadrangle&>(f) = Quad({10, 10}, {21, 10}, {10, -21}, {21, 21});
    f.firstEye = {3, 5};
    f.secondEye = {7, 9};
    f.mouth = {-5, 11};
    f.score = 42;
    CIBQuadrangle& q = f;
    q.Multiply(0.5, 1.5);  // reaches the face's own scaling
    // x is scaled by 0.5 and y by 1.5, then the fraction is dropped: 21 gives 10.5 and so 10, and
    // -21 gives -31.5 and so -31. The score is no coordinate and stays 42.
    EXPECT_EQ(Coords(f), (std::vector<int>{5, 15, 10, 15, 5, -31, 10, 31}));
    EXPECT_EQ(f.firstEye.x, 1);
    EXPECT_EQ(f.firstEye.y, 7);
    EXPECT_EQ(f.mouth.x, -2);
    EXPECT_EQ(f.mouth.y, 16);
    EXPECT_EQ(f.score, 42);

    // With one factor for both axes, -1 * 2.5 = -2.5 becomes -2, where rounding down would give
    // -3.
    CIBQuadrangle plain = Quad({-1, -1}, {3, 3}, {5, 5}, {7, 7});
    IBQuadrangle_Multiply(&plain, 2.5);
    EXPECT_EQ(Coords(plain), (std::vector<int>{-2, -2, 7, 7, 12, 12, 17, 17}));
    IBQuadrangle_Move(&plain, 2, -3);
    EXPECT_EQ(Coords(plain), (std::vector<int>{0, -5, 9, 4, 14, 9, 19, 14}));
}

// The turn is about the quadrangle's own centre, here (15, 15). An angle that is negative or as
// small as 0.0005 leaves the corners as they are, so a counter-clockwise turn cannot be asked for
// with a minus sign.
TEST(CIBGeometry, RotateTurnsClockwiseOnScreenAndIgnoresTinyOrNegativeAngles) {
    const CIBQuadrangle square = Quad({10, 10}, {20, 10}, {10, 20}, {20, 20});
    for (double angle : {-30.0, 0.0, 0.0005}) {
        CIBQuadrangle q = square;
        IBQuadrangle_Rotate(&q, angle);
        EXPECT_EQ(Coords(q), Coords(square)) << angle;
    }
    CIBQuadrangle q = square;
    IBQuadrangle_Rotate(&q, 90.0);
    // Top-left moves to the top-right place, top-right to bottom-right, and so on.
    EXPECT_EQ(Coords(q), (std::vector<int>{20, 10, 20, 20, 10, 10, 10, 20}));
    // RotatePoint turns about the origin instead of a centre: (10, 0) on the right goes to (0,
    // 10), which is below because y grows downward.
    const CIBPoint p = RotatePoint(10, 0, 90.0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 10);
}

TEST(CIBGeometry, InflateSquareAndEyeBand) {
    CIBQuadrangle q = Quad({10, 10}, {20, 10}, {10, 20}, {20, 20});
    IBQuadrangle_Inflate(&q, 1.0);
    EXPECT_EQ(Coords(q), (std::vector<int>{10, 10, 20, 10, 10, 20, 20, 20}));
    // The factor scales distances from the centre (15, 15): the half side of 5 becomes 10, so the
    // corners span 5 to 25. A factor of 1 above changes nothing, which is why this call still
    // starts from the first square.
    IBQuadrangle_Inflate(&q, 2.0);
    EXPECT_EQ(Coords(q), (std::vector<int>{5, 5, 25, 5, 5, 25, 25, 25}));

    // The eyes become the middles of the band's short sides, and the band reaches a quarter of the
    // eye distance to each side: 100 / 4 = 25 above and below. The earlier corners of q play no
    // part.
    IBQuadrangle_SetEyeQuadrangle(&q, {0, 0}, {100, 0});
    EXPECT_EQ(Coords(q), (std::vector<int>{0, -25, 100, -25, 0, 25, 100, 25}));

    // The two points are opposite corners, top-left and bottom-right. In the next case the centre
    // is (5, 0) and the half diagonal (5, 0), which turned by 90 degrees gives the other corners
    // (5, -5) and (5, 5).
    IBQuadrangle_SetSquare(&q, {0, 0}, {10, 10});
    EXPECT_EQ(Coords(q), (std::vector<int>{0, 0, 10, 0, 0, 10, 10, 10}));
    // A tilted diagonal gives the other diagonal turned by a quarter turn.
    IBQuadrangle_SetSquare(&q, {0, 0}, {10, 0});
    EXPECT_EQ(Coords(q), (std::vector<int>{0, 0, 5, -5, 5, 5, 10, 0}));
}

// A valid quadrangle may be stored in a turned order. The check then also reports the same four
// points reordered so that the top-left on screen comes first, without altering the input.
TEST(CIBGeometry, IsValidBoundsAndNormalisation) {
    const struct {
        CIBQuadrangle q;
        bool valid;
        std::vector<int> normalised;
    } cases[] = {
        // A corner exactly at (width, height) is inside.
        {Quad({0, 0}, {100, 0}, {0, 50}, {100, 50}), true, {0, 0, 100, 0, 0, 50, 100, 50}},
        {Quad({-1, 0}, {100, 0}, {0, 50}, {100, 50}), false, {}},
        {Quad({0, 0}, {101, 0}, {0, 50}, {100, 50}), false, {}},
        // Stored bottom-right first (a half turn): normalised back to top-left first.
        {Quad({90, 40}, {10, 40}, {90, 10}, {10, 10}), true, {10, 10, 90, 10, 10, 40, 90, 40}},
        // Turned clockwise by a quarter: the stored bottom-left is the top-left.
        {Quad({90, 10}, {90, 40}, {10, 10}, {10, 40}), true, {10, 10, 90, 10, 10, 40, 90, 40}},
        // Turned the other way.
        {Quad({10, 40}, {10, 10}, {90, 40}, {90, 10}), true, {10, 10, 90, 10, 10, 40, 90, 40}},
        // Two corners at the same x on the top edge.
        {Quad({10, 10}, {10, 11}, {10, 40}, {90, 40}), false, {}},
        // Unset corners.
        {CIBQuadrangle(), false, {}},
    };
    for (const auto& c : cases) {
        // The sevens are a marker: a refused quadrangle must leave the output untouched, so a
        // caller cannot read normalised corners after a false result.
        CIBQuadrangle out = Quad({7, 7}, {7, 7}, {7, 7}, {7, 7});
        EXPECT_EQ(IBQuadrangle_IsValid(&c.q, 100, 50, &out), c.valid)
            << testing::PrintToString(Coords(c.q));
        // The output is optional, and passing null must not change the verdict.
        EXPECT_EQ(IBQuadrangle_IsValid(&c.q, 100, 50, nullptr), c.valid);
        EXPECT_EQ(Coords(out), c.valid ? c.normalised : std::vector<int>(8, 7));
    }
}

// The side is judged walking from a to b. A point exactly on the line has no single answer: it
// counts as right on the horizontal walked rightward and on the vertical walked up, but not on the
// vertical walked down. Callers that depend on edge points must keep the direction of the walk.
TEST(CIBGeometry, PointRightSideAndCircle) {
    const struct {
        CIBPoint p, a, b;
        bool right;
    } cases[] = {
        {{5, 0}, {0, 0}, {10, 0}, true},
        {{5, 3}, {0, 0}, {10, 0}, true},
        {{5, -1}, {0, 0}, {10, 0}, false},
        {{0, 5}, {0, 0}, {0, 10}, false},
        {{-1, 5}, {0, 0}, {0, 10}, true},
        {{5, 5}, {10, 0}, {0, 0}, false},
        {{5, -5}, {10, 0}, {0, 0}, true},
        {{0, 5}, {0, 10}, {0, 0}, true},
        // Diagonal line from (0, 0) down-right to (10, 10): below-left is on screen right.
        {{2, 8}, {0, 0}, {10, 10}, true},
        {{8, 2}, {0, 0}, {10, 10}, false},
        {{8, 2}, {10, 10}, {0, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IBQuadrangle_IsPointRightSide(c.p, c.a, c.b), c.right)
            << c.p.x << "," << c.p.y << " " << c.a.x << "," << c.a.y << "->" << c.b.x << ","
            << c.b.y;
    }
    // The circle may touch the border, 50 + 50 = 100, but not pass it, and a radius of 0 is
    // refused. In the last case 50 + 40 = 90 fits the width of 100 but not the height of 80.
    EXPECT_TRUE(IBCircle_IsValid(100, 100, 50, 50, 50));
    EXPECT_FALSE(IBCircle_IsValid(100, 100, 50, 50, 51));
    EXPECT_FALSE(IBCircle_IsValid(100, 100, 50, 50, 0));
    EXPECT_FALSE(IBCircle_IsValid(100, 80, 50, 50, 40));
}

// With level eyes 100 apart, the face is a square of side 200 centred sideways on the eyes, 50
// above them and 150 below. A mouth at y = 300 lies under the bottom edge at 250, so the edge
// moves to 301, one past it. A mouth above the eyes or left of the square is refused, yet the
// corners are still written, so the result code has to be checked before they are used.
TEST(CIBGeometry, PartsToFacePosition) {
    const struct {
        CIBPoint mouth;
        tagIBRESULT result;
        std::vector<int> corners;
    } cases[] = {
        {{150, 200}, IBRESULT_OK, {50, 50, 250, 50, 50, 250, 250, 250}},
        {{150, 300}, IBRESULT_OK, {50, 50, 250, 50, 50, 301, 250, 301}},
        {{150, 90}, IBRESULT_INVALID_ARGUMENT, {50, 50, 250, 50, 50, 250, 250, 250}},
        {{20, 200}, IBRESULT_INVALID_ARGUMENT, {50, 50, 250, 50, 50, 250, 250, 250}},
    };
    for (const auto& c : cases) {
        CIBFacePosition f;
        f.firstEye = {100, 100};
        f.secondEye = {200, 100};
        f.mouth = c.mouth;
        EXPECT_EQ(IBFacePosition_PartsToFacePosition(&f), c.result) << c.mouth.y;
        EXPECT_EQ(Coords(f), c.corners) << c.mouth.y;
    }
}

// The eye vector (100, 20) doubled gives the edge (200, 40). From the eyes alone the bottom-left
// is (20, 240), and that edge is at y = 262 where x = 130, well above the mouth at 330. The shift
// must therefore lower both bottom corners together to keep the slope.
TEST(CIBGeometry, PartsToFacePositionMovesATiltedBottomEdgeBelowTheMouth) {
    CIBFacePosition f;
    f.firstEye = {100, 100};
    f.secondEye = {200, 120};
    f.mouth = {130, 330};
    ASSERT_EQ(IBFacePosition_PartsToFacePosition(&f), IBRESULT_OK);
    const int ex = f.bottomRight.x - f.bottomLeft.x;
    const int ey = f.bottomRight.y - f.bottomLeft.y;
    EXPECT_EQ(ex, 200);  // direction and length kept
    EXPECT_EQ(ey, 40);
    EXPECT_GT(f.bottomLeft.y, 240);  // moved down from where the eyes alone put it
    // The mouth now lies above (right of) the bottom edge walked right to left.
    EXPECT_TRUE(IBQuadrangle_IsPointRightSide(f.mouth, f.bottomRight, f.bottomLeft));
}

// One face's centre lying within the other is enough, whichever way round the two are passed. The
// small face has its centre (10, 10) inside a, while a's centre (50, 50) is outside the small one,
// and both orders still report an overlap.
TEST(CIBGeometry, FaceOverlap) {
    CIBFacePosition a;
    static_cast<CIBQuadrangle&>(a) = Quad({0, 0}, {100, 0}, {0, 100}, {100, 100});
    CIBFacePosition shifted = a;
    IBQuadrangle_Move(&shifted, 25, 0);
    CIBFacePosition beside = a;
    IBQuadrangle_Move(&beside, 150, 0);
    CIBFacePosition small;  // inside a, but a's centre is outside it
    static_cast<CIBQuadrangle&>(small) = Quad({5, 5}, {15, 5}, {5, 15}, {15, 15});
    EXPECT_TRUE(IBFacePosition_JudgeFacePosOverlap(&a, shifted));
    EXPECT_FALSE(IBFacePosition_JudgeFacePosOverlap(&a, beside));
    EXPECT_TRUE(IBFacePosition_JudgeFacePosOverlap(&a, small));
    EXPECT_TRUE(IBFacePosition_JudgeFacePosOverlap(&small, a));
}

TEST(CIBFaceAttribute, FacePositionPartIsCopiedUnchanged) {
    CIBFaceAttribute a;
    a.topLeft = {1, 2};
    a.bottomRight = {9, 8};
    a.firstEye = {3, 4};
    a.mouth = {5, 6};
    a.score = 77;
    a.kind = 8;
    const CIBFacePosition f = a.getFacePositon();
    // The two corners not assigned keep the attribute's default of 0 and are copied as such, not
    // turned into the -1 that a fresh face position would hold.
    EXPECT_EQ(Coords(f), (std::vector<int>{1, 2, 0, 0, 0, 0, 9, 8}));
    EXPECT_EQ(f.firstEye.y, 4);
    EXPECT_EQ(f.mouth.x, 5);
    EXPECT_EQ(f.score, 77);
}

}  // namespace

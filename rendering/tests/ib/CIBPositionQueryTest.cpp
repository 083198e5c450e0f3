// Tests of CIBPositionQuery: read-back of what the engine holds for one photo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CIBJobCalls.h"
#include "CIBPositionQuery.h"
#include "Function/Sensing/FaceDetectScoreTh.h"
#include "IBHandleFixture.h"

namespace {

// Checks that committed red-eye, dust and face jobs, and the stored face list, can be read back
// from the engine. Each test owns a fresh IBTestHandle, puts entries in through the CIB_ calls or
// straight into the face list, then asks for a count and a copy. A job shows up only after
// h.Commit(), and failures are read from h.param.result. Arrays are filled with kUntouched
// beforehand, so a slot that the copy must not write can be told from one it did write.
constexpr int kUntouched = -777;

class PositionQueryTest : public ::testing::Test {
protected:
    // The corners derive from x, so x = 200 gives (200, 201)-(210, 211) and each entry can be
    // recognised by its numbers. A failing ASSERT_TRUE leaves only this helper, before the commit;
    // the calling test runs on.
    void AddRedEye(int x, int level) {
        CIBRect rect{x, x + 1, x + 10, x + 11};
        ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &rect, level));
        h.Commit();
    }
    IBTestHandle h;
};

// Levels 1, 2 and 3 are committed, the step back takes level 3 out of the list, and the level 9
// job is never committed. What remains is 2 and 1, read in that order.
TEST_F(PositionQueryTest, RedEyeListsCommittedEntriesNewestFirstWithoutRedoTail) {
    AddRedEye(100, 1);
    AddRedEye(200, 2);
    AddRedEye(300, 3);
    CIB_ManualRedeyeRemovalJobBack(h.get());
    CIBRect pending{5, 5, 6, 6};
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &pending, 9));  // not committed: not listed

    EXPECT_EQ(CIB_ManualRedeyeRemovalPosNum(h.get()), 2);
    int levels[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
    CIBRect rects[5];
    for (CIBRect& r : rects) r = {kUntouched, kUntouched, kUntouched, kUntouched};
    // The capacity of 5 exceeds the two entries, so slots 2 to 4 must keep their filler.
    CIB_ManualRedeyeRemovalPos(h.get(), levels, rects, 5);
    EXPECT_EQ(levels[0], 2);
    EXPECT_EQ(levels[1], 1);
    EXPECT_EQ(rects[0].x1, 200);
    EXPECT_EQ(rects[0].y1, 201);
    EXPECT_EQ(rects[0].x2, 210);
    EXPECT_EQ(rects[0].y2, 211);
    EXPECT_EQ(rects[1].x1, 100);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(levels[i], kUntouched);
        EXPECT_EQ(rects[i].x1, kUntouched);
    }

    // A capacity below the count writes that many.
    int one[2] = {kUntouched, kUntouched};
    CIBRect oneRect[2];
    // With capacity 1 it is the newest entry that is delivered, not the oldest.
    CIB_ManualRedeyeRemovalPos(h.get(), one, oneRect, 1);
    EXPECT_EQ(one[0], 2);
    EXPECT_EQ(one[1], kUntouched);

    // Off empties the committed list as well, and nothing before it in this test may have set an
    // error code.
    CIB_ManualRedeyeRemovalOff(h.get());
    EXPECT_EQ(CIB_ManualRedeyeRemovalPosNum(h.get()), 0);
    EXPECT_EQ(h.param.result, 0);
}

// The natural call after a count of 0 is a copy with capacity 0 and no arrays: no failure.
TEST_F(PositionQueryTest, NothingToCopyIsNoFailureWhateverThePointers) {
    // These calls run before AddRedEye, so the list is still empty and even a capacity of 4 leaves
    // nothing to write through the null pointers.
    CIB_ManualRedeyeRemovalPos(h.get(), nullptr, nullptr, 0);
    CIB_ManualRedeyeRemovalPos(h.get(), nullptr, nullptr, 4);  // count 0
    CIB_CorrectionRemoveDustPos(h.get(), nullptr, 0);
    CIB_GetFacePos(h.get(), nullptr, 0);
    CIB_GetFacePos(h.get(), nullptr, 3);  // no face detected
    AddRedEye(10, 1);
    CIB_ManualRedeyeRemovalPos(h.get(), nullptr, nullptr, 0);
    // A negative capacity counts as nothing to copy, although one entry exists by now.
    CIB_ManualRedeyeRemovalPos(h.get(), nullptr, nullptr, -1);
    EXPECT_EQ(h.param.result, 0);
}

// Either array being null refuses the whole copy, so the array that was supplied stays unwritten
// too. The code stays in result until it is cleared, hence the reset to 0 before each further
// check.
TEST_F(PositionQueryTest, NullArrayWithEntriesToCopyIsCode3) {
    AddRedEye(10, 1);
    int level = kUntouched;
    CIBRect rect{kUntouched, 0, 0, 0};
    CIB_ManualRedeyeRemovalPos(h.get(), nullptr, &rect, 1);
    EXPECT_EQ(h.param.result, 3);
    EXPECT_EQ(rect.x1, kUntouched);
    h.param.result = 0;
    CIB_ManualRedeyeRemovalPos(h.get(), &level, nullptr, 1);
    EXPECT_EQ(h.param.result, 3);
    EXPECT_EQ(level, kUntouched);

    // A CIBParam made without the fixture has no engine behind it: counts answer 0 and set code 3,
    // so a caller must look at result to tell this from an empty list.
    CIBParam bare;
    EXPECT_EQ(CIB_ManualRedeyeRemovalPosNum(&bare), 0);
    EXPECT_EQ(bare.result, 3);
    bare.result = 0;
    CIB_ManualRedeyeRemovalPos(&bare, &level, &rect, 1);
    EXPECT_EQ(bare.result, 3);
    bare.result = 0;
    EXPECT_EQ(CIB_GetFacePosNum(&bare), 0);
    EXPECT_EQ(bare.result, 3);
}

TEST_F(PositionQueryTest, DustCircleComesBackAsCentreAndRadius) {
    CIBCircle dust{120, 80, 15};
    ASSERT_TRUE(CIB_CorrectionRemoveDustOn(h.get(), &dust));
    // The job is accepted but not yet committed, so it is not counted.
    EXPECT_EQ(CIB_CorrectionRemoveDustPosNum(h.get()), 0);
    h.Commit();
    EXPECT_EQ(CIB_CorrectionRemoveDustPosNum(h.get()), 1);
    CIBCircle out[2] = {{kUntouched, 0, 0}, {kUntouched, 0, 0}};
    CIB_CorrectionRemoveDustPos(h.get(), out, 2);
    EXPECT_EQ(out[0].x, 120);
    EXPECT_EQ(out[0].y, 80);
    EXPECT_EQ(out[0].r, 15);
    EXPECT_EQ(out[1].x, kUntouched);
}

// The three face jobs keep and answer the quadrangle of the face they were given.
struct QuadQuery {
    std::string name;
    // The job takes a whole face record, while the copy below hands back just the four corners and
    // the level.
    bool (*on)(CIBParam*, CIBFacePosition*, int);
    int (*count)(CIBParam*);
    void (*copy)(CIBParam*, int*, CIBQuadrangle*, int);
};

// A new handle is built for each parameter, so the jobs of one kind cannot appear in the lists of
// another.
class QuadQueryTest : public ::testing::TestWithParam<QuadQuery> {
protected:
    IBTestHandle h;
};

// Round k scales the corners by k and uses level k + 4. The second round is the newest, so index 0
// holds level 6 and, for example, topRight.y = 21 x 2 = 42, while index 1 holds level 5 and the
// unscaled corners.
TEST_P(QuadQueryTest, AnswersCornersAndLevelNewestFirst) {
    for (int k = 1; k <= 2; ++k) {
        CIBFacePosition face;
        face.topLeft = {10 * k, 11 * k};
        face.topRight = {20 * k, 21 * k};
        face.bottomLeft = {30 * k, 31 * k};
        face.bottomRight = {40 * k, 41 * k};
        ASSERT_TRUE(GetParam().on(h.get(), &face, k + 4));
        h.Commit();
    }
    // This must stop the test on a mismatch, because the checks below read both slots.
    ASSERT_EQ(GetParam().count(h.get()), 2);
    int levels[2] = {};
    CIBQuadrangle quads[2];
    GetParam().copy(h.get(), levels, quads, 2);
    EXPECT_EQ(levels[0], 6);
    EXPECT_EQ(levels[1], 5);
    EXPECT_EQ(quads[0].topLeft.x, 20);
    EXPECT_EQ(quads[0].topRight.y, 42);
    EXPECT_EQ(quads[0].bottomLeft.x, 60);
    EXPECT_EQ(quads[0].bottomRight.y, 82);
    EXPECT_EQ(quads[1].bottomRight.x, 40);
    EXPECT_EQ(h.param.result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FaceJobs, QuadQueryTest,
    ::testing::Values(QuadQuery{"ManualSmartSkin", CIB_ManualSmartSkinOn, CIB_ManualSmartSkinPosNum,
                                CIB_ManualSmartSkinPos},
                      QuadQuery{"ManualFaceSharpness", CIB_ManualFaceSharpnessOn,
                                CIB_ManualFaceSharpnessPosNum, CIB_ManualFaceSharpnessPos},
                      QuadQuery{"ManualBackLight", CIB_ManualBackLightOn, CIB_ManualBackLightPosNum,
                                CIB_ManualBackLightPos}),
    [](const auto& info) { return info.param.name; });

class FaceQueryTest : public ::testing::Test {
protected:
    // Faces are appended directly to the engine's list, so no detection has to run. Coordinates
    // follow from the score, which lets a copied face be traced to its source: score 80 has
    // mouth.y = 83.
    void SetUp() override {
        for (int score : {80, 45, 30, 20, 10}) {
            CIBFacePosition face;
            face.topLeft = {score, score + 1};
            face.mouth = {score + 2, score + 3};
            face.score = score;
            h.prv()->faces.InsertAt(h.prv()->faces.GetCount(), face);
        }
    }
    IBTestHandle h;
};

// The comparison includes the threshold itself: 30 counts 80, 45 and 30, while 31 drops the last
// of them.
TEST_F(FaceQueryTest, CountsFacesAtOrAboveTheThreshold) {
    ASSERT_EQ(FID_FaceDetectScoreTh, 30);
    const std::vector<std::pair<int, int>> cases = {{30, 3}, {31, 2}, {0, 5}, {10, 5}, {81, 0}};
    for (const auto& [threshold, count] : cases) {
        EXPECT_EQ(CIB_GetFacePosNum(h.get(), threshold), count) << threshold;
    }
    EXPECT_EQ(CIB_GetFacePosNum(h.get()), 3);

    // The default follows the global.
    FID_FaceDetectScoreTh = 45;
    EXPECT_EQ(CIB_GetFacePosNum(h.get()), 2);
    // The global outlives this test, and the assertion at the top needs 30 again if the test is
    // repeated in the same process. The check before it is an EXPECT, so this line is reached even
    // when that fails.
    FID_FaceDetectScoreTh = 30;
}

TEST_F(FaceQueryTest, CopiesQualifyingFacesInListOrderUpToCapacity) {
    CIBFacePosition out[3];
    // The face with score 30 qualifies as well, so only the capacity of 2 keeps this slot from
    // being written.
    out[2].score = kUntouched;
    CIB_GetFacePos(h.get(), out, 2);
    EXPECT_EQ(out[0].score, 80);
    EXPECT_EQ(out[0].topLeft.x, 80);
    EXPECT_EQ(out[0].mouth.y, 83);
    EXPECT_EQ(out[1].score, 45);
    EXPECT_EQ(out[2].score, kUntouched);

    CIBFacePosition low[5];
    // A threshold of 15 admits 80, 45, 30 and 20. The fifth slot keeps the score of a
    // default-constructed record.
    CIB_GetFacePos(h.get(), low, 5, 15);
    EXPECT_EQ(low[3].score, 20);
    EXPECT_EQ(low[4].score, 0);  // only four qualify
    EXPECT_EQ(h.param.result, 0);

    // Two faces would be copied here, so the null array is an error, unlike with an empty list.
    CIB_GetFacePos(h.get(), nullptr, 2);
    EXPECT_EQ(h.param.result, 3);
}

TEST(FaceQueryFreshTest, NoDetectionCountsNoFace) {
    IBTestHandle h;
    EXPECT_EQ(CIB_GetFacePosNum(h.get()), 0);
    EXPECT_EQ(CIB_GetFacePosNum(h.get(), 0), 0);
    EXPECT_EQ(h.param.result, 0);
}

}  // namespace

// Tests of CIBTransPosition: where the photo is cut out and how it is framed afterwards.
#include <gtest/gtest.h>

#include "CIBJobCalls.h"
#include "CIBParamPrv.h"
#include "CIBTransPosition.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

namespace {

// Builds parameters for a 1000 x 1000 photo. The mapping follows from the upper corners: topLeft
// becomes the origin, the direction to topRight becomes the new x axis, the new y axis is a
// quarter turn from it, and both distances are multiplied by `scale`.
CIBTransInfo Info(CIBPoint tl, CIBPoint tr, double scale, int outWidth, int outHeight) {
    CIBTransInfo info{1000, 1000, CIBQuadrangle(), scale, outWidth, outHeight};
    info.srcQuadrangle.topLeft = tl;
    // The offsets keep each lower corner apart from the upper corner it adjoins, because the check
    // refuses a quadrangle whose adjacent corners coincide.
    info.srcQuadrangle.topRight = tr;
    // The lower corners only take part in the check.
    info.srcQuadrangle.bottomLeft = {tl.x + 1, tl.y + 7};
    info.srcQuadrangle.bottomRight = {tr.x + 3, tr.y + 5};
    return info;
}

TEST(CIBTransPositionTest, MapsPointsIntoTheNewFrame) {
    struct Case {
        CIBPoint tl, tr;
        double scale;
        int outWidth, outHeight;
        CIBPoint in, out;
        bool inside;
    };
    // First case: (300, 150) lies (200, 100) from topLeft, and half of that is (100, 50). In the
    // second, x becomes 410 * 0.5 = 205, beyond the width of 200, so the answer is false although
    // the point is still rewritten. In the turned case the new x runs down the photo: (50, 300)
    // lies 200 below topLeft and 50 to its left, giving (200, 50).
    const Case cases[] = {
        {{100, 50}, {500, 50}, 0.5, 200, 150, {300, 150}, {100, 50}, true},
        {{100, 50}, {500, 50}, 0.5, 200, 150, {510, 50}, {205, 0}, false},
        // No lower bound: a point before the origin counts as inside.
        {{100, 50}, {500, 50}, 0.5, 200, 150, {20, 10}, {-40, -20}, true},
        // A turned quadrangle.
        {{100, 100}, {100, 500}, 1.0, 400, 400, {50, 300}, {200, 50}, true},
        // An unset point stays unset.
        {{100, 50}, {500, 50}, 0.5, 200, 150, {-1, -1}, {-1, -1}, true},
    };
    for (const Case& c : cases) {
        CIBTransInfo info = Info(c.tl, c.tr, c.scale, c.outWidth, c.outHeight);
        CIBTransPosition trans(info);
        CIBPoint p = c.in;
        // The call rewrites `p` in place, so the message prints the input from the case instead.
        EXPECT_EQ(trans.transPosition(p), c.inside) << c.in.x << "," << c.in.y;
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

TEST(CIBTransPositionTest, ScalesCircleRadiusAndKeepsRectangleSlotsAfterATurn) {
    CIBTransInfo info = Info({100, 50}, {500, 50}, 0.5, 200, 150);
    CIBTransPosition trans(info);
    CIBCircle small{300, 150, 3};
    CIBCircle large{300, 150, 10};
    trans.transPosition(small);
    trans.transPosition(large);
    // 3 * 0.5 = 1.5 is cut to 1, not rounded up to 2.
    EXPECT_EQ(small.r, 1);
    EXPECT_EQ(large.r, 5);
    EXPECT_EQ(small.x, 100);
    EXPECT_EQ(small.y, 50);

    CIBTransInfo turned = Info({200, 0}, {200, 200}, 1.0, 200, 200);
    CIBTransPosition turn(turned);
    CIBRect r{10, 20, 110, 70};
    turn.transPosition(r);
    EXPECT_EQ(r.x1, 20);
    // Each corner is mapped by itself and stays in its slot: (10, 20) becomes (20, 190) and (110,
    // 70) becomes (70, 90). The corners are not sorted again, so after this turn y1 is greater
    // than y2, and code that reads the rectangle must not assume otherwise.
    EXPECT_EQ(r.y1, 190);
    EXPECT_EQ(r.x2, 70);
    EXPECT_EQ(r.y2, 90);
}

TEST(CIBTransPositionTest, CheckRefusesUnusableParametersWith8) {
    const CIBTransInfo good = Info({100, 50}, {500, 50}, 0.5, 200, 150);
    // `change` is a plain function pointer, so the lambdas in the table cannot capture anything.
    // Each one spoils a single field of a fresh copy of `good`, which ties a refusal to that
    // field.
    struct Case {
        const char* name;
        void (*change)(CIBTransInfo&);
        bool valid;
    };
    const Case cases[] = {
        {"good", [](CIBTransInfo&) {}, true},
        {"TL equals TR",
         [](CIBTransInfo& i) { i.srcQuadrangle.topRight = i.srcQuadrangle.topLeft; }, false},
        {"TL equals BL",
         [](CIBTransInfo& i) { i.srcQuadrangle.bottomLeft = i.srcQuadrangle.topLeft; }, false},
        {"TL equals BR (not adjacent)",
         [](CIBTransInfo& i) { i.srcQuadrangle.bottomRight = i.srcQuadrangle.topLeft; }, true},
        {"scale 0", [](CIBTransInfo& i) { i.scale = 0; }, false},
        {"outWidth 0", [](CIBTransInfo& i) { i.outWidth = 0; }, false},
        {"imageHeight 0", [](CIBTransInfo& i) { i.imageHeight = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIBTransInfo info = good;
        c.change(info);
        // Constructed outside the expected throw: building the object from unusable values must
        // succeed, and only checkTransParam may refuse them.
        CIBTransPosition trans(info);
        if (c.valid) {
            EXPECT_NO_THROW(trans.checkTransParam());
        } else {
            ExpectIBThrow([&] { trans.checkTransParam(); }, 8);
        }
    }
    // A default-constructed object holds no usable parameters and is refused with the same code.
    ExpectIBThrow([] { CIBTransPosition().checkTransParam(); }, 8);
}

// A block with a face, a red-eye of the automatic removal and committed and pending manual
// entries, transformed by a quarter turn about (200, 0) into a 200 x 200 frame.
class TransPositionCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        CIBFacePosition face;
        face.topLeft = {10, 20};
        face.topRight = {60, 20};
        face.bottomLeft = {10, 70};
        face.bottomRight = {60, 70};
        face.firstEye = {20, 40};
        h.prv()->faces.InsertAt(0, face);
        h.prv()->faceKinds.Add(1);
        h.prv()->redEyeRects.InsertAt(0, CIBRect{10, 20, 110, 70});
        h.prv()->redEyeCount = 1;
        CIBRect rect{10, 20, 110, 70};
        EXPECT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &rect, 2));
        // Commits the entry of level 2 before the next one is queued, so the tests start with one
        // entry in the history and one still pending.
        h.Commit();
        CIBRect pending{30, 40, 50, 60};
        EXPECT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &pending, 3));
    }

    // With these corners a point (x, y) becomes (y, 200 - x), which gives the expected values
    // below: (10, 20) becomes (20, 190), for example.
    CIBTransInfo turn = Info({200, 0}, {200, 200}, 1.0, 200, 200);
    IBTestHandle h;
};

TEST_F(TransPositionCallTest, MapsFacesRedEyesAndCommittedAndPendingEntries) {
    ASSERT_TRUE(CIB_TransPosition(h.get(), turn));
    EXPECT_EQ(h.param.result, 0);

    const CIBFacePosition& face = h.prv()->faces.ElementAt(0);
    EXPECT_EQ(face.topLeft.x, 20);
    EXPECT_EQ(face.topLeft.y, 190);
    EXPECT_EQ(face.firstEye.x, 40);
    EXPECT_EQ(face.firstEye.y, 180);
    // The unset mouth stays unset.
    EXPECT_EQ(face.mouth.x, -1);
    EXPECT_EQ(face.mouth.y, -1);
    const CIBRect& r = h.prv()->redEyeRects.ElementAt(0);
    EXPECT_EQ(r.x1, 20);
    EXPECT_EQ(r.y1, 190);
    EXPECT_EQ(r.x2, 70);
    EXPECT_EQ(r.y2, 90);

    // The argument 3 selects the manual red-eye entries and is not a level; that the pending entry
    // also has level 3 is a coincidence. getJobStatus answers the committed entry here.
    const CIBParamJobInfo* committed = h.jobs().getJobStatus(3);
    ASSERT_NE(committed, nullptr);
    EXPECT_EQ(committed->position.topLeft.x, 20);
    EXPECT_EQ(committed->position.topLeft.y, 190);
    EXPECT_EQ(committed->position.bottomRight.x, 70);
    EXPECT_EQ(committed->position.bottomRight.y, 90);
    const CIBParamJobInfo* pending = h.jobs().getJobList(3);  // the pending entry in effect
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->level, 3);
    EXPECT_EQ(pending->position.topLeft.x, 40);
    EXPECT_EQ(pending->position.topLeft.y, 170);
}

TEST_F(TransPositionCallTest, ClipsIntoTheFrameAndDropsWhatFallsOutside) {
    // A second face and red-eye wholly outside the new frame, and a dust circle near its edge.
    CIBFacePosition outside;
    outside.topLeft = {300, 20};
    outside.topRight = {350, 20};
    outside.bottomLeft = {300, 70};
    outside.bottomRight = {350, 70};
    // Inserting at 0 moves the fixture's face to index 1, so the test also shows that the survivor
    // moves up and keeps its own kind. The outside face maps to y from -100 to -150, above the
    // frame.
    h.prv()->faces.InsertAt(0, outside);
    h.prv()->faceKinds.RemoveAll();  // parallel to the faces: outside, inside
    h.prv()->faceKinds.Add(2);
    h.prv()->faceKinds.Add(1);
    h.prv()->redEyeRects.InsertAt(0, CIBRect{300, 20, 350, 70});
    h.prv()->redEyeCount = 2;
    CIBRect straddling{-50, 20, 110, 70};  // becomes (20, 250) - (70, 90): clipped to y 199
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &straddling, 4));
    CIBCircle dust{190, 100, 40};  // centre (100, 10): the radius shrinks to 10
    ASSERT_TRUE(CIB_CorrectionRemoveDustOn(h.get(), &dust));
    // Commits the fixture's pending entry of level 3 as well. The straddling one was queued last,
    // so it becomes the current one.
    h.Commit();

    ASSERT_TRUE(CIB_TransPosition(h.get(), turn));

    ASSERT_EQ(h.prv()->faces.GetCount(), 1);
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.y, 190);
    ASSERT_EQ(h.prv()->faceKinds.GetCount(), 1);
    EXPECT_EQ(h.prv()->faceKinds[0], 1);
    EXPECT_EQ(h.prv()->redEyeCount, 1);
    ASSERT_EQ(h.prv()->redEyeRects.GetCount(), 1);
    EXPECT_EQ(h.prv()->redEyeRects.ElementAt(0).y1, 190);

    const CIBParamJobInfo* clipped = h.jobs().getJobStatus(3);
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->level, 4);
    // The last row of a frame 200 high is 199. Only the corner outside is moved; the other keeps
    // its mapped place.
    EXPECT_EQ(clipped->position.topLeft.y, 199);
    EXPECT_EQ(clipped->position.bottomRight.y, 90);
    const CIBParamJobInfo* circle = h.jobs().getJobStatus(11);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->position.topLeft.x, 100);
    EXPECT_EQ(circle->position.topLeft.y, 10);
    // The entry of a dust circle keeps its radius in `level`. The mapped centre is 10 below the
    // upper edge, so 40 is cut to 10.
    EXPECT_EQ(circle->level, 10);
}

TEST_F(TransPositionCallTest, DroppedCurrentEntryLeavesTheOlderOneInEffect) {
    CIBRect outside{300, 20, 350, 70};
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &outside, 5));
    h.Commit();  // history: outside (current), pending (3), first (2)
    ASSERT_TRUE(CIB_ManualRedeyeRemovalOn(h.get(), &outside, 6));  // pending, outside too

    ASSERT_TRUE(CIB_TransPosition(h.get(), turn));
    // The rectangle maps above the frame, so the pending entry of level 6 is dropped, and the
    // committed one of level 5 goes from the history too, which shrinks from three to two. The
    // current entry is then the next older one, level 3.
    EXPECT_EQ(h.jobs().getNewJobCount(), 0);
    EXPECT_EQ(h.jobs().getHistory(3).count(), 2);
    ASSERT_NE(h.jobs().getJobStatus(3), nullptr);
    EXPECT_EQ(h.jobs().getJobStatus(3)->level, 3);
}

TEST_F(TransPositionCallTest, StoredFailureBlocksUnlessItIsARefusedTransformation) {
    // Any stored result other than the transformation's own refusal must survive the call, with
    // nothing mapped.
    h.param.result = 3;
    EXPECT_FALSE(CIB_TransPosition(h.get(), turn));
    EXPECT_EQ(h.param.result, 3);
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.x, 10);

    h.param.result = 0;
    CIBTransInfo bad = turn;
    bad.scale = 0;
    EXPECT_FALSE(CIB_TransPosition(h.get(), bad));
    EXPECT_EQ(h.param.result, 8);
    // The parameters are checked before anything is mapped, so a refusal leaves the face where it
    // was.
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.x, 10);
    // The stored 8 does not block the next attempt, and its success resets the result to 0.
    EXPECT_TRUE(CIB_TransPosition(h.get(), turn));
    EXPECT_EQ(h.param.result, 0);
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.x, 20);
}

TEST(ResizeSrcImageSizeTest, RescalesFacesRedEyesAndEveryEntryThenStoresTheSize) {
    IBTestHandle h;
    CIBPositionTransducer& t = h.prv()->positionTransducer;
    // The factors come from this stored size and the new one, so it has to be set before the
    // resize.
    t.setSrcImageSize(4000, 3000);
    CIBFacePosition face;
    face.topLeft = {1000, 600};
    h.prv()->faces.InsertAt(0, face);
    h.prv()->redEyeRects.InsertAt(0, CIBRect{400, 300, 801, 601});
    CIBCircle dust{1001, 751, 41};
    ASSERT_TRUE(CIB_CorrectionRemoveDustOn(h.get(), &dust));
    h.Commit();
    ASSERT_TRUE(CIB_CorrectionRemoveDustOn(h.get(), &dust));  // stays pending

    // A zero height is refused before anything changes: the face, the committed entry and the
    // stored size all keep their old values.
    ExpectIBThrow([&] { t.resizeSrcImageSize(h.prv(), 2000, 0); }, 3);
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.x, 1000);
    EXPECT_EQ(h.jobs().getJobStatus(11)->level, 41);
    EXPECT_EQ(t.srcWidth, 4000);

    t.resizeSrcImageSize(h.prv(), 2000, 1500);
    EXPECT_EQ(t.srcWidth, 2000);
    EXPECT_EQ(t.srcHeight, 1500);
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.x, 500);
    EXPECT_EQ(h.prv()->faces.ElementAt(0).topLeft.y, 300);
    // Halves are cut off: 801 / 2 gives 400, and for the dust circle 1001, 751 and 41 give 500,
    // 375 and 20.
    EXPECT_EQ(h.prv()->redEyeRects.ElementAt(0).x2, 400);
    for (const CIBParamJobInfo* e : {h.jobs().getJobStatus(11), h.jobs().getJobList(11)}) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->position.topLeft.x, 500);
        EXPECT_EQ(e->position.topLeft.y, 375);
        EXPECT_EQ(e->level, 20);
    }
    // Shows that the loop above looked at two separate entries, the committed and the pending one,
    // and not at the same entry twice.
    EXPECT_NE(h.jobs().getJobStatus(11), h.jobs().getJobList(11));
}

}  // namespace

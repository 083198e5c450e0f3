// Tests of CIBClassArray: an array of owned copies of small records.
#include <gtest/gtest.h>

#include "IBTestUtil.h"
#include "Image/CIBClassArray.h"
#include "Image/CIBFaceArray.h"
#include "Image/CIBParamJobInfo.h"

namespace {

// Sees the slots themselves, to check that the array keeps unused slots null.
template <typename T>
class Probe : public CIBClassArray<T, 256> {
public:
    // Reads the slot directly, because ElementAt would fill an empty slot and so change the very
    // state under test.
    bool SlotIsNull(int i) const { return this->m_pData[i] == nullptr; }
    bool HasSlots() const { return this->m_pData != nullptr; }
    // Walks from the count up to the capacity. When the two are equal there is nothing to look at
    // and the result is true.
    bool SlotsAboveCountAreNull() const {
        for (int i = this->m_nCount; i < this->m_nCapacity; ++i) {
            if (!SlotIsNull(i)) {
                return false;
            }
        }
        return true;
    }
};

CIBPoint Pt(int v) {
    // The second coordinate is the negated first, so Pt(5) is {5, -5} and a test can tell that
    // both fields came through.
    return {v, -v};
}

TEST(CIBClassArray, CreateMakesEmptySlotsOrNothing) {
    Probe<CIBPoint> a;
    for (int n : {0, -4}) {
        // Gives the array slots first, so that the zero or negative Create has something to drop.
        a.Create(3);
        a.Create(n);
        EXPECT_EQ(a.GetCount(), 0);
        EXPECT_EQ(a.GetCapacity(), 0);
        EXPECT_FALSE(a.HasSlots());
    }
    a.Create(3);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetCapacity(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(a.SlotIsNull(i));
    }
    // An empty slot reads as a default element, which then stays in the slot.
    const CIBPoint& p = a.ElementAt(1);
    EXPECT_EQ(p.x, 0);
    EXPECT_FALSE(a.SlotIsNull(1));
    EXPECT_EQ(&a.ElementAt(1), &p);
    // Reading slot 1 fills that slot alone; its neighbour stays empty.
    EXPECT_TRUE(a.SlotIsNull(0));
}

TEST(CIBClassArray, AppendingGrowsBy256AndKeepsAddresses) {
    Probe<CIBPoint> a;
    a.InsertAt(0, Pt(0));
    EXPECT_EQ(a.GetCapacity(), 256);
    EXPECT_TRUE(a.SlotsAboveCountAreNull());
    const CIBPoint* first = &a.ElementAt(0);
    for (int i = 1; i < 257; ++i) {
        a.InsertAt(a.GetCount(), Pt(i));
        // With i = 255 the array holds 256 elements and still fits; i = 256 adds the 257th and
        // forces the step to 512.
        EXPECT_EQ(a.GetCapacity(), i < 256 ? 256 : 512);
    }
    EXPECT_EQ(a.GetCount(), 257);
    EXPECT_TRUE(a.SlotsAboveCountAreNull());
    // The slots hold pointers, so growing replaces the slot array while the elements stay where
    // they are. References taken before an append therefore remain valid.
    EXPECT_EQ(&a.ElementAt(0), first);
    for (int i = 0; i < 257; ++i) {
        EXPECT_EQ(a.ElementAt(i).x, i);
    }
}

TEST(CIBClassArray, InsertPastTheEndLeavesEmptySlotsBetween) {
    Probe<CIBPoint> a;
    a.InsertAt(5, Pt(5));
    EXPECT_EQ(a.GetCount(), 6);
    // New capacity is the insertion index plus the growth step, 5 + 256 = 261, and not a multiple
    // of 256.
    EXPECT_EQ(a.GetCapacity(), 261);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(a.SlotIsNull(i));
    }
    EXPECT_EQ(a.GetAt(5)->y, -5);
    EXPECT_TRUE(a.SlotsAboveCountAreNull());
}

TEST(CIBClassArray, InsertAtFrontOfAFullArrayShiftsInOrder) {
    Probe<CIBPoint> a;
    for (int i = 0; i < 256; ++i) {
        a.InsertAt(i, Pt(i));
    }
    // The next insert must both grow and shift. If the array were not exactly full here, the
    // checks after it would not exercise that combination, so the test stops.
    ASSERT_EQ(a.GetCapacity(), 256);
    a.InsertAt(0, Pt(1000));
    EXPECT_EQ(a.GetCount(), 257);
    EXPECT_EQ(a.GetCapacity(), 512);
    EXPECT_EQ(a.ElementAt(0).x, 1000);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(a.ElementAt(i + 1).x, i);
    }
    EXPECT_TRUE(a.SlotsAboveCountAreNull());
    // Inside the used range with room to spare.
    a.InsertAt(2, Pt(2000));
    EXPECT_EQ(a.ElementAt(2).x, 2000);
    // Before this insert the array began 1000, 0, 1, 2. Putting 2000 at index 2 moves the 1 to
    // index 3, and the last value, 255, from index 256 to 257.
    EXPECT_EQ(a.ElementAt(3).x, 1);
    EXPECT_EQ(a.ElementAt(257).x, 255);
}

TEST(CIBClassArray, BadIndicesAreRefused) {
    CIBClassArray<CIBRect, 256> a;
    ExpectIBThrow([&] { a.InsertAt(-1, CIBRect{}); }, 3);
    EXPECT_EQ(a.GetCount(), 0);
    a.Create(2);
    // With a count of 2 these are one below the range, the first index past it, and one far
    // beyond. InsertAt may extend the array, but reading may not.
    for (int i : {-1, 2, 100}) {
        ExpectIBThrow([&] { a.ElementAt(i); }, 3);
        ExpectIBThrow([&] { a.GetAt(i); }, 3);
    }
    // A count of 3 exceeds both the count and the capacity left by Create(2), and SetCount does
    // not allocate to make room.
    ExpectIBThrow([&] { a.SetCount(3); }, 3);
    ExpectIBThrow([&] { a.SetCount(-1); }, 3);
}

TEST(CIBClassArray, LoweringTheCountReleasesTheDroppedElements) {
    Probe<CIBPoint> a;
    for (int i = 0; i < 4; ++i) {
        a.InsertAt(i, Pt(i));
    }
    a.SetCount(1);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_TRUE(a.SlotsAboveCountAreNull());  // (the sanitizer build would also see a leak)
    a.InsertAt(1, Pt(7));                     // into a slot that was given up
    EXPECT_EQ(a.ElementAt(1).x, 7);
    // The count is 2 after the insert. Index 2 still lies within the capacity, but the limit for
    // access is the count.
    ExpectIBThrow([&] { a.ElementAt(2); }, 3);
}

TEST(CIBClassArray, FailedInsertLeavesTheArrayUnchanged) {
    IBAllocHookGuard guard;
    Probe<CIBPoint> a;
    // Fill the array to its capacity, so that the next insert needs two allocations: the element's
    // copy, then a larger slot array. Each of them is made to fail in turn below.
    for (int i = 0; i < 256; ++i) {
        a.InsertAt(i, Pt(i));
    }
    // The copy succeeds, the larger slot array does not.
    IBAllocTestHook::FailAfter(1);
    ExpectIBThrow([&] { a.InsertAt(0, Pt(-1)); }, 2);
    IBAllocTestHook::Reset();
    // Both allocations come before any change to the array. If elements were shifted first, a
    // failure would leave a gap or a duplicated pointer behind.
    EXPECT_EQ(a.GetCount(), 256);
    EXPECT_EQ(a.GetCapacity(), 256);
    EXPECT_EQ(a.ElementAt(0).x, 0);
    EXPECT_EQ(a.ElementAt(255).x, 255);
    // The copy itself fails.
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { a.InsertAt(3, Pt(-1)); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_EQ(a.ElementAt(3).x, 3);
}

TEST(CIBClassArray, FailedCreateAndCopyLeaveAConsistentArray) {
    IBAllocHookGuard guard;
    Probe<CIBPoint> src;
    for (int i = 0; i < 5; ++i) {
        src.InsertAt(i, Pt(i));
    }
    Probe<CIBPoint> a;
    a.Create(2);
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { a.Create(4); }, 2);
    // Create gives up the old contents before it allocates, so a failure leaves an empty array and
    // not the two former slots.
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_FALSE(a.HasSlots());
    // Slot array and two elements, then out of memory.
    IBAllocTestHook::FailAfter(3);
    ExpectIBThrow([&] { a.CopyFrom(src); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.GetAt(1)->x, 1);
    // CopyFrom does not roll back: the count is already 5, elements 0 and 1 are copied, and the
    // slots from 2 on are empty. GetAt shows this as null, where ElementAt would have put a
    // default element there.
    EXPECT_EQ(a.GetAt(2), nullptr);
}

TEST(CIBClassArray, CopyIsDeepFillsEmptySlotsAndNeverChangesTheSource) {
    Probe<CIBQuadrangle> src;
    CIBQuadrangle q;
    q.topLeft = {1, 2};
    src.InsertAt(2, q);  // slots 0 and 1 empty
    Probe<CIBQuadrangle> dst;
    // Four elements against the source's three, so the copy has to shrink the destination as well
    // as overwrite it.
    dst.InsertAt(0, CIBQuadrangle());
    dst.InsertAt(1, CIBQuadrangle());
    dst.InsertAt(2, CIBQuadrangle());
    dst.InsertAt(3, CIBQuadrangle());
    EXPECT_TRUE(dst.CopyFrom(src));
    EXPECT_EQ(dst.GetCount(), 3);
    // The capacity is cut to the source's count, even though inserting had given the destination
    // 256 slots.
    EXPECT_EQ(dst.GetCapacity(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(dst.SlotIsNull(i));
    }
    EXPECT_EQ(dst.GetAt(0)->bottomRight.x, -1);  // a default quadrangle
    EXPECT_EQ(dst.GetAt(2)->topLeft.y, 2);
    EXPECT_NE(dst.GetAt(2), src.GetAt(2));
    EXPECT_TRUE(src.SlotIsNull(0));
    EXPECT_TRUE(src.SlotIsNull(1));
    // Writing through the copy must not reach the source, which still reads 1 below.
    dst.ElementAt(2).topLeft.x = 99;
    EXPECT_EQ(src.GetAt(2)->topLeft.x, 1);

    // Onto itself: nothing changes.
    EXPECT_TRUE(dst.CopyFrom(dst));
    EXPECT_EQ(dst.GetCount(), 3);
    // A copy that emptied its target first would have destroyed its own source here. The 99
    // written above shows the elements survived.
    EXPECT_EQ(dst.GetAt(2)->topLeft.x, 99);

    // From an array without slots: empty.
    Probe<CIBQuadrangle> none;
    EXPECT_TRUE(dst.CopyFrom(none));
    EXPECT_EQ(dst.GetCount(), 0);
    EXPECT_EQ(dst.GetCapacity(), 0);
    EXPECT_FALSE(dst.HasSlots());
}

TEST(CIBParamJobInfo, BlankEntryAndWholeCopyThroughTheArray) {
    CIBClassArray<CIBParamJobInfo, 256> jobs;
    jobs.Create(1);
    const CIBParamJobInfo& blank = jobs.ElementAt(0);
    EXPECT_EQ(blank.jobId, 0);
    EXPECT_EQ(blank.level, 0);
    // Corners of a default position start at -1, while the other fields of a blank job start at 0.
    EXPECT_EQ(blank.position.bottomRight.y, -1);
    EXPECT_EQ(blank.data[22], 0);
    EXPECT_EQ(blank.stateFlag, 0);

    CIBParamJobInfo e;
    e.jobId = 3;
    e.level = -7;
    e.position.topLeft = {1, 2};
    e.position.topRight = {3, 4};
    e.position.bottomLeft = {5, 6};
    e.position.bottomRight = {7, 8};
    // A different value in each word makes a shortened or shifted copy visible.
    for (int i = 0; i < CIBParamJobInfo::kDataWords; ++i) {
        e.data[i] = 100 + i;
    }
    e.stateFlag = 1;
    // Appended behind the blank job, so this entry is at index 1 in the copy too.
    jobs.InsertAt(jobs.GetCount(), e);
    CIBClassArray<CIBParamJobInfo, 256> copy;
    copy.CopyFrom(jobs);
    const CIBParamJobInfo& c = copy.ElementAt(1);
    EXPECT_EQ(c.jobId, 3);
    EXPECT_EQ(c.level, -7);
    EXPECT_EQ(c.position.topRight.y, 4);
    EXPECT_EQ(c.position.bottomLeft.x, 5);
    EXPECT_EQ(c.position.bottomRight.y, 8);
    for (int i = 0; i < CIBParamJobInfo::kDataWords; ++i) {
        EXPECT_EQ(c.data[i], 100 + i);
    }
    EXPECT_EQ(c.stateFlag, 1);
}

TEST(CIBFaceArray, ValidFacePositions) {
    CIBFacePosition inside;
    inside.topLeft = {10, 10};
    inside.topRight = {50, 10};
    inside.bottomLeft = {10, 50};
    inside.bottomRight = {50, 50};
    CIBFacePosition partlyOutside = inside;
    // Only this corner leaves the 100 x 100 image, by its x of 120; the other three stay inside.
    partlyOutside.bottomRight = {120, 50};

    CIBFaceArray faces;
    // An array without faces counts as not valid, so a true result also means there is at least
    // one face.
    EXPECT_FALSE(IBFaceArray_IsValidFacePositions(&faces, 100, 100));
    faces.InsertAt(0, inside);
    EXPECT_TRUE(IBFaceArray_IsValidFacePositions(&faces, 100, 100));
    faces.InsertAt(1, partlyOutside);
    // One bad face fails the whole array, although the first is still inside.
    EXPECT_FALSE(IBFaceArray_IsValidFacePositions(&faces, 100, 100));

    CIBFaceArray unfilled;
    // Creates a slot but never stores a position in it, which must not pass as a valid face.
    unfilled.Create(1);
    EXPECT_FALSE(IBFaceArray_IsValidFacePositions(&unfilled, 100, 100));

    CIBFaceAttributeArray detected;
    CIBFaceAttribute f;
    f.kind = 16;
    detected.InsertAt(0, f);
    EXPECT_EQ(detected.ElementAt(0).kind, 16);
}

}  // namespace

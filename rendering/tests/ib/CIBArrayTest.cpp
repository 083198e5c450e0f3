// Tests of CIBArray: a growable array of plain values in engine allocator memory.
#include <gtest/gtest.h>

#include "IBTestUtil.h"
#include "Image/CIBArray.h"

namespace {

TEST(CIBArray, GrowsInStepsAndEmpties) {
    CIBArray<int, 256> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    // Capacity is checked after each Add: the 256th value still fits the first step, and the 257th
    // brings the second.
    for (int i = 0; i < 257; ++i) {
        a.Add(i * 3);
        EXPECT_EQ(a.GetCapacity(), i < 256 ? 256 : 512) << i;
    }
    EXPECT_EQ(a.GetCount(), 257);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[256], 768);
    // RemoveAll gives the memory back as well as the values, and the array can be filled again
    // afterwards.
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.Add(5);
    EXPECT_EQ(a[0], 5);
}

TEST(CIBArray, OutOfMemoryKeepsTheValues) {
    IBAllocHookGuard guard;
    CIBArray<unsigned short, 256> a;
    for (int i = 0; i < 256; ++i) a.Add(static_cast<unsigned short>(i));
    // The array is exactly full, so the next Add has to allocate. The old block must outlive the
    // refused request.
    IBAllocTestHook::FailAfter(0);
    ExpectIBThrow([&] { a.Add(1); }, 2);
    IBAllocTestHook::Reset();
    EXPECT_EQ(a.GetCount(), 256);
    EXPECT_EQ(a.GetCapacity(), 256);
    EXPECT_EQ(a[255], 255);
}

}  // namespace

// Tests of CIBEffectCalls: the effect calls beside the effect jobs' own calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CIBEffectCalls.h"
#include "IBHandleFixture.h"

namespace {

// Drives the effect calls through an engine handle and checks both what they return or store and
// the result code left in the param. Each test builds its own handle, while the mask tests make
// several calls on one handle, so the order of calls matters there. A plain CIBParam that did not
// come from the fixture must give code 3.
TEST(EffectCallsTest, MiniatureWidthPerLevel) {
    IBTestHandle h;
    const std::vector<std::pair<int, int>> cases = {{1, 44}, {2, 29}, {3, 14},
                                                    {0, 0},  {4, 0},  {-1, 0}};
    for (const auto& [level, width] : cases) {
        EXPECT_EQ(CIB_EffectMiniatureGetCorrectWidht(h.get(), level), width) << level;
    }
    // Levels outside 1 to 3 give width 0 without counting as an error.
    EXPECT_EQ(h.param.result, 0);

    CIBParam bare;
    EXPECT_EQ(CIB_EffectMiniatureGetCorrectWidht(&bare, 1), 0);
    EXPECT_EQ(bare.result, 3);
}

TEST(EffectCallsTest, ObjectMaskIsCopiedAndDeletedByEmptyInput) {
    IBTestHandle h;
    // A reference, so the checks below see the handle's current mask after each call.
    const CIBImageY8& mask = h.prv()->objectMask;
    std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6};
    CIB_SetObjectMask(h.get(), pixels.data(), 3, 2);
    pixels[0] = 99;  // the engine holds its own copy
    ASSERT_EQ(mask.GetWidth(), 3);
    ASSERT_EQ(mask.GetHeight(), 2);
    const auto* held = static_cast<const unsigned char*>(mask.GetImagePtr());
    // Comparing six bytes in one run relies on the 3-pixel rows lying back to back without
    // padding.
    EXPECT_EQ(std::memcmp(held, "\x01\x02\x03\x04\x05\x06", 6), 0);

    // A new mask of another size replaces it.
    std::vector<unsigned char> wide(40, 7);
    CIB_SetObjectMask(h.get(), wide.data(), 10, 4);
    EXPECT_EQ(mask.GetWidth(), 10);
    EXPECT_EQ(static_cast<const unsigned char*>(mask.GetImagePtr())[39], 7);

    struct Empty {
        unsigned char* pixels;
        int width, height;
    };
    for (const Empty& e :
         {Empty{nullptr, 10, 10}, Empty{pixels.data(), 0, 2}, Empty{pixels.data(), 3, -1}}) {
        // Sets a mask again first, so each empty input has something to delete.
        CIB_SetObjectMask(h.get(), pixels.data(), 3, 2);
        CIB_SetObjectMask(h.get(), e.pixels, e.width, e.height);
        EXPECT_EQ(mask.GetWidth(), 0);
        EXPECT_EQ(mask.GetImagePtr(), nullptr);
    }
    EXPECT_EQ(h.param.result, 0);
}

TEST(EffectCallsTest, TooLargeMaskIsRefusedAndThePreviousStays) {
    IBTestHandle h;
    unsigned char pixels[4] = {1, 2, 3, 4};
    CIB_SetObjectMask(h.get(), pixels, 2, 2);
    // 65536 x 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic; the array holds just 4
    // bytes.
    CIB_SetObjectMask(h.get(), pixels, 65536, 65536);  // 4 GiB: refused before any byte is read
    EXPECT_EQ(h.param.result, 9);
    EXPECT_EQ(h.prv()->objectMask.GetWidth(), 2);

    CIBParam bare;
    CIB_SetObjectMask(&bare, pixels, 2, 2);
    EXPECT_EQ(bare.result, 3);
}

}  // namespace

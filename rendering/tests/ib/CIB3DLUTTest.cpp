// Tests of CIB3DLUT, a 3D lookup table.
#include <gtest/gtest.h>

#include <vector>

#include "IBTestUtil.h"
#include "Image/CIB3DLUT.h"
#include "Image/CIBImageClasses.h"

namespace {

// The seven offsets lead from a cell's first node to its other corners, counted in table elements.
// A node takes 3 elements and the grid has 17 nodes a side, so the strides are 3, 51 and 867 and
// the far corner lies at 867 + 51 + 3 = 921. The extended form has 33 nodes a side, hence 99 and
// 3267.
TEST(CIB3DLUT, OffsetsAndCellTablesOfBothForms) {
    const CIB3DRGB rgb;
    EXPECT_EQ(std::vector<int>(rgb.GetOffsets(), rgb.GetOffsets() + 7),
              (std::vector<int>{3, 870, 867, 54, 51, 918, 921}));
    const CIB3DexsRGB exs;
    EXPECT_EQ(std::vector<int>(exs.GetOffsets(), exs.GetOffsets() + 7),
              (std::vector<int>{3, 3270, 3267, 102, 99, 3366, 3369}));
    EXPECT_EQ(CIB3DRGB::kPositions, 65281);
    EXPECT_EQ(CIB3DexsRGB::kPositions, 511 * 64 + 1);

    // A full cell spans 4096 positions and the weight is the distance into it divided by 4, so
    // 4095 gives 1023. The last cell ends at 65280 and spans only 3840, so its distance is
    // stretched: 62000 is 560 in, and 560 x 1024 / 3840 = 149. The top position stays in cell 15
    // with the full weight 1024, as no cell starts at node 16. Extended cells span 1024, the last
    // one 960.
    const struct {
        int k, index, weight;
    } rgbCells[] = {{0, 0, 0},        {3, 0, 0},         {4, 0, 1},        {4095, 0, 1023},
                    {4096, 1, 0},     {61439, 14, 1023}, {61440, 15, 0},   {63360, 15, 512},
                    {62000, 15, 149}, {65279, 15, 1023}, {65280, 15, 1024}},
      exsCells[] = {{0, 0, 0},      {1023, 0, 1023},  {1024, 1, 0},
                    {31744, 31, 0}, {32224, 31, 512}, {32704, 31, 1024}};
    for (const auto& c : rgbCells) {
        EXPECT_EQ(rgb.GetIndexTable()[c.k], c.index) << c.k;
        EXPECT_EQ(rgb.GetWeightTable()[c.k], c.weight) << c.k;
    }
    for (const auto& c : exsCells) {
        EXPECT_EQ(exs.GetIndexTable()[c.k], c.index) << c.k;
        EXPECT_EQ(exs.GetWeightTable()[c.k], c.weight) << c.k;
    }
}

TEST(CIB3DLUT, FlagsThroughTheLifecycle) {
    CIB3DRGB t;
    EXPECT_TRUE(t.IsAllocated());
    EXPECT_FALSE(t.IsFilled());
    EXPECT_EQ(t.GetColorSpace(), 2);
    EXPECT_EQ(t.GetScale(), 256.0);
    EXPECT_EQ(CIB3DexsRGB().GetScale(), 64.0);
    t.SetStraightTable();
    EXPECT_TRUE(t.IsFilled());
    // Re-setting the tables leaves the nodes undefined: the table must not count as filled.
    t.Delete();
    EXPECT_FALSE(t.IsAllocated());
    EXPECT_FALSE(t.IsFilled());
    EXPECT_EQ(t.GetTable(), nullptr);
    EXPECT_EQ(t.GetIndexTable(), nullptr);
    t.SetUpLUT();
    EXPECT_TRUE(t.IsAllocated());
    EXPECT_FALSE(t.IsFilled());
    t.SetStraightTable();
    t.SetUpLUT();  // over tables already there
    EXPECT_FALSE(t.IsFilled());
    t.Delete();
    // With its memory gone the table cannot be filled, so the call is refused with code 3 until
    // SetUpLUT has run again.
    ExpectIBThrow([&] { t.SetStraightTable(); }, 3);
}

TEST(CIB3DLUT, FailedSetUpKeepsNothing) {
    IBAllocHookGuard guard;
    // n allocations succeed before one is refused, so set-up fails at its first, second and third
    // request in turn.
    for (long n : {0L, 1L, 2L}) {
        IBAllocTestHook::FailAfter(n);
        ExpectIBThrow([] { CIB3DRGB t; }, 2);
        // A constructor that throws leaves no object to look at, so the deferred form is made
        // first and then checked to hold no pointer once SetUpLUT has failed.
        CIB3DRGB t(CIB3DRGB::DeferSetUp{});
        ExpectIBThrow([&] { t.SetUpLUT(); }, 2);
        IBAllocTestHook::Reset();
        EXPECT_FALSE(t.IsAllocated());
        EXPECT_EQ(t.GetTable(), nullptr);
        EXPECT_EQ(t.GetWeightTable(), nullptr);
        EXPECT_EQ(t.GetIndexTable(), nullptr);
    }
}

TEST(CIB3DLUT, ExtendedTableOfTheImagesIsSetUpOnFirstUse) {
    IBAllocHookGuard guard;
    IBAllocTestHook::FailAfter(0);  // an image costs no table memory until it is asked for
    CIBImageRAW8_8 image;
    CIBImagesRAW8_8 fixed;
    CIBImageEXSRGB48 exs;
    IBAllocTestHook::Reset();
    CIB3DexsRGB* t = image.Get3DexsRGB();
    EXPECT_TRUE(t->IsAllocated());
    EXPECT_FALSE(t->IsFilled());
    EXPECT_EQ(image.Get3DexsRGB(), t);
    EXPECT_EQ(exs.Get3DexsRGB()->GetIndexTable()[32704], 31);
    EXPECT_NE(fixed.Get3DexsRGB(), t);
}

TEST(CIB3DLUT, StraightTableHoldsTheNodeColours) {
    CIB3DRGB t;
    t.SetStraightTable();
    const unsigned short* n = t.GetTable() + CIB3DRGB::NodeStart(1, 2, 3);
    EXPECT_EQ(std::vector<int>(n, n + 3), (std::vector<int>{4096, 8192, 12288}));
    // Node 16 would be 16 x 4096 = 65536, one more than an unsigned short holds, so the last node
    // stores 65280.
    n = t.GetTable() + CIB3DRGB::NodeStart(16, 15, 0);
    EXPECT_EQ(std::vector<int>(n, n + 3), (std::vector<int>{65280, 61440, 0}));
}

TEST(CIB3DLUT, CurrentNodeAsYCC) {
    CIB3DRGB t;
    double y = 0, cb = 0, cr = 0;
    // A new table has colour space 2, which neither call converts, hence code 17 until the word is
    // changed.
    ExpectIBThrow([&] { t.GetCurrentsYCC(y, cb, cr); }, 17);
    ExpectIBThrow([&] { t.SetCurrentsYCC(128, 0, 0); }, 17);

    t.SetColorSpace(0);
    t.SetCurrentNode(8, 8, 8);
    t.GetCurrentsYCC(y, cb, cr);
    EXPECT_NEAR(y, 128.0, 1e-9);
    EXPECT_NEAR(cb, 0.0128, 1e-9);  // the Cb coefficients add up to 0.0001
    EXPECT_NEAR(cr, 0.0, 1e-9);
    // The read goes by the node's position, not by its stored colour: 16 x 4096 / 256 is 256,
    // where a stored 65280 would give 255.
    t.SetCurrentNode(16, 16, 16);
    t.GetCurrentsYCC(y, cb, cr);
    EXPECT_NEAR(y, 256.0, 1e-9);

    // Y 100 with Cr 50 gives red 100 + 1.402 x 50 = 170.1, which times 256 is cut to 43545.
    // Results outside 0 to 65280 are held at the nearer end.
    const struct {
        double y, cb, cr;
        int r, g, b;
    } stores[] = {{128, 0, 0, 32768, 32768, 32768},
                  {-5, 0, 0, 0, 0, 0},
                  {300, 0, 0, 65280, 65280, 65280},
                  {100, 0, 50, 43545, 16459, 25600}};
    t.SetCurrentNode(3, 4, 5);
    for (const auto& s : stores) {
        t.SetCurrentsYCC(s.y, s.cb, s.cr);
        const unsigned short* n = t.GetTable() + CIB3DRGB::NodeStart(3, 4, 5);
        EXPECT_EQ(std::vector<int>(n, n + 3), (std::vector<int>{s.r, s.g, s.b})) << s.y;
    }
    // An unknown word leaves the node as it was.
    t.SetColorSpace(5);
    ExpectIBThrow([&] { t.SetCurrentsYCC(0, 0, 0); }, 17);
    EXPECT_EQ(t.GetTable()[CIB3DRGB::NodeStart(3, 4, 5)], 43545);
    // A node outside the grid is refused rather than written past the table.
    t.SetColorSpace(0);
    // Indexes run from 0 to 16. SetCurrentNode takes 17 without complaint, and the YCC calls are
    // what refuse it.
    t.SetCurrentNode(17, 0, 0);
    ExpectIBThrow([&] { t.SetCurrentsYCC(0, 0, 0); }, 3);
    ExpectIBThrow([&] { t.GetCurrentsYCC(y, cb, cr); }, 3);
}

TEST(CIB3DLUT, AdobeWordConvertsTheNodeColours) {
    // Values worked out separately from the conversion formulas.
    CIB3DRGB t;
    t.SetColorSpace(1);
    t.SetCurrentNode(4, 10, 14);
    double y, cb, cr;
    t.GetCurrentsYCC(y, cb, cr);
    EXPECT_NEAR(y, 97.353787342, 1e-6);
    EXPECT_NEAR(cb, 73.205880858, 1e-6);
    EXPECT_NEAR(cr, -125.046226765, 1e-6);
    // Out of the sRGB gamut, so the way back does not meet the node's colour (16384, 40960,
    // 57344): the negative red is decoded by the straight segment only.
    t.SetCurrentsYCC(y, cb, cr);
    const unsigned short* v = t.GetTable() + CIB3DRGB::NodeStart(4, 10, 14);
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{21314, 40956, 57349}));
    t.SetCurrentsYCC(100, 20, -30);
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{20546, 29170, 34190}));

    // Inside both gamuts a node comes back close to its own colour.
    t.SetCurrentNode(6, 8, 10);
    t.GetCurrentsYCC(y, cb, cr);
    t.SetCurrentsYCC(y, cb, cr);
    v = t.GetTable() + CIB3DRGB::NodeStart(6, 8, 10);
    // The node itself is (24576, 32768, 40960), so the round trip is off by 7 at most.
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{24571, 32768, 40967}));
    t.SetCurrentNode(0, 0, 0);
    t.GetCurrentsYCC(y, cb, cr);
    EXPECT_EQ(y, 0.0);
}

}  // namespace

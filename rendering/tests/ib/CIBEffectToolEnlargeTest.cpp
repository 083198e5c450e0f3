// Tests of the effect toolkit's enlargements and reductions against hand-worked samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "IBMaskTestUtil.h"
#include "IBTestPixels.h"

// Enlargements and reductions into a separate destination make the rows along x as the rows
// down need them; their samples must be those of the one-image forms, which pass through a whole
// intermediate.
namespace {

using Raw = CIBImageRAW8_8;
using ib_mask_test::Samples;

TEST(CIBEffectToolEnlarge, SeparateDestinationsMatchTheOneImageForms) {
    CIBEffectTool tool;
    Raw src;
    src.Create(13, 9);
    CIBImageY8 mask;
    mask.Create(13, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 13; ++x) {
            const int v = (x * 7919 + y * 104729 + x * y * 31) % 65281;
            SetPixel(src, x, y, {v, 65280 - v, (v * 7) % 65281});
            mask.RowPtr(y)[x] = static_cast<uint8_t>(v % 256);
        }
    }
    const std::vector<std::pair<int, int>> sizes = {{40, 31}, {13, 20}, {14, 10}, {100, 77},
                                                    {5, 4},   {12, 8},  {1, 1},   {6, 2}};
    for (const auto& [w, h] : sizes) {
        Raw apart, inPlace;
        tool.ResizeFast(src, apart, w, h);
        src.CopyTo(&inPlace);
        tool.ResizeFast(inPlace, w, h);
        EXPECT_EQ(Samples(apart), Samples(inPlace)) << w << "x" << h;

        // The masked forms under the pattern's own mask, and the masked nearest neighbour.
        Raw maskedApart, maskedInPlace, nearApart, nearInPlace;
        tool.ResizeFast(src, maskedApart, w, h, mask);
        src.CopyTo(&maskedInPlace);
        tool.ResizeFast(maskedInPlace, w, h, mask);
        EXPECT_EQ(Samples(maskedApart), Samples(maskedInPlace)) << "masked " << w << "x" << h;
        tool.ResizeNN(src, nearApart, w, h, mask);
        src.CopyTo(&nearInPlace);
        tool.ResizeNN(nearInPlace, w, h, mask);
        EXPECT_EQ(Samples(nearApart), Samples(nearInPlace)) << "nearest " << w << "x" << h;

        CIBImageY8 maskApart, maskInPlace;
        tool.ResizeFast(mask, maskApart, w, h);
        mask.CopyTo(&maskInPlace);
        tool.ResizeFast(maskInPlace, w, h);
        EXPECT_EQ(Samples(maskApart), Samples(maskInPlace)) << w << "x" << h;
    }
}

}  // namespace

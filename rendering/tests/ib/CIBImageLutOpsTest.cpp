// Tests of CIBImageLutOps.
#include <gtest/gtest.h>

#include <cstdint>

#include "IBTestUtil.h"
#include "Image/CIBGeometry.h"
#include "Image/CIBImageClasses.h"

namespace {

template <class C>
void Gradient(C& image, int width, int height) {
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = image.RowPtr(y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<uint16_t>((x * 997 + y * 131) % 65281);
    }
}

// The members hand both 8.8 classes to the same routine: the same table gives the same
// samples, whole image or area, for both classes.
TEST(Apply3DLUT, BothEightEightClassesAgree) {
    CIB3DRGB table;
    table.SetStraightTable();
    CIBImageRAW8_8 a, aOut;
    CIBImagesRAW8_8 b, bOut;
    Gradient(a, 37, 11);
    Gradient(b, 37, 11);
    aOut.Create(37, 11);
    bOut.Create(37, 11);
    a.Apply3DLUT(&aOut, &table);
    b.Apply3DLUT(&bOut, &table);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37 * 3; ++x) {
            ASSERT_EQ(aOut.RowPtr(y)[x], bOut.RowPtr(y)[x]);
            // The identity table keeps a sample within the few steps its cells lose.
            ASSERT_LE(a.RowPtr(y)[x] - aOut.RowPtr(y)[x], 4);
        }

    CIBRect area{2, 1, 10, 5};
    CIBImageRAW8_8 part;
    part.Create(8, 4);
    a.Apply3DLUT(&part, &table, &area);
    // The area lands at the destination's origin.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8 * 3; ++x) ASSERT_EQ(part.RowPtr(y)[x], aOut.RowPtr(y + 1)[x + 6]);
    CIBRect outside{0, 0, 38, 11};
    ExpectIBThrow([&] { a.Apply3DLUT(&aOut, &table, &outside); }, 3);

    CIB3DRGB unfilled;  // set up but never filled: refused
    ExpectIBThrow([&] { a.Apply3DLUT(&aOut, &unfilled); }, 3);
}

}  // namespace

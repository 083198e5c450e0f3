// Tests of IntegralImage: summed-area tables of images.
#include <gtest/gtest.h>

#include <vector>

#include "Image/CIBImageClasses.h"
#include "Image/IntegralImage.h"

namespace {

// Builds summed-area tables from small images and compares them with sums worked out by hand. A
// table has the size of its image, and entry (x, y) adds up the pixels strictly above and to the
// left, so row 0 and column 0 are zero and the image's last row and column enter no sum. Rows
// widens a table to uint64_t, which lets 32-bit and 64-bit tables be compared with the same kind
// of literal.
template <class M>
std::vector<std::vector<uint64_t>> Rows(const M& m) {
    std::vector<std::vector<uint64_t>> out;
    for (int y = 0; y < m.GetHeight(); ++y) {
        out.emplace_back(m.RowPtr(y), m.RowPtr(y) + m.GetWidth());
    }
    return out;
}

TEST(CreateIntegralImage, SmallTables) {
    CIBImageY8 ones;
    ones.Create(3, 3);
    std::fill_n(ones.GetImagePtr(), 9, 1);
    CIBMatrixY32 sums;
    ones.MakeIntegralImage(&sums);
    EXPECT_EQ(Rows(sums), (std::vector<std::vector<uint64_t>>{{0, 0, 0}, {0, 1, 2}, {0, 2, 4}}));

    // With one column or one row, the table is nothing but its zero border, whatever the pixels
    // hold.
    for (auto [w, h] : {std::pair{1, 5}, {5, 1}}) {
        CIBImageY8 thin;
        thin.Create(w, h);
        std::fill_n(thin.GetImagePtr(), w * h, 7);
        CIBMatrixY32 t;
        t.Create(9, 9);  // replaced, and zeroed
        thin.MakeIntegralImage(&t);
        EXPECT_EQ(t.GetWidth(), w);
        for (const auto& row : Rows(t))
            for (uint64_t v : row) EXPECT_EQ(v, 0u);
    }

    CIBImageY8 two;
    two.Create(3, 2);
    const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    std::copy(px, px + 6, two.GetImagePtr());
    CIBMatrixY32 t2;
    CIBMatrixY64 sq;
    two.MakeIntegralImage(&t2, &sq);
    // Entry (2, 1) covers pixels 1 and 2 only: the sum is 3 and the squares give 1 + 4 = 5.
    EXPECT_EQ(Rows(t2), (std::vector<std::vector<uint64_t>>{{0, 0, 0}, {0, 1, 3}}));
    EXPECT_EQ(Rows(sq), (std::vector<std::vector<uint64_t>>{{0, 0, 0}, {0, 1, 5}}));
}

TEST(CreateIntegralImage, SquaresDoNotWrap) {
    // 65025 x 299 x 299 is beyond 2^32; the table of squares keeps it exact.
    CIBImageY8 white;
    white.Create(300, 300);
    std::fill_n(white.GetImagePtr(), 300 * 300, 255);
    CIBMatrixY32 sums;
    CIBMatrixY64 squares;
    white.MakeIntegralImage(&sums, &squares);
    for (auto [x, y] : {std::pair{1, 1}, {17, 200}, {299, 299}}) {
        // The plain sum peaks at 255 x 299 x 299 = 22797255, which still fits in 32 bits.
        EXPECT_EQ(sums.RowPtr(y)[x], 255u * x * y);
        EXPECT_EQ(squares.RowPtr(y)[x], 65025ull * x * y);
    }
    EXPECT_GT(squares.RowPtr(299)[299], 0xffffffffull);
}

TEST(CreateIntegralImage, FloatingPointImages) {
    CIBImageDouble src;
    src.Create(3, 3);
    for (int i = 0; i < 9; ++i) src.GetImagePtr()[i] = 0.5 * i;
    CIBMatrixDouble sums, squares;
    src.MakeIntegralImage(&sums, &squares);
    // Entry (2, 2) covers the pixels at indices 0, 1, 3 and 4.
    EXPECT_DOUBLE_EQ(sums.RowPtr(2)[2], 0.0 + 0.5 + 1.5 + 2.0);
    EXPECT_DOUBLE_EQ(squares.RowPtr(2)[2], 0.0 + 0.25 + 2.25 + 4.0);
    CIBImageFloat f;
    f.Create(2, 2);
    std::fill_n(f.GetImagePtr(), 4, 1.5f);
    CIBMatrixFloat fs;
    f.MakeIntegralImage(&fs);
    EXPECT_FLOAT_EQ(fs.RowPtr(1)[1], 1.5f);
}

}  // namespace

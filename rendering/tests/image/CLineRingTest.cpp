// Tests of CLineRing: the ring of source rows through which every shrinker streams an image.
#include <gtest/gtest.h>

#include <vector>

#include "image/CLineRing.h"
#include "image/CPrintImage.h"

using pelor::sdk::rendering::image::CBilinearColumns;
using pelor::sdk::rendering::image::CLineRing;
using pelor::sdk::rendering::image::CPrintImage;

namespace {

// A source whose row r is filled with the byte r % 251, counting what the ring asks of it.
struct CountingSource {
    uint64_t next = 0;
    std::vector<uint64_t> read;
    uint64_t skipped = 0;
    bool Read(uint8_t* slot) {
        slot[0] = static_cast<uint8_t>(next % 251);
        read.push_back(next++);
        return true;
    }
    bool Skip(uint64_t count) {
        skipped += count;
        next += count;
        return true;
    }
};

TEST(CLineRing, RefillAfterTheFirstWindowCarriesTheLastRowOver) {
    CLineRing ring(1);
    CountingSource source;
    auto read = [&](uint8_t* slot) { return source.Read(slot); };
    auto skip = [&](uint64_t n) { return source.Skip(n); };
    const uint64_t height = 1001;

    ASSERT_TRUE(ring.NeedsRefill(0, height));
    ASSERT_TRUE(ring.Fill(0, height, read, skip));
    EXPECT_EQ(source.read.size(), 1000u);
    EXPECT_EQ(ring.Base(), 0u);
    EXPECT_EQ(ring.End(), 1000u);
    EXPECT_FALSE(ring.NeedsRefill(998, height));

    // The output rows that need row 1000: top row 999 moves to slot 0, row 1000 lands in slot 1.
    ASSERT_TRUE(ring.NeedsRefill(999, height));
    ASSERT_TRUE(ring.Fill(999, height, read, skip));
    EXPECT_EQ(source.read.size(), 1001u);
    EXPECT_EQ(source.read.back(), 1000u);
    EXPECT_EQ(source.skipped, 0u);
    EXPECT_EQ(ring.Base(), 999u);
    EXPECT_EQ(ring.End(), 1001u);
    EXPECT_EQ(ring.Slot(0)[0], 999 % 251);
    EXPECT_EQ(ring.Slot(1)[0], 1000 % 251);
}

TEST(CLineRing, StrongReductionPassesOverRowsAboveTheWindow) {
    CLineRing ring(1);
    CountingSource source;
    auto read = [&](uint8_t* slot) { return source.Read(slot); };
    auto skip = [&](uint64_t n) { return source.Skip(n); };
    const uint64_t height = 5000;
    ASSERT_TRUE(ring.Fill(0, height, read, skip));
    ASSERT_TRUE(ring.NeedsRefill(2500, height));
    ASSERT_TRUE(ring.Fill(2500, height, read, skip));
    EXPECT_EQ(source.skipped, 1500u);
    EXPECT_EQ(ring.Base(), 2500u);
    EXPECT_EQ(ring.End(), 3500u);
    EXPECT_EQ(ring.Slot(0)[0], 2500 % 251);
}

TEST(CLineRing, ASingleRowSourceIsFilledOnce) {
    CLineRing ring(1);
    CountingSource source;
    auto read = [&](uint8_t* slot) { return source.Read(slot); };
    auto skip = [&](uint64_t n) { return source.Skip(n); };
    ASSERT_TRUE(ring.Fill(0, 1, read, skip));
    EXPECT_FALSE(ring.NeedsRefill(0, 1));
    EXPECT_EQ(source.read.size(), 1u);
}

TEST(CLineRing, MappingKeepsTheLastSourceIndexAsBottomNeighbour) {
    struct Case {
        uint64_t index, out, in, low;
        double position;
    } cases[] = {
        {1, 2, 4, 2, 2.0},  // halving: output 1 maps to source 2 exactly
        {3, 4, 4, 2, 3.0},  // the last row of an equal size: bottom neighbour, weight 1
        {4, 5, 4, 2, 3.0},  // past the last row: clamped, never extrapolated
        {0, 1, 1, 0, 0.0},  // one row: its own neighbour
        {999, 1000, 1001, 999, 999.999},  // needs row 1000 of a 1001-row source
    };
    for (const Case& c : cases) {
        uint64_t low = 0;
        double position = 0;
        CLineRing::MapCoordinate(c.index, c.out, c.in, low, position);
        EXPECT_EQ(low, c.low) << c.index << " of " << c.out << " from " << c.in;
        EXPECT_NEAR(position, c.position, 1e-3);
    }
}

TEST(CPrintImageBilinear, EqualSizeCopiesEveryRowAndColumn) {
    const uint64_t w = 5, h = 4;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w * 3));
    std::vector<uint8_t*> pointers;
    for (uint64_t y = 0; y < h; ++y) {
        for (uint64_t i = 0; i < w * 3; ++i) rows[y][i] = static_cast<uint8_t>(10 * y + i);
        pointers.push_back(rows[y].data());
    }
    for (uint64_t i = 0; i < h; ++i) {
        std::vector<uint8_t> out(w * 3);
        const uint64_t top = i < h - 1 ? i : h - 2;
        CPrintImage::SetBiLinearRescaleLine(pointers.data(), h, out.data(),
                                            CBilinearColumns(w, w, 3), h, i, top);
        for (uint64_t j = 0; j < w; ++j) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(out[j * 3 + k], rows[i][j * 3 + k]) << "row " << i << " column " << j;
            }
        }
    }
}

TEST(CPrintImageBilinear, HalvingTakesEveryOtherPixelAndTruncates) {
    // 4 x 4 pixels; output (1, 1) maps onto source (2, 2) with zero weights elsewhere.
    std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(12));
    std::vector<uint8_t*> pointers;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x) rows[y][x] = static_cast<uint8_t>(16 * y + x);
        pointers.push_back(rows[y].data());
    }
    std::vector<uint8_t> out(6);
    CPrintImage::SetBiLinearRescaleLine(pointers.data(), 4, out.data(), CBilinearColumns(2, 4, 3),
                                        2, 1, 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[k], rows[2][k]);
        EXPECT_EQ(out[3 + k], rows[2][6 + k]);
    }
}

}  // namespace

// Tests of the split of an image into overlapping tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/CPrintImageSplit.h"

using pelor::sdk::rendering::image::CPrintImageSplit;
using Rect = CPrintImageSplit::gox_rect;

namespace {

constexpr int kArgumentError = 2002;
constexpr int kMemoryError = 2012;

// w and h are the tile with its overlap, aw and ah the part it covers by itself. Comparing floats
// exactly is sound here because the values are small whole numbers, which float holds without
// rounding.
struct Tile {
    float x, y, w, h, aw, ah;
    bool operator==(const Tile&) const = default;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as Tile;
// failures then print the numbers and not raw bytes.
void PrintTo(const Tile& t, std::ostream* os) {
    *os << "(" << t.x << ", " << t.y << ", " << t.w << ", " << t.h << " | " << t.aw << " x " << t.ah
        << ")";
}

// The split of a whole w x h image with threshold t as GetSplitImage asks for it.
int Split(uint64_t w, uint64_t h, uint64_t t, int overlap, std::vector<Tile>& tiles) {
    const Rect whole{0,
                     0,
                     static_cast<float>(w),
                     static_cast<float>(h),
                     static_cast<float>(w),
                     static_cast<float>(h)};
    std::vector<Rect> rects;
    uint16_t count = 0;
    // The side of a strip is the whole part of the threshold's root: 4000000 gives 2000, 50 gives
    // 7.
    const float area = static_cast<float>(t);
    const int result = CPrintImageSplit::SplitRect(whole, whole, area, std::floor(std::sqrt(area)),
                                                   overlap, true, rects, count);
    tiles.clear();
    for (const Rect& r : rects)
        tiles.push_back({r.x, r.y, r.width, r.height, r.coveredWidth, r.coveredHeight});
    // This holds for refused splits too: the count must never promise rectangles that are not in
    // the list.
    EXPECT_EQ(count, rects.size());
    return result;
}

struct SplitCase {
    const char* what;
    uint64_t w, h, threshold;
    std::vector<Tile> want;
};

// The threshold limits the covered part, not the tile with its overlap: 2004 x 2004 is allowed for
// 2000 x 2000 covered. Overlap is added to the right and below, and only where the image goes on.
// In the portrait case the remaining 1000 columns allow 4000000 / 1000 = 4000 rows a tile.
TEST(TileSplit, RectanglesOfTheKnownLayouts) {
    const SplitCase cases[] = {
        {"landscape: columns of 2000 in two strips",
         6000,
         4000,
         4000000,
         {{0, 0, 2004, 2004, 2000, 2000},
          {2000, 0, 2004, 2004, 2000, 2000},
          {4000, 0, 2000, 2004, 2000, 2000},
          {0, 2000, 2004, 2000, 2000, 2000},
          {2000, 2000, 2004, 2000, 2000, 2000},
          {4000, 2000, 2000, 2000, 2000, 2000}}},
        {"portrait: rows first, then the rest as rows of 4000",
         3000,
         5000,
         4000000,
         {{0, 0, 2004, 2004, 2000, 2000},
          {0, 2000, 2004, 2004, 2000, 2000},
          {0, 4000, 2004, 1000, 2000, 1000},
          {2000, 0, 1000, 4004, 1000, 4000},
          {2000, 4000, 1000, 1000, 1000, 1000}}},
        {"exactly the threshold: the whole image without overlap",
         2000,
         2000,
         4000000,
         {{0, 0, 2000, 2000, 2000, 2000}}},
    };
    for (const SplitCase& c : cases) {
        std::vector<Tile> tiles;
        EXPECT_EQ(Split(c.w, c.h, c.threshold, 4, tiles), 0) << c.what;
        EXPECT_EQ(tiles, c.want) << c.what;
    }
}

// Over many shapes: the covered parts cover every pixel exactly once, each tile lies inside
// the image, starts where its covered part starts and reaches at most the overlap beyond it.
TEST(TileSplit, CoveredPartsCoverEachPixelOnce) {
    const int overlap = 3;
    for (uint64_t w : {1, 7, 19, 40, 41, 97}) {
        for (uint64_t h : {1, 5, 20, 43, 96}) {
            // Even the smallest threshold stays within the 16-bit count: 97 x 96 single pixels
            // make 9312 tiles.
            for (uint64_t t : {1, 2, 9, 50, 400, 1000}) {
                std::vector<Tile> tiles;
                ASSERT_EQ(Split(w, h, t, overlap, tiles), 0) << w << "x" << h << " t " << t;
                std::vector<int> covered(w * h, 0);
                for (const Tile& tile : tiles) {
                    SCOPED_TRACE(::testing::PrintToString(tile));
                    ASSERT_GE(tile.aw, 1);
                    ASSERT_GE(tile.ah, 1);
                    EXPECT_LE(tile.x + tile.w, w);
                    EXPECT_LE(tile.y + tile.h, h);
                    EXPECT_GE(tile.w, tile.aw);
                    EXPECT_LE(tile.w, tile.aw + overlap);
                    EXPECT_GE(tile.h, tile.ah);
                    EXPECT_LE(tile.h, tile.ah + overlap);
                    // The extra limits on y and x keep the counter inside its vector when a tile
                    // sticks out, as the EXPECT checks above report that but do not stop.
                    for (uint64_t y = tile.y; y < tile.y + tile.ah && y < h; ++y)
                        for (uint64_t x = tile.x; x < tile.x + tile.aw && x < w; ++x)
                            ++covered[y * w + x];
                }
                for (uint64_t i = 0; i < w * h; ++i) {
                    // 0 would be a gap and 2 a pixel covered twice.
                    ASSERT_EQ(covered[i], 1) << w << "x" << h << " t " << t << " pixel " << i;
                }
                if (w * h <= t) {
                    EXPECT_EQ(tiles.size(), 1u);
                }
            }
        }
    }
}

TEST(TileSplit, MoreTilesThanTheCountHoldsAreRefused) {
    std::vector<Tile> tiles;
    EXPECT_EQ(Split(255, 257, 1, 0, tiles), 0);  // 65535 tiles of one pixel
    EXPECT_EQ(tiles.size(), 65535u);
    // 256 x 256 makes 65536 tiles, one more than uint16_t holds, and the count would wrap to 0.
    // The split is refused as a whole, with no partial list.
    EXPECT_EQ(Split(256, 256, 1, 0, tiles), kMemoryError);
    EXPECT_TRUE(tiles.empty());
}

TEST(TileSplit, SettingsThatMakeNoStripAreRefused) {
    const Rect whole{0, 0, 100, 100, 100, 100};
    std::vector<Rect> rects;
    uint16_t count = 0;
    EXPECT_EQ(CPrintImageSplit::SplitRect(whole, whole, 0, 0, 4, true, rects, count),
              kArgumentError);
    EXPECT_EQ(CPrintImageSplit::SplitRect(whole, whole, 100, 10, -1, true, rects, count),
              kArgumentError);
    // A side of 200 with an area of 100 would leave strips half a pixel deep, so no whole row
    // could be formed.
    EXPECT_EQ(CPrintImageSplit::SplitRect(whole, whole, 100, 200, 4, true, rects, count),
              kArgumentError);
    // The list is shared by the three calls, so this one check shows that none of them added a
    // rectangle.
    EXPECT_TRUE(rects.empty());
}

}  // namespace

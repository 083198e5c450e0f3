// Tests of the shrinking budget: passes over the photos of the largest area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/CImageManager.h"

using pelor::sdk::rendering::image::CImageManager;
using Record = CImageManager::ShrinkImageRecord;
using Thresholds = CImageManager::ShrinkThresholds;

namespace {

// Checks how CImageManager derives pixel budgets for a set of photos and how it shrinks the photos
// to meet them. GetShrinkThresholds yields a limit for one photo and one for the total;
// ShrinkToThresholds takes such limits and changes the target sides of the records in place.
// Photos builds records from plain sizes and Targets reads the resulting sides back, so each table
// row needs only sizes, limits and the expected outcome.
constexpr int kArgumentError = 2002;
// Returned when no photo exceeds its own share but the sum still exceeds the total.
constexpr int kMemoryError = 2012;

struct Size {
    uint64_t w, h;
    bool operator==(const Size&) const = default;
};

// The target sides start equal to the pixel size, which is the state before a first pass.
std::vector<Record> Photos(const std::vector<Size>& sizes) {
    std::vector<Record> records;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Record r;
        r.imageId = "photo" + std::to_string(i);
        r.Width = r.shrinkImageWidth1 = sizes[i].w;
        r.Height = r.shrinkImageHeight1 = sizes[i].h;
        records.push_back(r);
    }
    return records;
}

std::vector<Size> Targets(const std::vector<Record>& records) {
    std::vector<Size> out;
    for (const Record& r : records) out.push_back({r.shrinkImageWidth1, r.shrinkImageHeight1});
    return out;
}

struct ThresholdCase {
    const char* what;
    uint64_t count;
    int64_t maxPixelSize, maxImageNum, paperPixelSize, paperPixelMinSize;
    Thresholds want;
};

TEST(ShrinkBudget, ThresholdsTakeTheSmallerShareWithItsOwnTotal) {
    // The expected values fit two shares: maxPixelSize over the smaller of count and maxImageNum,
    // and paperPixelSize over count, raised to the minimum. In the third case these are 20000000 /
    // 2 = 10000000 and 8000000 / 4 = 2000000, raised to 3000000. The total stays at 8000000,
    // although four raised shares add up to 12000000.
    const ThresholdCase cases[] = {
        {"renderer share is smaller", 2, 20000000, 4, 30000000, 0, {10000000, 20000000}},
        {"paper share is smaller", 1, 20000000, 4, 8000000, 0, {8000000, 8000000}},
        {"paper share raised to its minimum", 4, 20000000, 2, 8000000, 3000000, {3000000, 8000000}},
        {"renderer shared by at most maxImageNum",
         3,
         12000000,
         2,
         100000000,
         0,
         {6000000, 12000000}},
    };
    for (const ThresholdCase& c : cases) {
        const Thresholds t = CImageManager::GetShrinkThresholds(
            c.count, c.maxPixelSize, c.maxImageNum, c.paperPixelSize, c.paperPixelMinSize);
        EXPECT_EQ(t.image, c.want.image) << c.what;
        EXPECT_EQ(t.total, c.want.total) << c.what;
    }
}

struct ShrinkCase {
    const char* what;
    std::vector<Size> photos;
    Thresholds thresholds;
    std::vector<Size> want;
    int result;
};

// Each pass shrinks the photos of the largest area by 90% a side in single precision; a
// portrait follows its width (the height is taken from the unrounded width), a landscape or
// square its height.
TEST(ShrinkBudget, PassesShrinkTheLargestPhotosUntilTheBudgetsHold) {
    const std::vector<Size> pair = {{6000, 4000}, {3000, 2000}};
    // Passes stop once the total fits, even with a photo above its share: 5400 x 3600 plus 3000 x
    // 2000 is 25440000, within 26000000. Sides are cut to whole pixels. The portrait takes six
    // passes; in the last, 2361 * 0.9 = 2124.9 gives width 2124, and 2124.9 * 1.5 = 3187.35 gives
    // height 3187, where the cut width would give 3186.
    const ShrinkCase cases[] = {
        {"one pass", pair, {10000000, 26000000}, {{5400, 3600}, {3000, 2000}}, 0},
        {"two passes", pair, {10000000, 22000000}, {{4860, 3240}, {3000, 2000}}, 0},
        {"three passes: the total fits before the photo does",
         pair,
         {10000000, 20000000},
         {{4374, 2916}, {3000, 2000}},
         0},
        {"portrait through its width", {{4000, 6000}}, {8000000, 8000000}, {{2124, 3187}}, 0},
        {"square through its height", {{3000, 3000}}, {8000000, 8000000}, {{2700, 2700}}, 0},
        {"equal areas shrink together",
         {{4000, 3000}, {3000, 4000}},
         {10000000, 100000000},
         {{3600, 2700}, {2700, 3600}},
         0},
        {"above its share: shrunk once though the total fits",
         {{3000, 2000}},
         {5000000, 100000000},
         {{2700, 1800}},
         0},
        {"all within their share: unchanged",
         {{3000, 2000}, {2000, 3000}},
         {6000000, 12000000},
         {{3000, 2000}, {2000, 3000}},
         0},
        {"total still exceeded once every photo fits its share",
         {{3000, 2000}, {3000, 2000}, {3000, 2000}},
         {6000000, 12000000},
         {{3000, 2000}, {3000, 2000}, {3000, 2000}},
         kMemoryError},
    };
    for (const ShrinkCase& c : cases) {
        // Built anew for each case, because ShrinkToThresholds alters the records it is given.
        std::vector<Record> records = Photos(c.photos);
        EXPECT_EQ(CImageManager::ShrinkToThresholds(records, c.thresholds, 90 / 100.0f), c.result)
            << c.what;
        EXPECT_EQ(Targets(records), c.want) << c.what;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].Width, c.photos[i].w) << c.what;  // the pixel size stays
        }
    }
}

// A step that does not reduce a side would repeat for ever; such ratios are refused at once.
TEST(ShrinkBudget, RatiosThatCannotConvergeAreRefused) {
    // NAN needs its own case: each ordered comparison with it is false, so a check for values too
    // low or too high would let it through.
    for (float ratio : {1.0f, 1.5f, 0.0f, -0.5f, NAN}) {
        std::vector<Record> records = Photos({{6000, 4000}});
        // The limits lie far below the 24000000 pixels of the photo, so only the ratio can be the
        // reason that nothing is shrunk.
        EXPECT_EQ(CImageManager::ShrinkToThresholds(records, {1000, 1000}, ratio), kArgumentError)
            << ratio;
        EXPECT_EQ(Targets(records), (std::vector<Size>{{6000, 4000}})) << ratio;
    }
    std::vector<Record> records = Photos({{6000, 4000}});
    // A ratio just under 1 still converges, as cutting to whole pixels takes at least one from a
    // side even when it is small: 25 * 0.99 = 24.75 becomes 24.
    EXPECT_EQ(CImageManager::ShrinkToThresholds(records, {1000, 1000}, 0.99f), 0);
    EXPECT_LE(records[0].shrinkImageWidth1 * records[0].shrinkImageHeight1, 1000u);
}

}  // namespace

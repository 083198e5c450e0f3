// Tests of the collage layout engine against layouts worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/collage/CollageSetting.h"

namespace {

namespace ubo = pelor::ubodatamanager;

struct Layout {
    int x = 0;
    int y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rotation = 0;
    bool operator==(const Layout& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height &&
               rotation == o.rotation;
    }
};

std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << "(" << l.x << ", " << l.y << ", " << l.width << " x " << l.height << ", "
               << l.rotation << ")";
}

Layout LayoutOf(std::uint32_t id) {
    Layout l;
    EXPECT_EQ(ubo::GetCollageLayout(id, &l.x, &l.y, &l.width, &l.height, &l.rotation), 0)
        << "id " << id;
    return l;
}

class CollageEngine : public ::testing::Test {
protected:
    void SetUp() override { ubo::collage_detail::ResetCollageStateForTesting(); }
    void TearDown() override { ubo::collage_detail::ResetCollageStateForTesting(); }
};

TEST_F(CollageEngine, AddRules) {
    // Before a collage type is set the print holds no photo.
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    EXPECT_EQ(ubo::AddCollageImage(1, 100, 100, 1), 1);

    ASSERT_EQ(ubo::SetCollageType(0), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    struct Row {
        std::uint32_t id, width, height, orientation;
        int expected;
    };
    const Row rows[] = {
        {1, 64, 192, 1, 0},           // exactly 3:1 and the smallest side pass
        {2, 64, 193, 1, 1},           // beyond 3:1
        {3, 63, 100, 1, 1},           // a side below 64
        {4, 193, 64, 1, 1},           // beyond 3:1 the other way
        {1, 100, 100, 1, 1},          // the same id again
        {5, 10000, 10000, 0, 0},      // the largest side passes
        {6, 10001, 9000, 0, 1},       // a side above 10000
        {7, 4294967295u, 100, 1, 1},  // -1 from the host
        {4294967295u, 100, 100, 9, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ubo::AddCollageImage(row.id, row.width, row.height, row.orientation),
                  row.expected)
            << row.id << ": " << row.width << " x " << row.height;
    }
    // Three photos stand; five more fill the print of 8, the ninth is refused.
    for (std::uint32_t id = 10; id < 15; ++id) {
        EXPECT_EQ(ubo::AddCollageImage(id, 100, 100, 1), 0);
    }
    EXPECT_EQ(ubo::AddCollageImage(20, 100, 100, 1), 1);

    // Twenty per print after the type changes, counting the photos already added.
    ASSERT_EQ(ubo::SetCollageType(1), 0);
    for (std::uint32_t id = 20; id < 32; ++id) {
        EXPECT_EQ(ubo::AddCollageImage(id, 100, 100, 1), 0);
    }
    EXPECT_EQ(ubo::AddCollageImage(40, 100, 100, 1), 1);
    EXPECT_EQ(ubo::SetCollageType(2), 1);
}

// A single photo fills the frame on its limiting side and is centred; worked by hand:
// 3000 x 4000 on the frame 800 x 1200 fits the width at 266/1000 (798 x 1064), margins 101 and
// 168, then the grid of 8 and the inset of 4.
TEST_F(CollageEngine, SinglePhotoIsFittedCentredAndSnapped) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    // Orientation 6 stores 4000 x 3000 as 3000 x 4000.
    ASSERT_EQ(ubo::AddCollageImage(7, 4000, 3000, 6), 0);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(LayoutOf(7), (Layout{100, 172, 792, 1056, 90}));

    // The same photo unturned by its orientation is landscape: 800 x 600 centred.
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    ASSERT_EQ(ubo::AddCollageImage(7, 4000, 3000, 1), 0);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(LayoutOf(7), (Layout{100, 404, 792, 592, 0}));
}

// Two photos worked by hand through the attempts on the frame 800 x 1200. The first attempt
// starts at position 1 descending (the portrait first), doubles it twice to 1200 x 1600 and puts
// the landscape below it (first strip down, side pattern bit 0: bottom), 1200 x 900: the box
// 1200 x 2500 fits the height at 480/1000, coverage 72. The second attempt goes across (the
// landscape right of the portrait, coverage 31), the third stacks them the other way round
// (coverage 71 from rounding), and every later attempt repeats one of these; none reaches 80 and
// none beats 72 strictly, so the first layout stands.
TEST_F(CollageEngine, TwoPhotosKeepTheBestAttempt) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    ASSERT_EQ(ubo::AddCollageImage(10, 400, 300, 1), 0);
    ASSERT_EQ(ubo::AddCollageImage(20, 300, 400, 1), 0);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(LayoutOf(20), (Layout{212, 100, 568, 760, 0}));
    EXPECT_EQ(LayoutOf(10), (Layout{212, 868, 568, 424, 0}));
}

TEST_F(CollageEngine, SquarePrintTurnsForALandscapeRequestOnly) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    // Landscape on 1000 x 1000: the frame 800 x 800 is turned; 1600 x 1200 at one half is
    // 800 x 600, turned to 600 x 800 on the print, margins 200 and 100.
    ASSERT_EQ(ubo::InitializeCollagePrint(true, 1000, 1000), 0);
    ASSERT_EQ(ubo::AddCollageImage(1, 1600, 1200, 1), 0);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(LayoutOf(1), (Layout{204, 100, 592, 792, 90}));

    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1000), 0);
    ASSERT_EQ(ubo::AddCollageImage(1, 1600, 1200, 1), 0);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(LayoutOf(1), (Layout{100, 204, 792, 592, 0}));
}

TEST_F(CollageEngine, RotationByOrientationAndTurn) {
    struct Row {
        std::uint32_t orientation, unturned, turned;
    };
    const Row rows[] = {{0, 0, 90},  {1, 0, 90}, {2, 0, 90},          {3, 180, 270},
                        {4, 0, 90},  {5, 0, 90}, {6, 90, 180},        {7, 0, 90},
                        {8, 270, 0}, {9, 0, 90}, {4294967295u, 0, 90}};
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    for (const Row& row : rows) {
        for (const bool landscape : {false, true}) {
            ASSERT_EQ(ubo::InitializeCollagePrint(landscape, 1000, 1000), 0);
            ASSERT_EQ(ubo::AddCollageImage(3, 1000, 1000, row.orientation), 0);
            ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
            EXPECT_EQ(LayoutOf(3).rotation, landscape ? row.turned : row.unturned)
                << "orientation " << row.orientation << (landscape ? " turned" : "");
        }
    }
}

TEST_F(CollageEngine, PrintSizes) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    struct Row {
        std::uint32_t width, height;
        int expected;
    };
    const Row rows[] = {
        {299, 299, 1},
        {299, 300, 0},
        {300, 299, 0},
        {300, 300, 0},
        // One side of 300 is enough, but a side of 200 or less leaves no frame.
        {200, 5000, 1},
        {5000, 200, 1},
        {0, 5000, 1},
        {201, 300, 0},
        {300, 201, 0},
        {4294967295u, 4294967295u, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ubo::InitializeCollagePrint(false, row.width, row.height), row.expected)
            << row.width << " x " << row.height;
    }
    // The narrowest frame still gives a layout, and the calculation ends.
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 201, 300), 0);
    for (std::uint32_t id = 1; id <= 8; ++id) {
        ASSERT_EQ(ubo::AddCollageImage(id, 100 + 50 * id, 300, 1), 0);
    }
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    for (std::uint32_t id = 1; id <= 8; ++id) {
        const Layout l = LayoutOf(id);
        EXPECT_LE(static_cast<std::int64_t>(l.x) + l.width, 201);
        EXPECT_LE(static_cast<std::int64_t>(l.y) + l.height, 300);
    }

    // A refused print leaves the current one as it was.
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    ASSERT_EQ(ubo::AddCollageImage(7, 4000, 3000, 6), 0);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(ubo::InitializeCollagePrint(true, 299, 299), 1);
    EXPECT_EQ(ubo::InitializeCollagePrint(true, 100, 5000), 1);
    EXPECT_EQ(LayoutOf(7), (Layout{100, 172, 792, 1056, 90}));
}

TEST_F(CollageEngine, PhotosPerPrint) {
    int prints = 0;
    // No collage type yet: no capacity to share by.
    EXPECT_EQ(ubo::GetImageNumOnOnePrint(5, &prints), nullptr);
    EXPECT_EQ(prints, -1);

    struct Row {
        std::uint32_t type;
        int count;
        std::vector<int> expected;  // empty: null with -1
    };
    const Row rows[] = {
        {0, 17, {6, 6, 5}}, {0, 10, {5, 5}},   {0, 9, {5, 4}}, {0, 1, {1}},
        {0, 8, {8}},        {1, 21, {11, 10}}, {1, 20, {20}},  {0, 0, {}},
        {0, 1000, {}},      {0, -1, {}},       {1, 999, {}},  // checked below
    };
    for (const Row& row : rows) {
        ASSERT_EQ(ubo::SetCollageType(row.type), 0);
        prints = 0;
        const std::uint8_t* table = ubo::GetImageNumOnOnePrint(row.count, &prints);
        if (row.count == 999) {
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(prints, 50);
            int sum = 0;
            for (int p = 0; p < prints; ++p) {
                sum += table[p];
            }
            EXPECT_EQ(sum, 999);
            EXPECT_EQ(table[0], 20);
            EXPECT_EQ(table[49], 19);
            continue;
        }
        if (row.expected.empty()) {
            EXPECT_EQ(table, nullptr) << row.count;
            EXPECT_EQ(prints, -1) << row.count;
            continue;
        }
        ASSERT_NE(table, nullptr) << row.count;
        ASSERT_EQ(prints, static_cast<int>(row.expected.size())) << row.count;
        EXPECT_EQ(std::vector<int>(table, table + prints), row.expected) << row.count;
        // Entries past the print count are cleared.
        EXPECT_EQ(table[prints], 0);
    }
    // 999 photos at 8 a print fill the whole table of 125 prints.
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    const std::uint8_t* table = ubo::GetImageNumOnOnePrint(999, &prints);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(prints, 125);
    EXPECT_EQ(table[0], 8);
    EXPECT_EQ(table[124], 7);
    EXPECT_EQ(ubo::GetImageNumOnOnePrint(5, nullptr), nullptr);
}

TEST_F(CollageEngine, CalculationArguments) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    // Photos added before any print was set up have no frame to go in.
    ASSERT_EQ(ubo::AddCollageImage(1, 400, 300, 1), 0);
    ASSERT_EQ(ubo::AddCollageImage(2, 300, 400, 1), 0);
    EXPECT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 1);
    int x = 0;
    EXPECT_EQ(ubo::GetCollageLayout(1, &x, nullptr, nullptr, nullptr, nullptr), 1);

    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    // No photo yet.
    EXPECT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 1);
    ASSERT_EQ(ubo::AddCollageImage(1, 400, 300, 1), 0);
    ASSERT_EQ(ubo::AddCollageImage(2, 300, 400, 1), 0);
    struct Row {
        std::uint32_t retry;
        int expected;
    };
    // 858993460 x 5 wraps to 4 in 32 bits; the count is still far above 14.
    const Row rows[] = {{0, 0},  {1, 0},          {14, 0},         {15, 1},
                        {16, 1}, {858993460u, 1}, {4294967295u, 1}};
    for (const Row& row : rows) {
        EXPECT_EQ(ubo::CalculateCollageLayoutWithCheckResult(row.retry, 7, 1, true), row.expected)
            << row.retry;
    }
}

TEST_F(CollageEngine, LayoutQueries) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    ASSERT_EQ(ubo::AddCollageImage(5, 400, 300, 1), 0);
    int x = 0;
    int y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t r = 0;
    EXPECT_EQ(ubo::GetCollageLayout(5, &x, &y, &w, &h, &r), 1);  // not calculated
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(ubo::GetCollageLayout(5, &x, &y, &w, &h, &r), 0);
    EXPECT_EQ(ubo::GetCollageLayout(6, &x, &y, &w, &h, &r), 1);  // never added
    // A new print forgets the calculation.
    ASSERT_EQ(ubo::InitializeCollagePrint(false, 1000, 1400), 0);
    EXPECT_EQ(ubo::GetCollageLayout(5, &x, &y, &w, &h, &r), 1);
    ubo::ResetCollageCounter();
    EXPECT_EQ(ubo::GetCollageLayout(5, &x, &y, &w, &h, &r), 1);
}

// Answers 1 for a photo without a rectangle in the layout in force.
int Missing(std::uint32_t id) {
    int x = 0;
    int y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint32_t r = 0;
    return ubo::GetCollageLayout(id, &x, &y, &w, &h, &r);
}

void ExpectInside(std::uint32_t id, std::int64_t printWidth, std::int64_t printHeight) {
    const Layout l = LayoutOf(id);
    EXPECT_GE(l.x, 0) << id << " " << l;
    EXPECT_GE(l.y, 0) << id << " " << l;
    EXPECT_LE(l.x + std::int64_t{l.width}, printWidth) << id << " " << l;
    EXPECT_LE(l.y + std::int64_t{l.height}, printHeight) << id << " " << l;
}

struct Added {
    std::uint32_t id, width, height, orientation;
};

void Add(std::initializer_list<Added> photos) {
    for (const Added& p : photos) {
        ASSERT_EQ(ubo::AddCollageImage(p.id, p.width, p.height, p.orientation), 0) << p.id;
    }
}

// A new print of up to 8 photos, laid out with retry count 0.
void LayOut(bool landscape, std::uint32_t width, std::uint32_t height,
            std::initializer_list<Added> photos) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(landscape, width, height), 0);
    Add(photos);
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
}

// Photos of a print set up anew take the first places of the result array; the places after
// them still hold an earlier print's layout, which no query may answer.
TEST_F(CollageEngine, PhotosAddedAfterTheCalculationHaveNoRectangleYet) {
    LayOut(false, 2480, 3508, {{3, 500, 500, 3}, {4, 900, 300, 8}, {5, 300, 900, 1}});
    LayOut(true, 1800, 1200, {{19, 903, 349, 1}, {20, 940, 320, 2}});
    Add({{8, 496, 668, 8}, {3, 500, 500, 3}});
    for (const std::uint32_t id : {3u, 4u, 5u, 8u}) {
        EXPECT_EQ(Missing(id), 1) << id;
    }
    ExpectInside(19, 1800, 1200);
    ExpectInside(20, 1800, 1200);

    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    for (const std::uint32_t id : {3u, 8u, 19u, 20u}) {
        ExpectInside(id, 1800, 1200);
    }
    EXPECT_EQ(Missing(4), 1);
    EXPECT_EQ(Missing(5), 1);
}

// A calculation that ends with the best layout of an earlier call of fewer photos answers only
// those photos: the later photo's place holds a rectangle of another print.
TEST_F(CollageEngine, AnEarlierCallsLayoutAnswersOnlyItsOwnPhotos) {
    LayOut(false, 2480, 3508, {{30, 64, 64, 1}, {10, 800, 600, 1}, {20, 600, 800, 1}});
    LayOut(true, 400, 300, {{10, 800, 600, 1}, {20, 600, 800, 1}});
    const Layout ten = LayoutOf(10);
    const Layout twenty = LayoutOf(20);
    // On the frame of 200 x 100 no three-photo attempt scores above the two-photo layout, which
    // the continuing call therefore keeps.
    Add({{30, 64, 64, 1}});
    ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(0, 0, 0, false), 0);
    EXPECT_EQ(LayoutOf(10), ten);
    EXPECT_EQ(LayoutOf(20), twenty);
    EXPECT_EQ(Missing(30), 1);
}

TEST(CollageOrder, RearrangesTwiceByEvenAndOddPositions) {
    struct Row {
        std::uint32_t n, start;
        bool ascending;
        std::vector<std::uint32_t> expected;
    };
    const Row rows[] = {
        {5, 1, true, {1, 0, 4, 3, 2}},   // 1 2 3 4 0 -> 1 3 0 2 4 -> 1 0 4 3 2
        {5, 1, false, {1, 2, 3, 4, 0}},  // 1 0 4 3 2 -> 1 4 2 0 3 -> 1 2 3 4 0
        {1, 0, false, {0}},
        {2, 1, true, {1, 0}},
        {4, 0, true, {0, 1, 2, 3}},         // 0 1 2 3 -> 0 2 1 3 -> 0 1 2 3
        {6, 2, false, {2, 4, 5, 0, 1, 3}},  // 2 1 0 5 4 3 -> 2 0 4 1 5 3 -> 2 4 5 0 1 3
    };
    for (const Row& row : rows) {
        std::vector<std::uint32_t> sequence(row.n, 99);
        ubo::collage_detail::MakeCollageOrder(row.n, row.start, row.ascending, sequence.data());
        EXPECT_EQ(sequence, row.expected) << row.n << " from " << row.start;
    }
}

// One chain of engine calls with its results: the print, the photos and the layouts of each
// calculation.
struct Photo {
    std::uint32_t id, width, height, orientation;
};

struct Chain {
    std::uint32_t type = 0;
    bool landscape = false;
    std::uint32_t printWidth = 0, printHeight = 0;
    std::vector<Photo> photos;
    std::vector<std::uint32_t> retries;
};

Chain RandomChain(std::mt19937& random) {
    auto uniform = [&random](std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    };
    Chain chain;
    chain.type = uniform(0, 1);
    chain.landscape = uniform(0, 1) == 1;
    chain.printWidth = uniform(300, 10000);
    chain.printHeight = uniform(300, 10000);
    const std::uint32_t count = uniform(1, chain.type == 0 ? 8 : 20);
    for (std::uint32_t i = 0; i < count; ++i) {
        Photo photo;
        photo.id = uniform(0, 3) == 0 ? 4294967295u - i : 100 + i * 7;
        photo.width = uniform(64, 10000);
        const std::uint32_t low = std::max<std::uint32_t>(64, (photo.width + 2) / 3);
        const std::uint32_t high = std::min<std::uint32_t>(10000, photo.width * 3);
        // Mostly ordinary proportions, sometimes the extremes the add rules let pass.
        switch (uniform(0, 5)) {
            case 0:
                photo.height = low;
                break;
            case 1:
                photo.height = high;
                break;
            case 2:
                photo.height = photo.width;
                break;
            default:
                photo.height = uniform(low, high);
                break;
        }
        photo.orientation = uniform(0, 9);
        chain.photos.push_back(photo);
    }
    const std::uint32_t calculations = uniform(1, 4);
    for (std::uint32_t i = 0; i < calculations; ++i) {
        chain.retries.push_back(uniform(0, 2) == 0 ? uniform(1, 14) : 0);
    }
    return chain;
}

// Runs the chain and appends every layout of every calculation to layouts.
void RunChain(const Chain& chain, std::vector<Layout>& layouts) {
    ASSERT_EQ(ubo::SetCollageType(chain.type), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(chain.landscape, chain.printWidth, chain.printHeight), 0);
    for (const Photo& photo : chain.photos) {
        ASSERT_EQ(ubo::AddCollageImage(photo.id, photo.width, photo.height, photo.orientation), 0);
    }
    for (const std::uint32_t retry : chain.retries) {
        ASSERT_EQ(ubo::CalculateCollageLayoutWithCheckResult(retry, 0, 0, false), 0);
        for (const Photo& photo : chain.photos) {
            layouts.push_back(LayoutOf(photo.id));
        }
    }
}

std::uint32_t ExpectedRotation(std::uint32_t orientation, bool turned) {
    switch (orientation) {
        case 3:
            return turned ? 270 : 180;
        case 6:
            return turned ? 180 : 90;
        case 8:
            return turned ? 0 : 270;
        default:
            return turned ? 90 : 0;
    }
}

void CheckInvariants(const Chain& chain, const std::vector<Layout>& layouts, int seed) {
    const bool turned = chain.landscape ? chain.printWidth <= chain.printHeight
                                        : chain.printWidth > chain.printHeight;
    const std::size_t n = chain.photos.size();
    for (std::size_t c = 0; c < chain.retries.size(); ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            const Layout& a = layouts[c * n + i];
            const std::int64_t left = a.x;
            const std::int64_t top = a.y;
            const std::int64_t right = left + a.width;
            const std::int64_t bottom = top + a.height;
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " calculation " << c << " photo " << i << " " << a);
            EXPECT_GE(left, 0);
            EXPECT_GE(top, 0);
            EXPECT_LE(right, chain.printWidth);
            EXPECT_LE(bottom, chain.printHeight);
            for (const std::int64_t edge : {left, top, right, bottom}) {
                EXPECT_EQ(edge % 8, 4);
            }
            EXPECT_EQ(a.rotation, ExpectedRotation(chain.photos[i].orientation, turned));
            for (std::size_t j = i + 1; j < n; ++j) {
                const Layout& b = layouts[c * n + j];
                const bool overlap =
                    std::max<std::int64_t>(left, b.x) <
                        std::min<std::int64_t>(right, std::int64_t{b.x} + b.width) &&
                    std::max<std::int64_t>(top, b.y) <
                        std::min<std::int64_t>(bottom, std::int64_t{b.y} + b.height);
                EXPECT_FALSE(overlap) << "with photo " << j << " " << b;
            }
        }
    }
}

TEST_F(CollageEngine, LayoutsStayOnTheGridInsideThePrintWithoutOverlaps) {
    for (int seed = 1; seed <= 3000; ++seed) {
        std::mt19937 random(seed);
        const Chain chain = RandomChain(random);
        std::vector<Layout> layouts;
        RunChain(chain, layouts);
        CheckInvariants(chain, layouts, seed);
        if (HasFailure()) {
            return;
        }
    }
}

// Runs chains 1..count one after another from the current state.
std::vector<Layout> RunChains(int count) {
    std::vector<Layout> layouts;
    for (int seed = 1; seed <= count; ++seed) {
        std::mt19937 random(seed);
        RunChain(RandomChain(random), layouts);
    }
    return layouts;
}

TEST_F(CollageEngine, SameCallsFromAFreshStateGiveTheSameLayouts) {
    const std::vector<Layout> first = RunChains(200);
    ubo::collage_detail::ResetCollageStateForTesting();
    EXPECT_EQ(RunChains(200), first);
}

std::vector<Layout> CalculateEight(std::uint32_t retry) {
    EXPECT_EQ(ubo::CalculateCollageLayoutWithCheckResult(retry, 0, 0, false), 0);
    std::vector<Layout> layouts;
    for (std::uint32_t id = 1; id <= 8; ++id) {
        layouts.push_back(LayoutOf(id));
    }
    return layouts;
}

TEST_F(CollageEngine, RepeatedCalculationsRotateAndStartOverAfter35) {
    ASSERT_EQ(ubo::SetCollageType(0), 0);
    ASSERT_EQ(ubo::InitializeCollagePrint(true, 3000, 2000), 0);
    const std::uint32_t sizes[8][2] = {{400, 300}, {300, 400}, {500, 500}, {640, 480},
                                       {480, 640}, {900, 300}, {300, 900}, {800, 600}};
    for (std::uint32_t id = 1; id <= 8; ++id) {
        ASSERT_EQ(ubo::AddCollageImage(id, sizes[id - 1][0], sizes[id - 1][1], 1), 0);
    }
    std::vector<std::vector<Layout>> calls;
    for (int call = 0; call < 38; ++call) {
        calls.push_back(CalculateEight(0));
    }
    // Continuing calls walk on to other layouts ...
    int different = 0;
    for (int call = 1; call < 36; ++call) {
        different += calls[call] != calls[0] ? 1 : 0;
    }
    EXPECT_GT(different, 0);
    // ... and the 37th call starts over from the reset, as the first one did.
    EXPECT_EQ(calls[36], calls[0]);
    EXPECT_EQ(calls[37], calls[1]);

    // Another base width starts over at once, even for a print of the first width again.
    auto addEight = [&sizes] {
        for (std::uint32_t id = 1; id <= 8; ++id) {
            ASSERT_EQ(ubo::AddCollageImage(id, sizes[id - 1][0], sizes[id - 1][1], 1), 0);
        }
    };
    ASSERT_EQ(ubo::InitializeCollagePrint(true, 3001, 2000), 0);
    addEight();
    CalculateEight(0);
    ASSERT_EQ(ubo::InitializeCollagePrint(true, 3000, 2000), 0);
    addEight();
    EXPECT_EQ(CalculateEight(0), calls[0]);
}

}  // namespace

// Tests of CIBFaceSharpness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Function/CIBFaceSharpness.h"
#include "Function/UsmTable.h"
#include "IBFaceTestUtil.h"
#include "IBTestUtil.h"
#include "Image/CIBImageClasses.h"
#include "Image/IBMemory.h"

namespace {

using Image = CIBImageRAW8_8;

// Frees the mask a maker allocated.
struct Table {
    UsmTable t{};
    ~Table() { IBFree(t.mask); }
};

void Textured(Image& img, int w, int h) {
    img.SetColorSpace(CIBImageBase::CS_SRGB);
    img.Create(w, h);
    uint32_t s = 5;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < 3 * w; ++i) {
            s = s * 1664525u + 1013904223u;
            img.RowPtr(y)[i] = static_cast<uint16_t>(20000 + (s >> 16) % 20000);
        }
    }
}

TEST(CIBFaceSharpness, RadiusOfA600By900Quadrangle) {
    Image img;
    img.Create(700, 1000);
    const CIBFacePosition q = IBFaceRect(50, 50, 650, 950);  // P = 300, Q = 450
    struct Case {
        CIBUSMTARGET target;
        int level;
        int radius;
    };
    for (const Case& c : {Case{CIBUSMTARGET_FACE, 1, 1}, Case{CIBUSMTARGET_REGION, 1, 1},
                          Case{CIBUSMTARGET_FACE, 10, 15}, Case{CIBUSMTARGET_REGION, 10, 10},
                          // 1.0014 x (4 x 14 / 9 + 1) = 7.23
                          Case{CIBUSMTARGET_FACE, 5, 7}}) {
        SCOPED_TRACE(c.level);
        Table t;
        CIBFaceSharpness::CIBMakeUnSharpMask(&img, &q, c.target, c.level, t.t);
        EXPECT_TRUE(t.t.usable);
        EXPECT_EQ(t.t.radius, c.radius);
        EXPECT_EQ(t.t.amount, 1.0);
        EXPECT_EQ(t.t.width, 601);
        EXPECT_EQ(t.t.height, 901);
        EXPECT_EQ(t.t.x, 50);
        EXPECT_EQ(t.t.y, 50);
    }
}

TEST(CIBFaceSharpness, RadiusNeverExceeds90) {
    Image img;
    img.Create(3201, 3201);
    CIBFaceArray faces;
    faces.InsertAt(0, IBFaceRect(0, 0, 3200, 3200));  // P = 1923, Q = 2885: 96 before the limit
    Table t;
    CIBFaceSharpness::CIBMakeUnSharpMask(&img, &faces, 10, t.t);
    EXPECT_TRUE(t.t.usable);
    EXPECT_EQ(t.t.radius, 90);
}

TEST(CIBFaceSharpness, RefusalsAndTablesNotValid) {
    Image img;
    img.Create(64, 64);
    const CIBFacePosition q = IBFaceRect(10, 10, 50, 50);
    CIBFaceArray faces;
    faces.InsertAt(0, q);
    Table t;
    for (int level : {0, 11}) {
        ExpectIBThrow(
            [&] { CIBFaceSharpness::CIBMakeUnSharpMask(&img, &q, CIBUSMTARGET_FACE, level, t.t); },
            3);
        ExpectIBThrow([&] { CIBFaceSharpness::CIBMakeUnSharpMask(&img, &faces, level, t.t); }, 3);
    }
    const CIBFacePosition invalid = IBFaceRect(10, 10, 65, 50);
    ExpectIBThrow(
        [&] { CIBFaceSharpness::CIBMakeUnSharpMask(&img, &invalid, CIBUSMTARGET_FACE, 5, t.t); },
        3);
    CIBFaceSharpness::CIBMakeUnSharpMask(&img, &q, static_cast<CIBUSMTARGET>(2), 5, t.t);
    EXPECT_FALSE(t.t.usable);
    const CIBFaceArray none;
    CIBFaceSharpness::CIBMakeUnSharpMask(&img, &none, 5, t.t);
    EXPECT_FALSE(t.t.usable);

    // Only invalid quadrangles: a valid table with an empty mask, which changes nothing.
    CIBFaceArray invalidOnly;
    invalidOnly.InsertAt(0, invalid);
    CIBFaceSharpness::CIBMakeUnSharpMask(&img, &invalidOnly, 5, t.t);
    EXPECT_TRUE(t.t.usable);
    ASSERT_NE(t.t.mask, nullptr);
    EXPECT_EQ(std::count(t.t.mask, t.t.mask + 64 * 64, 0), 64 * 64);
}

TEST(CIBFaceSharpness, TwoFacesGiveBothEllipsesAndTheLastRadius) {
    Image img;
    img.Create(600, 400);
    const CIBFacePosition a = IBFaceRect(20, 20, 120, 120);   // P 60, Q 90: radius 3 at level 10
    const CIBFacePosition b = IBFaceRect(300, 50, 500, 250);  // P 120, Q 180: radius 6
    for (bool bLast : {true, false}) {
        CIBFaceArray faces;
        faces.InsertAt(0, bLast ? a : b);
        faces.InsertAt(1, bLast ? b : a);
        Table t;
        CIBFaceSharpness::CIBMakeUnSharpMask(&img, &faces, 10, t.t);
        ASSERT_TRUE(t.t.usable);
        EXPECT_EQ(t.t.radius, bLast ? 6 : 3);
        auto at = [&](int x, int y) { return t.t.mask[y * 600 + x]; };
        EXPECT_EQ(at(70, 70), 255);
        EXPECT_EQ(at(400, 150), 255);
        EXPECT_EQ(at(200, 70), 0);
        // Semi-axis 60 across face a: inside at 125, outside at 131.
        EXPECT_GT(at(125, 70), 0);
        EXPECT_EQ(at(131, 70), 0);
        // Vertical semi-axis 90 of face a, cut at the top edge: 70 from the centre,
        // (90 - 70) x 255 / 90 / 0.3 + 0.5.
        EXPECT_EQ(at(70, 0), 189);
    }
}

// One masked pixel in the middle of a 3 x 3 image, radius 1: its eight neighbours are the
// contrast samples and, with it, the local mean.
int SharpenCentre(int centre, int neighbour) {
    Image src, dst;
    src.Create(3, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint16_t* p = src.RowPtr(y) + 3 * x;
            p[0] = static_cast<uint16_t>(x == 1 && y == 1 ? centre : neighbour);
            p[1] = 30000;
            p[2] = 10000;
        }
    }
    IBCopyImage(src, dst);
    uint8_t mask[9] = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    UsmTable t{};
    t.mask = mask;
    t.size = t.capacity = 9;
    t.width = t.height = 3;
    t.amount = 1.0;
    t.usable = true;
    t.radius = 1;
    CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &t);
    EXPECT_EQ(dst.RowPtr(1)[4], 30000);
    EXPECT_EQ(dst.RowPtr(1)[5], 10000);
    EXPECT_EQ(dst.RowPtr(0)[0], neighbour);
    return dst.RowPtr(1)[3];
}

TEST(CIBFaceSharpness, StrengthFollowsTheLocalContrast) {
    // Flat: unchanged.
    EXPECT_EQ(SharpenCentre(20000, 20000), 20000);
    // Differences of 45 levels (11520) to each neighbour: full strength. Mean (20000 + 8 x
    // 31520) / 9 = 30240, out 20000 - 10240.
    EXPECT_EQ(SharpenCentre(20000, 31520), 9760);
    // Twice that contrast is still full strength: mean 40480, out 20000 - 20480 -> 0.
    EXPECT_EQ(SharpenCentre(20000, 43040), 0);
    // Half the contrast, half the strength: mean 25120, (20000 - 25120) x 0.5 + 20000.
    EXPECT_EQ(SharpenCentre(20000, 25760), 17440);
}

TEST(CIBFaceSharpness, AMaskEndingOnePixelPastTheImageIsApplied) {
    Image src, dst;
    Textured(src, 40, 30);
    IBCopyImage(src, dst);
    std::vector<uint8_t> mask(2 * 2, 255);
    UsmTable t{};
    t.mask = mask.data();
    t.size = t.capacity = 4;
    t.width = t.height = 2;
    t.x = 39;
    t.y = 29;
    t.amount = 1.0;
    t.usable = true;
    t.radius = 1;
    CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &t);
    EXPECT_NE(dst.RowPtr(29)[3 * 39], src.RowPtr(29)[3 * 39]);
    t.x = 40;
    ExpectIBThrow([&] { CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &t); }, 3);
}

// A valid quadrangle that is not a parallelogram: centre x 5, semi-axis 20, so its ellipse
// reaches 15 pixels left of the image.
TEST(CIBFaceSharpness, AOneQuadrangleMaskIsCutToTheImage) {
    Image src, dst;
    Textured(src, 64, 64);
    IBCopyImage(src, dst);
    CIBQuadrangle q;
    q.topLeft = {0, 10};
    q.topRight = {40, 10};
    q.bottomLeft = {0, 50};
    q.bottomRight = {10, 50};
    ASSERT_TRUE(IBQuadrangle_IsValid(&q, 64, 64, nullptr));
    Table t;
    CIBFaceSharpness::CIBMakeUnSharpMask(&src, &q, CIBUSMTARGET_FACE, 10, t.t);
    ASSERT_TRUE(t.t.usable);
    EXPECT_EQ(t.t.x, 0);
    CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &t.t);
    // Centre (5, 30), P = 20 across, Q = 20 down.
    int changed = 0, outside = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool moved = !std::equal(src.RowPtr(y) + 3 * x, src.RowPtr(y) + 3 * x + 3,
                                           dst.RowPtr(y) + 3 * x);
            const double u = (x - 5) / 20.0, v = (y - 30) / 20.0;
            changed += moved;
            outside += moved && u * u + v * v > 1.0;
        }
    }
    EXPECT_GT(changed, 300);
    EXPECT_EQ(outside, 0);
}

}  // namespace

namespace {

// A face turned either way is sharpened: the direction's magnitude decides whether it is
// degenerate, not its sign.
TEST(CIBFaceSharpness, FacesTurnedEitherWayGetAMask) {
    Image img;
    img.Create(120, 120);
    for (int rise : {10, -10}) {
        SCOPED_TRACE(rise);
        CIBFaceArray faces;
        CIBFacePosition f;
        f.topLeft = {30, 40};
        f.topRight = {70, 40 + rise};
        f.bottomLeft = {30 - rise, 80};
        f.bottomRight = {70 - rise, 80 + rise};
        ASSERT_TRUE(IBQuadrangle_IsValid(&f, 120, 120, nullptr));
        faces.InsertAt(0, f);
        Table t;
        CIBFaceSharpness::CIBMakeUnSharpMask(&img, &faces, 5, t.t);
        ASSERT_TRUE(t.t.usable);
        const int cx = (30 + 70 - rise) / 2, cy = (40 + 80 + rise) / 2;
        EXPECT_EQ(t.t.mask[cy * 120 + cx], 255);
    }
}

}  // namespace

namespace {

// Every pixel of a full mask against the rule computed directly: the nine samples at
// distance r, the mean of the (2r + 1)^2 square cut to the image by integer division.
TEST(CIBFaceSharpness, ApplicationMatchesTheRuleEverywhere) {
    struct Case {
        int w, h, r;
        bool fullRange;  // samples over the whole 16 bits, so that the limits are reached
    };
    for (const Case& cs : std::vector<Case>{
             {61, 37, 1, false}, {61, 37, 3, false}, {61, 37, 20, false}, {203, 97, 5, true}}) {
        const int w = cs.w, h = cs.h, r = cs.r;
        SCOPED_TRACE(r);
        Image src, dst;
        Textured(src, w, h);
        if (cs.fullRange) {
            uint32_t seed = 11;
            for (int y = 0; y < h; ++y) {
                for (int i = 0; i < 3 * w; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    src.RowPtr(y)[i] = static_cast<uint16_t>(seed >> 16);
                }
            }
        }
        IBCopyImage(src, dst);
        std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i * 37 % 256);
        UsmTable t{};
        t.mask = mask.data();
        t.size = t.capacity = w * h;
        t.width = w;
        t.height = h;
        t.amount = 1.0;
        t.usable = true;
        t.radius = r;
        CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &t);
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int m = mask[static_cast<size_t>(y * w + x)];
                const uint16_t* p = src.RowPtr(y) + 3 * x;
                int64_t diff = 0;
                int n = 0;
                for (int j = -1; j <= 1; ++j) {
                    for (int k = -1; k <= 1; ++k) {
                        const int xx = x + k * r, yy = y + j * r;
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                        const uint16_t* q = src.RowPtr(yy) + 3 * xx;
                        for (int c = 0; c < 3; ++c) diff += std::abs(q[c] - p[c]);
                        ++n;
                    }
                }
                const double strength =
                    std::min(1.0, static_cast<double>(diff) / ((n - 1) * 11520.0)) * (m / 255.0);
                for (int c = 0; c < 3; ++c) {
                    int64_t sum = 0, count = 0;
                    for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
                        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                            sum += src.RowPtr(yy)[3 * xx + c];
                            ++count;
                        }
                    }
                    const int v = p[c];
                    const int mean = static_cast<int>(sum / count);
                    int e = static_cast<int>((v - mean) * strength + v + 0.5);
                    e = e < 1 ? 0 : (e > 65279 ? 65280 : e);
                    if (m == 0) e = v;
                    if (dst.RowPtr(y)[3 * x + c] != e) ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// The rule computed directly for every pixel of the table's mask inside the image, on a
// destination that held `before`: the contrast against the samples r pixels away that lie in
// the image, the mean of the (2r + 1)^2 square cut to the image by integer division (its sum
// from a summed-area table), and the
// strength amount x contrast x m / 255; a pixel of weight 0 keeps the destination's value.
constexpr std::pair<int, int> kCompass[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

std::vector<uint16_t> RuleApplied(Image& src, const std::vector<uint16_t>& before,
                                  const UsmTable& t) {
    const int w = src.GetWidth(), h = src.GetHeight(), r = t.radius;
    std::vector<uint16_t> out = before;
    const auto at = [&](int x, int y, int c) -> int { return src.RowPtr(y)[3 * x + c]; };
    // Summed-area table of each channel: entry (x, y) sums the columns < x of the rows < y.
    std::vector<int64_t> table(static_cast<size_t>(3) * (w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const auto entry = [&](int xx, int yy) -> int64_t& {
                    return table[static_cast<size_t>(3 * (yy * (w + 1) + xx) + c)];
                };
                entry(x + 1, y + 1) = at(x, y, c) + entry(x, y + 1) + entry(x + 1, y) - entry(x, y);
            }
        }
    }
    for (int y = t.y; y < std::min(h, t.y + t.height); ++y) {
        for (int x = t.x; x < std::min(w, t.x + t.width); ++x) {
            const int m = t.mask[static_cast<size_t>((y - t.y) * t.width + (x - t.x))];
            if (m == 0) continue;
            // The eight neighbours r pixels away that lie in the image.
            int64_t diff = 0;
            int neighbours = 0;
            for (const auto& [dx, dy] : kCompass) {
                const int xx = x + dx * r, yy = y + dy * r;
                if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                for (int c = 0; c < 3; ++c) diff += std::abs(at(xx, yy, c) - at(x, y, c));
                ++neighbours;
            }
            const double contrast =
                std::min(1.0, static_cast<double>(diff) / (neighbours * 11520.0));
            const double strength = t.amount * contrast * (m / 255.0);
            const int xa = std::max(0, x - r), xb = std::min(w - 1, x + r) + 1;
            const int ya = std::max(0, y - r), yb = std::min(h - 1, y + r) + 1;
            const int64_t count = static_cast<int64_t>(xb - xa) * (yb - ya);
            for (int c = 0; c < 3; ++c) {
                const auto area = [&](int xx, int yy) {
                    return table[static_cast<size_t>(3 * (yy * (w + 1) + xx) + c)];
                };
                const int64_t sum = area(xb, yb) - area(xa, yb) - area(xb, ya) + area(xa, ya);
                const int v = at(x, y, c);
                const int mean = static_cast<int>(sum / count);
                const double e = (v - mean) * strength + v + 0.5;
                out[static_cast<size_t>(3 * (y * w + x) + c)] =
                    static_cast<uint16_t>(e >= 65280 ? 65280 : (e > 0 ? static_cast<int>(e) : 0));
            }
        }
    }
    return out;
}

// Random pixels whose spread changes from row band to row band (so that the contrast takes
// values below and at full strength), elliptical masks of odd sizes, turned and cut by the
// image's edges, and a hand-made mask with scattered zeros ending one pixel past the image,
// each at several radii and amounts: every sample must be the rule's, in whatever groups and
// remainders the application splits a row.
TEST(CIBFaceSharpness, EllipsesNearTheEdgesMatchTheRuleSampleForSample) {
    const int w = 157, h = 83;
    uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    Image src, dst;
    src.SetColorSpace(CIBImageBase::CS_SRGB);
    src.Create(w, h);
    const int spreads[] = {300, 2500, 9000, 30000, 65535};
    for (int y = 0; y < h; ++y) {
        const int spread = spreads[(y / 7) % 5];
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int base = 20000 + 90 * x + 60 * y + 5000 * c;
                const int v = base + static_cast<int>(next() % (2 * spread + 1)) - spread;
                src.RowPtr(y)[3 * x + c] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
            }
        }
    }
    std::vector<uint16_t> before(static_cast<size_t>(3) * w * h);
    for (uint16_t& v : before) v = static_cast<uint16_t>(next());

    std::vector<Table> tables(5);
    // Quadrangles: one reaching past the left and top edges, one turned, one at the bottom
    // right corner; and two faces of an image-sized mask.
    const CIBFacePosition nearCorner = IBFaceRect(0, 0, 37, 29);
    CIBFacePosition turned;
    turned.topLeft = {60, 20};
    turned.topRight = {101, 35};
    turned.bottomLeft = {46, 59};
    turned.bottomRight = {87, 74};
    const CIBFacePosition farCorner = IBFaceRect(118, 50, 156, 82);
    CIBFaceSharpness::CIBMakeUnSharpMask(&src, &nearCorner, CIBUSMTARGET_FACE, 10, tables[0].t);
    CIBFaceSharpness::CIBMakeUnSharpMask(&src, &turned, CIBUSMTARGET_REGION, 7, tables[1].t);
    CIBFaceSharpness::CIBMakeUnSharpMask(&src, &farCorner, CIBUSMTARGET_FACE, 3, tables[2].t);
    CIBFaceArray faces;
    faces.InsertAt(0, IBFaceRect(9, 40, 52, 81));
    faces.InsertAt(1, turned);
    CIBFaceSharpness::CIBMakeUnSharpMask(&src, &faces, 10, tables[3].t);
    // Scattered zeros and runs of them, starting at an odd place, one column past the image.
    UsmTable& hand = tables[4].t;
    hand.width = w - 5 + 1;
    hand.height = h - 3;
    hand.size = hand.capacity = hand.width * hand.height;
    hand.mask = static_cast<uint8_t*>(IBAlloc(static_cast<unsigned long>(hand.size)));
    for (int i = 0; i < hand.size; ++i) {
        const uint32_t v = next();
        hand.mask[i] = (v % 11 == 0 || (i / 13) % 9 == 4) ? 0 : static_cast<uint8_t>(v >> 4);
    }
    hand.x = 5;
    hand.y = 3;
    hand.usable = true;

    int changed = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        UsmTable& t = tables[i].t;
        ASSERT_TRUE(t.usable) << i;
        for (const int r : {1, 2, 5, 9, 30}) {
            for (const double amount : {1.0, 0.625, 2.5}) {
                SCOPED_TRACE(testing::Message()
                             << "table " << i << " r " << r << " amount " << amount);
                t.radius = r;
                t.amount = amount;
                dst.SetColorSpace(CIBImageBase::CS_SRGB);
                dst.Create(w, h);
                for (int y = 0; y < h; ++y) {
                    std::copy_n(&before[static_cast<size_t>(3 * y * w)], 3 * w, dst.RowPtr(y));
                }
                CIBFaceSharpness::CIBFaceSharpnessCorrect(&src, &dst, &t);
                const std::vector<uint16_t> want = RuleApplied(src, before, t);
                int mismatches = 0;
                for (int y = 0; y < h; ++y) {
                    for (int k = 0; k < 3 * w; ++k) {
                        const uint16_t got = dst.RowPtr(y)[k];
                        const size_t at = static_cast<size_t>(3 * y * w + k);
                        if (got != want[at]) ++mismatches;
                        if (got != before[at]) ++changed;
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
    EXPECT_GT(changed, 100000);
}

}  // namespace

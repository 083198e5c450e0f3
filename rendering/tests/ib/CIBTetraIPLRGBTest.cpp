// Tests of CIBTetraIPLRGB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "IBTestPhoto.h"
#include "IBTestUtil.h"
#include "Image/CIBTetraIPLRGB.h"

namespace {

void Fill(CIBImageRAW8_8& image, int width, int height, const std::vector<uint16_t>& samples) {
    image.Create(width, height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(samples.begin() + static_cast<int64_t>(y) * width * 3, width * 3,
                    image.RowPtr(y));
    }
}

std::vector<uint16_t> Samples(CIBImageRAW8_8& image) {
    std::vector<uint16_t> out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        out.insert(out.end(), image.RowPtr(y), image.RowPtr(y) + image.GetWidth() * 3);
    }
    return out;
}

// Tetrahedral interpolation written the other way round: walk from the base node along the
// axes in falling weight order. Ties may be walked either way, the sum is the same.
template <typename Table>
int32_t ReferenceSum(const Table& t, int32_t kR, int32_t kG, int32_t kB, int channel) {
    // Samples past the last node count as the last node.
    const int32_t k[3] = {std::min(kR, Table::kLastPosition), std::min(kG, Table::kLastPosition),
                          std::min(kB, Table::kLastPosition)};
    int axis[3] = {0, 1, 2};
    const int32_t* w = t.GetWeightTable();
    std::stable_sort(axis, axis + 3, [&](int a, int b) { return w[k[a]] > w[k[b]]; });
    int node[3];
    for (int a = 0; a < 3; ++a) {
        node[a] = t.GetIndexTable()[k[a]];
    }
    auto value = [&] {
        return static_cast<int32_t>(
            t.GetTable()[Table::NodeStart(node[0], node[1], node[2]) + channel]);
    };
    int32_t sum = value() * (1024 - w[k[axis[0]]]);
    for (int step = 0; step < 3; ++step) {
        ++node[axis[step]];
        const int32_t next = step < 2 ? w[k[axis[step + 1]]] : 0;
        sum += value() * (w[k[axis[step]]] - next);
    }
    return sum;
}

TEST(CIBTetraIPLRGB, IdentityTableOnEightEightSamples) {
    CIB3DRGB t;
    t.SetStraightTable();
    // Per sample value: what the identity table answers. Below 240.0 the two lowest bits are
    // lost; in the last, narrower cell a sample comes out a little low; 255.0 is exact.
    const struct {
        uint16_t in, out;
    } cases[] = {{0, 0},         {3, 0},         {4095, 4092},   {4096, 4096},
                 {32769, 32768}, {61439, 61436}, {61440, 61440}, {61447, 61443},
                 {62000, 61998}, {65279, 65276}, {65280, 65280}, {65535, 65280}};
    std::vector<uint16_t> in;
    for (const auto& c : cases) {
        in.insert(in.end(), {c.in, c.in, c.in});
    }
    // Channels that differ from each other still map one by one.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& other = cases[(i + 3) % std::size(cases)];
        const auto& third = cases[(i + 7) % std::size(cases)];
        in.insert(in.end(), {cases[i].in, other.in, third.in});
    }
    const int n = static_cast<int>(in.size() / 3);
    CIBImageRAW8_8 src, dst;
    Fill(src, n, 1, in);
    dst.Create(n, 1);
    CIB_TetraIPLRGB(&src, &dst, &t, nullptr);
    const std::vector<uint16_t> out = Samples(dst);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const size_t mixed = std::size(cases) + i;
        EXPECT_EQ(out[i * 3 + 0], cases[i].out) << cases[i].in;
        EXPECT_EQ(out[i * 3 + 2], cases[i].out) << cases[i].in;
        EXPECT_EQ(out[mixed * 3 + 0], cases[i].out) << cases[i].in;
        EXPECT_EQ(out[mixed * 3 + 1], cases[(i + 3) % std::size(cases)].out);
        EXPECT_EQ(out[mixed * 3 + 2], cases[(i + 7) % std::size(cases)].out);
    }
}

TEST(CIBTetraIPLRGB, AnyTableMatchesTheReferenceWalkTiesAndTopsIncluded) {
    CIB3DRGB t;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> node(0, 65280);
    for (int i = 0; i < CIB3DRGB::kNodeValues; ++i) {
        t.GetTable()[i] = static_cast<unsigned short>(node(rng));
    }
    t.SetFilled(true);
    // Random samples, and samples that tie two or three weights (equal low bits, which may
    // also run past the last node), or sit on the last node.
    std::uniform_int_distribution<int> sample(0, 65280);
    std::vector<uint16_t> in;
    for (int i = 0; i < 3000; ++i) {
        uint16_t r = static_cast<uint16_t>(sample(rng)), g = static_cast<uint16_t>(sample(rng)),
                 b = static_cast<uint16_t>(sample(rng));
        switch (i % 5) {
            case 1:
                g = static_cast<uint16_t>((g & 0xF000) | (r & 0x0FFF));
                break;
            case 2:
                b = static_cast<uint16_t>((b & 0xF000) | (g & 0x0FFF));
                break;
            case 3:
                g = static_cast<uint16_t>((g & 0xF000) | (r & 0x0FFF));
                b = static_cast<uint16_t>((b & 0xF000) | (r & 0x0FFF));
                break;
            case 4:
                r = 65280;
                break;
            default:
                break;
        }
        in.insert(in.end(), {r, g, b});
    }
    const int n = static_cast<int>(in.size() / 3);
    CIBImageRAW8_8 src, dst;
    Fill(src, n, 1, in);
    dst.Create(n, 1);
    CIB_TetraIPLRGB(&src, &dst, &t, nullptr);
    const std::vector<uint16_t> out = Samples(dst);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int32_t want = ReferenceSum(t, in[i * 3], in[i * 3 + 1], in[i * 3 + 2], c) >> 10;
            ASSERT_EQ(out[i * 3 + c], want) << i << " " << in[i * 3] << "," << in[i * 3 + 1] << ","
                                            << in[i * 3 + 2] << " c" << c;
        }
    }
}

// Rows of every width from 1 to 19 pixels (every remainder after whole groups of pixels taken
// at once, and the last pixels of a row), samples over the whole 16-bit range (past the last
// node too) and the rectangle's left edge inside the row, into another image and in place; then
// every sample value of each channel.
TEST(CIBTetraIPLRGB, EveryRowWidthMatchesTheReferenceWalk) {
    CIB3DRGB t;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> node(0, 65535);
    for (int i = 0; i < CIB3DRGB::kNodeValues; ++i) {
        t.GetTable()[i] = static_cast<unsigned short>(node(rng));
    }
    t.SetFilled(true);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (int width = 1; width <= 19; ++width) {
        for (const int left : {0, 1}) {
            const int height = 3, full = width + left;
            std::vector<uint16_t> in(static_cast<size_t>(full) * height * 3);
            for (auto& v : in) v = static_cast<uint16_t>(sample(rng));
            CIBImageRAW8_8 src, dst, same;
            Fill(src, full, height, in);
            Fill(same, full, height, in);
            dst.Create(width, height);
            CIBRect area{left, 0, full, height};
            CIB_TetraIPLRGB(&src, &dst, &t, &area);
            CIB_TetraIPLRGB(&same, &same, &t, &area);
            int mismatches = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint16_t* p = &in[(static_cast<size_t>(y) * full + left + x) * 3];
                    for (int c = 0; c < 3; ++c) {
                        const int32_t want = ReferenceSum(t, p[0], p[1], p[2], c) >> 10;
                        mismatches += dst.RowPtr(y)[3 * x + c] != want;
                        mismatches += same.RowPtr(y)[3 * x + c] != want;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << "width " << width << " left " << left;
        }
    }
    // Every sample value in each channel once, the others random.
    for (int channel = 0; channel < 3; ++channel) {
        const int n = 65536;
        std::vector<uint16_t> in(static_cast<size_t>(n) * 3);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                in[3 * i + c] = static_cast<uint16_t>(c == channel ? i : sample(rng));
            }
        }
        CIBImageRAW8_8 src, dst;
        Fill(src, n, 1, in);
        dst.Create(n, 1);
        CIB_TetraIPLRGB(&src, &dst, &t, nullptr);
        int mismatches = 0;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int32_t want =
                    ReferenceSum(t, in[3 * i], in[3 * i + 1], in[3 * i + 2], c) >> 10;
                mismatches += dst.RowPtr(0)[3 * i + c] != want;
            }
        }
        EXPECT_EQ(mismatches, 0) << "every value of channel " << channel;
    }
}

class TetraRectangle : public testing::Test {
protected:
    void SetUp() override {
        t.SetStraightTable();
        std::vector<uint16_t> in(40 * 30 * 3);
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<uint16_t>((i * 4 + 1) % 61440);  // identity answers v - 1
        }
        Fill(src, 40, 30, in);
        dst.Create(20, 5);
        std::fill_n(dst.RowPtr(0), 20 * 5 * 3, uint16_t{7});
    }
    CIB3DRGB t;
    CIBImageRAW8_8 src, dst;
};

TEST_F(TetraRectangle, WritesTheAreaToTheDestinationOrigin) {
    CIBRect r{10, 20, 30, 25};
    CIB_TetraIPLRGB(&src, &dst, &t, &r);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 60; ++x) {
            ASSERT_EQ(dst.RowPtr(y)[x], src.RowPtr(20 + y)[30 + x] - 1) << y << "," << x;
        }
    }
}

TEST_F(TetraRectangle, EmptyAreasWriteNothing) {
    for (CIBRect r : {CIBRect{10, 20, 30, 20}, CIBRect{10, 21, 30, 20}, CIBRect{30, 20, 30, 25},
                      CIBRect{100, 100, 100, 100}}) {
        CIB_TetraIPLRGB(&src, &dst, &t, &r);
    }
    EXPECT_EQ(Samples(dst), std::vector<uint16_t>(300, 7));
}

TEST_F(TetraRectangle, BadRectanglesSmallDestinationsAndUnfilledTablesAreRefused) {
    for (CIBRect r : {CIBRect{-1, 0, 19, 5}, CIBRect{21, 0, 41, 5}, CIBRect{0, 26, 20, 31},
                      CIBRect{0, -1, 20, 4}, CIBRect{0, 0, 21, 5}, CIBRect{0, 0, 20, 6}}) {
        ExpectIBThrow([&] { CIB_TetraIPLRGB(&src, &dst, &t, &r); }, 3);
    }
    ExpectIBThrow([&] { CIB_TetraIPLRGB(&src, &dst, &t, nullptr); }, 3);  // 40 x 30 into 20 x 5
    CIBImageRAW8_8 none;
    CIBRect r{0, 0, 20, 5};
    ExpectIBThrow([&] { CIB_TetraIPLRGB(&src, &none, &t, &r); }, 3);
    CIB3DRGB fresh;
    ExpectIBThrow([&] { CIB_TetraIPLRGB(&src, &dst, &fresh, &r); }, 3);
    t.Delete();
    t.SetUpLUT();
    ExpectIBThrow([&] { CIB_TetraIPLRGB(&src, &dst, &t, &r); }, 3);
    EXPECT_EQ(Samples(dst), std::vector<uint16_t>(300, 7));
}

// The extended table filled with its own node colours, in 10.6.
void StraightExtended(CIB3DexsRGB& t) {
    auto value = [](int n) { return static_cast<short>(std::min(-128 + 16 * n, 383) * 64); };
    for (int r = 0; r < 33; ++r) {
        for (int g = 0; g < 33; ++g) {
            for (int b = 0; b < 33; ++b) {
                short* v = t.GetTable() + CIB3DexsRGB::NodeStart(r, g, b);
                v[0] = value(r);
                v[1] = value(g);
                v[2] = value(b);
            }
        }
    }
    t.SetFilled(true);
}

template <typename Image, typename Table>
std::vector<int> ApplyToGreys(Table& t, const std::vector<int>& greys) {
    Image image;
    image.Create(static_cast<int>(greys.size()), 1);
    using S = typename Image::sample_type;
    for (size_t i = 0; i < greys.size(); ++i) {
        std::fill_n(image.RowPtr(0) + i * 3, 3, static_cast<S>(greys[i]));
    }
    CIB_TetraIPLRGB(&image, &image, &t, nullptr);  // in place
    std::vector<int> out;
    for (size_t i = 0; i < greys.size(); ++i) {
        out.push_back(image.RowPtr(0)[i * 3 + 1]);
    }
    return out;
}

TEST(CIBTetraIPLRGB, OtherLayoutsAndTheExtendedTable) {
    CIB3DexsRGB exs;
    StraightExtended(exs);
    CIB3DRGB rgb;
    rgb.SetStraightTable();
    // Signed 10.6 through the extended table; beyond -128.0 and 383.0 the ends hold.
    EXPECT_EQ((ApplyToGreys<CIBImageEXSRGB48>(exs, {-8192, -9000, 0, 1000, 24512, 30000})),
              (std::vector<int>{-8192, -8192, 0, 1000, 24512, 24512}));
    // 8.8 through the extended table: a quarter of the precision, the same scale.
    EXPECT_EQ((ApplyToGreys<CIBImagesRAW8_8>(exs, {0, 4095, 32768, 65280, 65535})),
              (std::vector<int>{0, 4092, 32768, 65280, 65532}));
    // Signed 10.6 through the 8.8 table: negative samples take the lowest node.
    EXPECT_EQ((ApplyToGreys<CIBImageEXSRGB48>(rgb, {-64, 0, 1023, 8192, 16320, 20000})),
              (std::vector<int>{0, 0, 1023, 8192, 16320, 16320}));
    EXPECT_EQ((ApplyToGreys<CIBImageYCC24>(rgb, {0, 1, 128, 239, 240, 254, 255})),
              (std::vector<int>{0, 1, 128, 239, 240, 253, 255}));
}

TEST(CIBTetraIPLRGB, IdentityOnARealPhotoMovesSamplesOnlyByTheLastCellsRounding) {
    IBTestPhoto photo;
    ASSERT_TRUE(photo.Load("coffee.png"));
    // 8.8 samples with the 8-bit value in the high byte and a spread of fractions below it,
    // so that every cell and every position within a cell is reached.
    std::vector<uint16_t> in(photo.rgb.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const int v = photo.rgb[i] << 8 | static_cast<int>((i * 37) & 0xFF);
        in[i] = static_cast<uint16_t>(std::min(v, 65280));
    }
    CIBImageRAW8_8 src, dst;
    Fill(src, photo.width, photo.height, in);
    dst.Create(photo.width, photo.height);
    CIB3DRGB t;
    t.SetStraightTable();
    CIB_TetraIPLRGB(&src, &dst, &t, nullptr);
    const std::vector<uint16_t> out = Samples(dst);
    int maxDrop = 0;
    size_t zeros = 0, tops = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_LE(out[i], in[i]) << i;
        maxDrop = std::max(maxDrop, in[i] - out[i]);
        if (in[i] == 0) {
            ++zeros;
            ASSERT_EQ(out[i], 0);
        }
        if (in[i] == 65280) {
            ++tops;
            ASSERT_EQ(out[i], 65280);
        }
        if (in[i] < 61440) {
            ASSERT_EQ(out[i], in[i] & ~3) << i;
        }
    }
    // In the last cell the weight (15 units over 1024 steps) and the sum are both truncated:
    // together at most 4 below the sample.
    EXPECT_LE(maxDrop, 4);
    EXPECT_GT(zeros + tops, 0u);
}

}  // namespace

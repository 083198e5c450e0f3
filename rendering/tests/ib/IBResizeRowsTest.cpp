// Tests of IBResizeRows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Function/Effect/CIBEffectTool.h"
#include "Function/Effect/IBEffectTables.h"
#include "Function/Effect/IBResizeRows.h"

// The row kernels of the resize passes against the per-sample arithmetic written out plainly, on
// random rows and tables, samples up to 65535 so that the limits are reached.
namespace {

using ib_effect::AreaTable;
using ib_effect::LinearTable;

// Samples lie three to a pixel, so the row holds 3 * pixels values drawn evenly from 0 to 65535.
// Zero pixels give an empty row, which the accumulation test below relies on.
std::vector<uint16_t> RandomRow(std::mt19937& rng, int pixels) {
    std::uniform_int_distribution<int> sample(0, 65535);
    std::vector<uint16_t> row(3 * static_cast<size_t>(pixels));
    for (auto& v : row) v = static_cast<uint16_t>(sample(rng));
    return row;
}

// Both limits are inclusive. The value comes in as a signed int, so results below 0 or above 65535
// are still exact before they are limited.
int Clip(int v, int high) {
    return v < 0 ? 0 : (v > high ? high : v);
}

TEST(IBResizeRows, LinearRowEqualsThePlainArithmetic) {
    std::mt19937 rng(20261227);
    // Sizes from 1 to 160 are drawn independently, so enlargements, reductions and one-pixel rows
    // all come up with the same kernel.
    std::uniform_int_distribution<int> size(1, 160);
    for (int round = 0; round < 400; ++round) {
        const int s = size(rng), d = size(rng);
        // 65280 is 255 * 256, the top level in 8.8 samples. The rounds with random fractions are
        // all odd, so they run with 65535.
        const int high = round % 2 == 0 ? 65280 : 65535;
        LinearTable t(s, d);
        // Every fourth round: fractions of either sign and copies anywhere.
        if (round % 4 == 3) {
            std::uniform_real_distribution<double> frac(-1.0, 1.0);
            for (int i = 0; i < d; ++i) {
                t.f[i] = frac(rng);
                // Copies set by the table must stay set: a sample that is not a copy reads the
                // pixel after t.c[i], and with s = 1 there is no such pixel.
                t.copy[i] = t.copy[i] || rng() % 5 == 0;
            }
        }
        const std::vector<uint16_t> in = RandomRow(rng, s);
        std::vector<uint16_t> out(3 * static_cast<size_t>(d));
        IB_LinearRow3(in.data(), s, out.data(), d, t.c.data(), t.f.data(), t.copy.data(), high);
        for (int i = 0; i < d; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int a = in[3 * t.c[i] + k];
                // The scaled difference is cut towards zero before it is added, not after. With a
                // = 10, a neighbour of 7 and f = 0.5, -1.5 becomes -1 and the result is 9; cutting
                // the finished sum of 8.5 would give 8.
                const int expected =
                    t.copy[i]
                        ? a
                        : Clip(a + static_cast<int>((in[3 * t.c[i] + 3 + k] - a) * t.f[i]), high);
                ASSERT_EQ(out[3 * i + k], expected) << s << " -> " << d << " at " << i << "/" << k;
            }
        }
    }
}

TEST(IBResizeRows, AreaRowEqualsThePlainArithmetic) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> size(2, 400);
    for (int round = 0; round < 400; ++round) {
        const int s = size(rng);
        // The output is strictly narrower than the input. Since s is at least 2, the range from 1
        // to s - 1 is never empty.
        const int d = std::uniform_int_distribution<int>(1, s - 1)(rng);
        const AreaTable t(s, d);
        const std::vector<uint16_t> in = RandomRow(rng, s);
        std::vector<uint16_t> out(3 * static_cast<size_t>(d));
        IB_AreaRow3(in.data(), s, out.data(), d, t.first.data(), t.last.data(), t.wFirst.data(),
                    t.wLast.data(), t.whole);
        for (int i = 0; i < d; ++i) {
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                // Each product is cut to an integer before it is added. Two samples of 3 with
                // weights of 0.5 give 1 + 1 = 2, not 3, so a kernel that adds first and cuts once
                // would fail here.
                for (int x = t.first[i]; x <= t.last[i]; ++x) {
                    // The first contributor is tested before the last, so when both are the same
                    // pixel it is counted once, with wFirst.
                    const double w = x == t.first[i]  ? t.wFirst[i]
                                     : x == t.last[i] ? t.wLast[i]
                                                      : t.whole;
                    // A contributor of weight zero is not read at all, so the expected value does
                    // not depend on what lies at its position.
                    if (w != 0.0) sum += static_cast<int>(in[3 * x + k] * w);
                }
                // This kernel takes no limit argument; its sums are held to 65280.
                ASSERT_EQ(out[3 * i + k], Clip(sum, 65280))
                    << s << " -> " << d << " at " << i << "/" << k;
            }
        }
    }
}

TEST(IBResizeRows, AreaAddRowEqualsThePlainArithmetic) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        // The count may be 0. The kernel is given samples, not pixels, hence the 3 * n below.
        const int n = static_cast<int>(rng() % 300);
        // The distribution excludes its upper bound, so the full weight of 1.0 gets a round of its
        // own.
        const double w = round == 0 ? 1.0 : weight(rng);
        const std::vector<uint16_t> in = RandomRow(rng, n), start = RandomRow(rng, n);
        // The kernel adds in place, so the starting values are kept apart for the expected sums.
        std::vector<uint16_t> acc = start;
        IB_AreaAddRow(acc.data(), in.data(), 3 * n, w);
        for (int k = 0; k < 3 * n; ++k) {
            // The sum wraps at 16 bits and is not limited: 60000 plus 20000 * 0.5 is 70000, which
            // is stored as 4464.
            ASSERT_EQ(acc[k], static_cast<uint16_t>(start[k] + static_cast<int>(in[k] * w)))
                << n << " at " << k;
        }
    }
}

TEST(IBResizeRows, MaskAreaAddRowEqualsThePlainArithmetic) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> weight(0.0, 1.0), start(0.0, 300.0);
    for (int round = 0; round < 200; ++round) {
        // A mask has one value per pixel, so n is passed to the kernel without the factor 3. The
        // accumulators are doubles here, and nothing is rounded to integers.
        const int n = static_cast<int>(rng() % 700);
        const double w = weight(rng);
        std::vector<uint8_t> in(n);
        std::vector<double> acc(n), expected(n);
        for (int k = 0; k < n; ++k) {
            in[k] = static_cast<uint8_t>(rng());
            acc[k] = start(rng);
            expected[k] = acc[k] + in[k] * w;
        }
        IB_AreaAddRow(acc.data(), in.data(), n, w);
        // The doubles are compared exactly, with no tolerance, so a change to the kernel that
        // alters even the last bit of a sum fails.
        ASSERT_EQ(acc, expected) << n;
    }
}

// The mask reduction (runs of 0 and 255 summed once per output) against the rule written out:
// each output the exact double sum of its contributors in order, rounded once.
TEST(IBResizeRows, MaskReductionEqualsThePlainArithmetic) {
    std::mt19937 rng(31);
    // With a single contributor the loop is empty, and the sum is right only while wLast is 0
    // there, as otherwise the pixel would count twice. The additions run from left to right
    // because their order can change the last bit of a double.
    const auto plain = [](const std::vector<double>& in, const AreaTable& t, int i) {
        const int a = t.first[i], b = t.last[i];
        double sum = in[a] * t.wFirst[i];
        for (int x = a + 1; x < b; ++x) sum += in[x] * t.whole;
        if (t.wLast[i] != 0.0) sum += in[b] * t.wLast[i];
        return sum;
    };
    // Halves round up: 99.5 gives 100. The limit catches a sum that floating-point error or
    // rounding carries past 255.
    const auto round8 = [](double sum) { return std::min(static_cast<int>(sum + 0.5), 255); };
    for (int round = 0; round < 60; ++round) {
        const int sw = 2 + static_cast<int>(rng() % 300), sh = 2 + static_cast<int>(rng() % 40);
        // Both sizes are at least 2 and both outputs at least one smaller, so each axis is a true
        // reduction, the case the area tables describe.
        const int dw = 1 + static_cast<int>(rng() % (sw - 1));
        const int dh = 1 + static_cast<int>(rng() % (sh - 1));
        CIBImageY8 mask;
        mask.Create(sw, sh);
        for (int y = 0; y < sh; ++y) {
            // Runs of 0 and of 255 of random lengths, now and then a soft value.
            for (int x = 0; x < sw;) {
                const int run = 1 + static_cast<int>(rng() % 40);
                // About one run in seven takes a random value; the others are split between 0 and
                // 255, the values that the reduction handles in runs.
                const int v = rng() % 7 == 0 ? static_cast<int>(rng() % 256) : (rng() % 2) * 255;
                for (int k = 0; k < run && x < sw; ++k, ++x)
                    mask.RowPtr(y)[x] = static_cast<uint8_t>(v);
            }
        }
        CIBImageY8 out;
        CIBEffectTool().ResizeFast(mask, out, dw, dh);
        const AreaTable across(sw, dw), down(sh, dh);
        // The rows are reduced first and rounded to whole levels before the columns are reduced.
        // With weights of one half, rows 0,1 and 0,0 become 1 and 0, and then 0.5 rounds to 1;
        // without the rounding in between, 0.25 would give 0.
        std::vector<std::vector<int>> mid(sh, std::vector<int>(dw));
        for (int y = 0; y < sh; ++y) {
            const std::vector<double> in(mask.RowPtr(y), mask.RowPtr(y) + sw);
            for (int i = 0; i < dw; ++i) mid[y][i] = round8(plain(in, across, i));
        }
        for (int x = 0; x < dw; ++x) {
            std::vector<double> column(sh);
            for (int y = 0; y < sh; ++y) column[y] = mid[y][x];
            for (int i = 0; i < dh; ++i) {
                ASSERT_EQ(out.RowPtr(i)[x], round8(plain(column, down, i)))
                    << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x << "," << i;
            }
        }
    }
}

}  // namespace

// Tests of the channel-table look-up of rows, through the caches and past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Function/IBToneUtil.h"

// The channel-table look-up of rows, written through the caches and past them.
namespace {

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

TEST(IBChannelTables, RowsWrittenPastTheCachesEqualPlainLookUps) {
    uint32_t state = 7;
    std::vector<uint16_t> tables[3];
    for (auto& t : tables) {
        t.resize(65536);
        for (auto& v : t) v = static_cast<uint16_t>(Next(state) % 65281);
    }
    const IBChannelTables joint(tables[0].data(), tables[1].data(), tables[2].data());
    // Rows of every length up to a few vectors, starting at every 2-byte step of a 16-byte
    // line, into a separate row and in place.
    for (int w = 1; w <= 40; ++w) {
        for (int shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(testing::Message() << w << " pixels, shift " << shift);
            std::vector<uint16_t> in(3 * w), out(3 * w + 8), expected(3 * w);
            for (int i = 0; i < 3 * w; ++i) {
                in[i] = static_cast<uint16_t>(Next(state) % 65536);
                expected[i] = tables[i % 3][in[i]];
            }
            uint16_t* d = out.data() + shift;
            joint.ApplyRow(in.data(), d, w, true);
            ASSERT_EQ(std::vector<uint16_t>(d, d + 3 * w), expected);
            joint.ApplyRow(in.data(), d, w, false);
            ASSERT_EQ(std::vector<uint16_t>(d, d + 3 * w), expected);
            std::copy(in.begin(), in.end(), d);
            joint.ApplyRow(d, d, w, true);
            ASSERT_EQ(std::vector<uint16_t>(d, d + 3 * w), expected);
        }
    }
}

}  // namespace

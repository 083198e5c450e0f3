// The noise reduction's fixed table of pseudo-random values.
#include "Function/AutoRevivo/IICN.h"

namespace {

// The first five values are fixed; the rest come from the example generator of the C
// standard (next = next * 1103515245 + 12345, value = (next / 65536) mod 32768) seeded with the
// fifth value, so the table is reproducible and built at compile time.
constexpr std::array<uint16_t, kIICN_RandCount> MakeRand() {
    std::array<uint16_t, kIICN_RandCount> t{};
    t[0] = 37;
    t[1] = 7718;
    t[2] = 21237;
    t[3] = 2436;
    t[4] = 8854;
    uint32_t next = 8854;
    for (int i = 5; i < kIICN_RandCount; ++i) {
        next = next * 1103515245u + 12345u;
        t[i] = static_cast<uint16_t>((next / 65536u) % 32768u);
    }
    return t;
}

}  // namespace

constexpr std::array<uint16_t, kIICN_RandCount> IICN_Rand = MakeRand();

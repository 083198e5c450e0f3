// Tests of CIBMakeFlag: the stage bits a new job entry raises, and which earlier runs it can join.
#include <gtest/gtest.h>

#include <array>

#include "CIBExec.h"
#include "IBTestUtil.h"

namespace {

using F = CIBProcessFlag;
using Words = std::array<uint32_t, 5>;

// The index is cast straight to the stage enumerator, so word k of a table row belongs to the
// stage whose value is k. Renumbering the enumerators would silently move every expectation to
// another stage.
CIBProcessFlag Flags(const Words& w) {
    CIBProcessFlag f;
    for (int k = 0; k < 5; ++k) f.setFlg(static_cast<F::JobFlag_t>(k), static_cast<int>(w[k]));
    return f;
}

// Words left out of an initialiser are zero, so an empty pair of braces means that no bit is
// raised at all. The three slots and the three reuse flags go with words 2, 3 and 4; words 0 and 1
// have no slot.
struct Case {
    const char* what;
    Words newWords;
    Words jobWords;
    std::array<int, 3> slots;
    // For word 2, new 0x10 on a cached 0x20 gives 0x30 without reuse, since 0x10 has to run before
    // what the slot already contains. New 0x20 on a cached 0x01 gives 0x20 alone, laid over the
    // slot.
    Words run;
    // Once a stage runs anything, the slots after it are refused, because their results were built
    // on the old one. Raising 0x20 again therefore drops slots holding 0x2 and 0x10, although both
    // match the committed words.
    std::array<bool, 3> reuse;
};

// With this value in a slot, the whole committed word runs again even when nothing new is raised.
constexpr int S = kIBStaleSlotWord;

// new, committed and slot words -> run words and reuse flags.
const Case kCases[] = {
    {"nothing new, slots hold what is committed",
     {},
     {1, 1, 0x20, 0x2, 0x10},
     {0x20, 0x2, 0x10},
     {},
     {true, true, true}},
    {"first entry in the correction stage runs alone on slot 0",
     {0, 0, 0x20, 0, 0},
     {},
     {0, 0, 0},
     {0, 0, 0x20, 0, 0},
     {true, false, false}},
    {"a bit dispatched after every cached one runs alone",
     {0, 0, 0x20, 0, 0},
     {0, 0, 0x01, 0, 0},
     {0x01, 0, 0},
     {0, 0, 0x20, 0, 0},
     {true, false, false}},
    {"a bit dispatched before a cached one rebuilds",
     {0, 0, 0x10, 0, 0},
     {0, 0, 0x20, 0, 0},
     {0x20, 0, 0},
     {0, 0, 0x30, 0, 0},
     {false, false, false}},
    {"the red-eye job changes how the cached automatic fix ran",
     {0, 0, 0x08, 0, 0},
     {0, 0, 0x01, 0, 0},
     {0x01, 0, 0},
     {0x44, 0x201, 0x09, 0, 0},
     {false, false, false}},
    {"contrast added to a cached brightness shares its curve",
     {0, 0, 0, 0, 0x200},
     {0, 0, 0, 0, 0x008},
     {0, 0, 0x008},
     {0, 0x80, 0, 0, 0x208},
     {true, true, false}},
    {"an effect added after a fish-eye rebuilds",
     {0, 0, 0, 0x800, 0},
     {0, 0, 0, 0x400, 0},
     {0, 0x400, 0},
     {0, 0, 0, 0xc00, 0},
     {true, false, false}},
    {"a fish-eye added after an effect runs alone",
     {0, 0, 0, 0x400, 0},
     {0, 0, 0, 0x800, 0},
     {0, 0x800, 0},
     {0, 0, 0, 0x400, 0},
     {true, true, false}},
    {"a bit that runs nothing never forces a rebuild",
     {0, 0, 0x400, 0, 0},
     {0, 0, 0x20, 0, 0},
     {0x20, 0, 0},
     {0, 0, 0x400, 0, 0},
     {true, false, false}},
    {"a job switched off: slot holds more than committed",
     {},
     {0, 0, 0x10, 0, 0},
     {0x30, 0, 0},
     {0, 0, 0x10, 0, 0},
     {false, false, false}},
    {"an undone job raises committed bits again",
     {0, 0, 0x20, 0, 0},
     {0, 0, 0x30, 0, 0},
     {0x30, 0, 0},
     {0, 0, 0x30, 0, 0},
     {false, false, false}},
    {"a changed correction rebuilds the later stages from it",
     {0, 0, 0x20, 0, 0},
     {0, 0, 0x20, 0x2, 0x10},
     {0x20, 0x2, 0x10},
     {0, 0, 0x20, 0x2, 0x10},
     {false, false, false}},
    {"stale slots rebuild every stage",
     {},
     {0, 0, 0x20, 0x2, 0x10},
     {S, S, S},
     {0, 0, 0x20, 0x2, 0x10},
     {false, false, false}},
    {"committed sensing runs again only for 0x04, 0x20, 0x40",
     {0x67, 0, 0, 0, 0},
     {0x63, 0, 0, 0, 0},
     {0, 0, 0},
     {0x64, 0, 0, 0, 0},
     {true, true, true}},
    {"committed parameter bits outside 0x7e9 do not run",
     {0, 0x616, 0, 0, 0},
     {0, 0x616, 0, 0, 0},
     {0, 0, 0},
     {0, 0x600, 0, 0, 0},
     {true, true, true}},
    {"a rebuilt backlight remakes its curve, a rebuilt face sharpness its mask",
     {0, 0, 0, 0, 0},
     {0, 0, 0x86, 0, 0},
     {S, 0, 0},
     {0x20, 0x68, 0x86, 0, 0},
     {false, false, false}},
    {"a rebuilt automatic fix remakes its scene, red eyes, tables and mask",
     {},
     {0x47, 0x601, 0x01, 0, 0},
     {S, 0, 0},
     {0x44, 0x201, 0x01, 0, 0},
     {false, false, false}},
};

TEST(CIBMakeFlag, RunWordsAndReuseFromNewCommittedAndSlotWords) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CIBProcessFlag run;
        // All flags start true, so a refused slot passes only if the call itself writes false.
        bool reuse[3] = {true, true, true};
        CIBMakeFlag(Flags(c.newWords), Flags(c.jobWords), c.slots.data(), run, reuse);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(static_cast<uint32_t>(run.getFlg(static_cast<F::JobFlag_t>(k))), c.run[k])
                << "stage " << k;
        }
        for (int s = 0; s < 3; ++s) EXPECT_EQ(reuse[s], c.reuse[s]) << "slot " << s;
    }
}

// The first stage word handed over is the new one, followed by the committed word and the slot. A
// parameter stage is refused with code 3. With 0x08 both committed and cached, the new 0x10 runs
// alone, and the flag that started false must come back true.
TEST(CIBMakeFlag, SetFlagTakesOnlyTheCorrectionStages) {
    int run = 0;
    bool reuse = false;
    ExpectIBThrow([&] { CIBSetFlag(F::JobFlgMakeParam, 1, 0, 0, run, reuse); }, 3);
    CIBSetFlag(F::JobFlgAdjustFast, 0x10, 0x08, 0x08, run, reuse);
    EXPECT_EQ(run, 0x10);
    EXPECT_TRUE(reuse);
}

}  // namespace

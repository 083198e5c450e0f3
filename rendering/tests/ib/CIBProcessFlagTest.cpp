// Tests of CIBProcessFlag: the five stage words of the correction pipeline and their bits.
#include <gtest/gtest.h>

#include "CIBExif.h"
#include "CIBProcessFlag.h"
#include "IBTestUtil.h"

namespace {

using F = CIBProcessFlag;

// Checks the bits that each job raises in the five stage words, the operations on those words, and
// the Exif rule for recognising Adobe RGB. Words gathers the five words in the order sensing,
// make-parameter, correct, late adjust, fast adjust, so a whole flag object can be compared with
// one array. The flag tests raise or clear jobs and compare these arrays; the Exif test stands
// apart and shares nothing with them.
std::array<int, 5> Words(const CIBProcessFlag& f) {
    return {f.getFlg(F::JobFlgSensing), f.getFlg(F::JobFlgMakeParam), f.getFlg(F::JobFlgCorrect),
            f.getFlg(F::JobFlgAdjustLate), f.getFlg(F::JobFlgAdjustFast)};
}

TEST(CIBProcessFlag, TableRowsAndSharedBits) {
    struct Row {
        int job;
        std::array<int, 5> words;
    };
    // Sensing bits may be shared: jobs 1 (0x47) and 14 (0x11) both hold 0x1. Job 0 raises nothing.
    const Row rows[] = {
        {0, {0, 0, 0, 0, 0}},       {1, {0x47, 0x601, 0x1, 0, 0}}, {6, {0, 0x100, 0, 0, 0x200}},
        {7, {0, 0x80, 0, 0, 0x8}},  {14, {0x11, 0x20, 0x2, 0, 0}}, {18, {0, 0x600, 0x400, 0, 0}},
        {26, {0, 0, 0, 0x4000, 0}}, {27, {0x380, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        CIBProcessFlag f;
        f.setUpFlg(row.job);
        EXPECT_EQ(Words(f), row.words) << row.job;
        f.setDownFlg(row.job);
        EXPECT_EQ(Words(f), (std::array<int, 5>{})) << row.job;
    }
    // In the three correction words every bit belongs to exactly one job.
    for (int stage = F::JobFlgCorrect; stage <= F::JobFlgAdjustFast; ++stage) {
        uint32_t seen = 0;
        for (int job = 1; job < F::kJobCount; ++job) {
            EXPECT_EQ(seen & F::JobFlgTable[job][stage], 0u) << job;
            seen |= F::JobFlgTable[job][stage];
        }
    }
}

TEST(CIBProcessFlag, Operations) {
    CIBProcessFlag f;
    f.setUpFlg(1);
    // Uses are not counted: 0x47 becomes 0x46 although job 1 was raised with that bit and not
    // cleared.
    f.setDownFlg(16);  // the shared face-detection bit goes
    EXPECT_EQ(Words(f), (std::array<int, 5>{0x46, 0x601, 0x1, 0, 0}));

    CIBProcessFlag g;
    // With a stage given, only that word is touched.
    g.setUpFlg(12, F::JobFlgMakeParam);
    EXPECT_EQ(Words(g), (std::array<int, 5>{0, 0x8, 0, 0, 0}));

    CIBProcessFlag h;
    h.setFlg(F::JobFlgSensing, 0x1);
    // Job 14 has 0x11 in this word and only 0x1 is set, so a single matching bit is enough.
    EXPECT_TRUE(h.isSetUpFlg(14, F::JobFlgSensing));
    h.setFlg(F::JobFlgAdjustLate, 0x80);
    // The combined value is returned but not stored. Had 0x84 been kept, the next line would give
    // 0x84 instead of 0x80.
    EXPECT_EQ(h.orFlg(F::JobFlgAdjustLate, 0x4), 0x84);
    EXPECT_EQ(h.andFlg(F::JobFlgAdjustLate, 0x84), 0x80);
    EXPECT_EQ(h.getFlg(F::JobFlgAdjustLate), 0x80);

    EXPECT_EQ(Words(f | g), (std::array<int, 5>{0x46, 0x609, 0x1, 0, 0}));
    EXPECT_EQ(Words(f & g), (std::array<int, 5>{0, 0x0, 0, 0, 0}));
    f |= h;
    EXPECT_EQ(Words(f), (std::array<int, 5>{0x47, 0x601, 0x1, 0x80, 0}));
    f.clearFlg();
    EXPECT_EQ(Words(f), (std::array<int, 5>{}));

    ExpectIBThrow([&] { f.setUpFlg(28); }, 3);
    // The stages run from 0 to 4, so 5 is the first value past the end.
    ExpectIBThrow([&] { f.getFlg(static_cast<F::JobFlag_t>(5)); }, 3);
}

// The rule compares the stored fields exactly: versions 220 and 300 both fail, and a gamma of
// 220/100 fails although it equals 22/10. Unset fields hold -1, so an empty record does not
// qualify.
TEST(CIBExif, AdobeRgbRule) {
    CIBExif exif;
    EXPECT_FALSE(exif.IsAdobeRGB());
    EXPECT_EQ(exif.flash, -1);
    EXPECT_EQ(exif.yCbCrCoefficients[2].denominator, -1);

    auto adobe = [] {
        CIBExif e;
        e.version = 221;
        e.colorSpace = 65535;
        e.whitePoint[0] = {313, 1000};
        e.whitePoint[1] = {329, 1000};
        const stCibRational primaries[6] = {{64, 100}, {33, 100}, {21, 100},
                                            {71, 100}, {15, 100}, {6, 100}};
        for (int i = 0; i < 6; ++i) e.primaryChromaticities[i] = primaries[i];
        e.gamma = {22, 10};
        return e;
    };
    EXPECT_TRUE(adobe().IsAdobeRGB());
    for (int version : {220, 300}) {
        CIBExif e = adobe();
        e.version = version;
        EXPECT_FALSE(e.IsAdobeRGB()) << version;
    }
    CIBExif e = adobe();
    e.gamma = {220, 100};
    EXPECT_FALSE(e.IsAdobeRGB());
    e.init();
    EXPECT_EQ(e.version, -1);
    EXPECT_EQ(e.gamma.numerator, -1);
}

}  // namespace

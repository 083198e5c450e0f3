// Tests of the automatic tone curve: interpreter, generators, decimal arithmetic, tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Function/AutoRevivo/IICC_ATC.h"
#include "Function/AutoRevivo/IICC_ATCTables.h"
#include "IBAutoFixScene.h"
#include "IBHandleFixture.h"
#include "IBTestUtil.h"

// The automatic tone curve: interpreter, generators and decimal arithmetic on crafted tables,
// and the library's committed tables.
namespace {

// One curve item: threshold on the shadow share, type, payload bytes.
struct Item {
    int threshold;
    int type;
    std::vector<int> payload;
};
// An entry is chosen by the combined measure within its group. It carries the gamma value, and its
// items are then chosen by the shadow share.
struct Entry {
    int threshold;
    int gamma;
    std::vector<Item> items;
};
// The outermost choice: a group is taken by comparing its white threshold with the measured white
// level.
struct Group {
    int white;
    std::vector<Entry> entries;
};

// A table in the byte format, with its length and check byte filled in.
std::vector<unsigned char> Table(const std::vector<Group>& groups, int k = 10, int low = 40,
                                 int high = 128) {
    std::vector<unsigned char> t = {0,
                                    0,
                                    static_cast<unsigned char>(k),
                                    static_cast<unsigned char>(low),
                                    static_cast<unsigned char>(high),
                                    static_cast<unsigned char>(groups.size())};
    // All counts come before any data: entries per group, then items per entry. Only with these
    // can a reader work out where the later blocks begin.
    for (const Group& g : groups) t.push_back(static_cast<unsigned char>(g.entries.size()));
    for (const Group& g : groups) {
        for (const Entry& e : g.entries) t.push_back(static_cast<unsigned char>(e.items.size()));
    }
    // The white thresholds therefore start at byte 6 + groups + entries, the offset that the test
    // of the committed tables uses.
    for (const Group& g : groups) t.push_back(static_cast<unsigned char>(g.white));
    for (const Group& g : groups) {
        for (const Entry& e : g.entries) {
            t.push_back(static_cast<unsigned char>(e.threshold));
            t.push_back(static_cast<unsigned char>(e.gamma));
        }
    }
    for (const Group& g : groups) {
        for (const Entry& e : g.entries) {
            for (const Item& i : e.items) {
                t.push_back(static_cast<unsigned char>(i.threshold));
                t.push_back(static_cast<unsigned char>(i.type));
                for (int b : i.payload) t.push_back(static_cast<unsigned char>(b));
            }
        }
    }
    // One is added for the check byte, which is not yet in the vector. The length must be written
    // before the sum is taken, because its two bytes, low byte first, are part of the sum. A table
    // with one group, one entry and one item without payload has 14 bytes; with white 255,
    // thresholds 255, gamma 110 and type 1 its bytes add up to 1071, so the check byte is 47.
    const size_t length = t.size() + 1;
    t[0] = static_cast<unsigned char>(length & 0xFF);
    t[1] = static_cast<unsigned char>(length >> 8);
    unsigned sum = 0;
    for (unsigned char b : t) sum += b;
    t.push_back(static_cast<unsigned char>(sum & 0xFF));
    return t;
}

// Payload of a polynomial item: six (mantissa, exponent) coefficients.
std::vector<int> Poly(std::initializer_list<std::pair<int, int>> coefs) {
    std::vector<int> p;
    for (auto [m, e] : coefs) {
        // The mantissa is stored as 24 bits in two's complement, high byte first, followed by one
        // byte of exponent. -425 with exponent -1 becomes FF FE 57 FF in hexadecimal.
        const unsigned u = static_cast<unsigned>(m) & 0xFFFFFF;
        p.insert(p.end(), {static_cast<int>(u >> 16), static_cast<int>((u >> 8) & 0xFF),
                           static_cast<int>(u & 0xFF), e & 0xFF});
    }
    while (p.size() < 24) p.push_back(0);
    return p;
}

// The constant term comes first: -425 * 0.1 = -42.5 and 1417 * 0.001 = 1.417, so the curve is
// 1.417 * x - 42.5. It crosses 0 just below level 30 and passes 255 at level 210.
std::vector<int> StretchPoly() {
    return Poly({{-425, -1}, {1417, -3}});
}

// An interpreter run with the given measures.
struct AtcRun {
    IICC_ATC atc{};
    IICC_ATCPARA para{};
    explicit AtcRun(const std::vector<unsigned char>& table, int white = 255, int combined = 0,
                    int shadow = 0) {
        // Only the address is stored, so the vector passed in must outlive the run. A temporary
        // given to the constructor would be gone before Go is called.
        atc.table = table.data();
        // The curve starts as the identity in 8.8 steps, with level i at i * 256.
        for (int i = 0; i < 256; ++i) atc.curve[i] = i * 256;
        para.white = static_cast<uint16_t>(white);
        para.combined = static_cast<uint16_t>(combined);
        para.shadowShare = static_cast<uint16_t>(shadow);
    }
    void Go() { IICC_Generate_Int_Table(&atc, &para, usIICC_Power_Table); }
};

// The gamma curve of a gamma value, computed independently with pow.
int GammaAt(int gamma, int i) {
    // The division is in integers: gamma 110 gives 10000 / 110 = 90, less 1 is 89, and so an
    // exponent of 0.89. Half a level is added before the factor 256, so level 255 would give
    // 65408, above the limit of 65280; the tests use this function at inner levels only.
    const int e = 10000 / gamma - 1;
    return static_cast<int>((std::pow(i / 255.0, 0.01 * e) * 255.0 + 0.5) * 256.0);
}

TEST(IICCAtc, DecimalArithmetic) {
    struct Case {
        const char* what;
        bool add;
        IICC_EXP_DATA a, b, want;
    };
    // A mantissa that is too long is shortened by (m + 5) / 10 while the exponent goes up by one:
    // 123456 becomes 12346, then 1235 with exponent 2. For -123456 the same rule gives -12345 and
    // then -1234. Sums are brought to exponent -4, so 99.2 is held as 992000, and 5 with exponent
    // -6 is too small to leave a trace.
    const Case cases[] = {
        {"small product", false, {12, 0}, {-3, 1}, {-36, 1}},
        {"product normalised twice", false, {141, 0}, {1417, -3}, {1998, -1}},  // 199797
        {"operand normalised first", false, {123456, 0}, {2, 0}, {2470, 2}},    // 1235 * 2
        {"negative mantissa: (m + 5) / 10 truncated", false, {-123456, 0}, {1, 0}, {-1234, 2}},
        {"add at exponent -4", true, {-425, -1}, {1417, -1}, {992000, -4}},
        {"add lowers precision above -4", true, {5, -6}, {1, 0}, {10000, -4}},
        {"add of zero leaves the sum", true, {7, 3}, {0, 5}, {7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both functions write through their pointers, so they work on copies of the constant
        // cases. The result is left in the first operand.
        IICC_EXP_DATA a = c.a, b = c.b;
        if (c.add) {
            IICC_fExp_Add(&a, &b);
        } else {
            IICC_fExp_Multi(&a, &b);
        }
        EXPECT_EQ(a.mantissa, c.want.mantissa);
        EXPECT_EQ(a.exponent, c.want.exponent);
    }
    IICC_EXP_DATA a{7, 3}, zero{0, 5};
    IICC_fExp_Add(&a, &zero);
    // The second operand is changed too: a zero has its exponent reset to 0. A caller cannot count
    // on it being left as it was.
    EXPECT_EQ(zero.exponent, 0);
}

TEST(IICCAtc, PolynomialStretch) {
    const auto t = Table({{255, {{255, 110, {{255, 3, StretchPoly()}}}}}});
    AtcRun r(t);
    r.Go();
    for (int x = 1; x < 256; ++x) {
        SCOPED_TRACE(x);
        // The expected level before clipping. At x = 29 it is -1.4 and gives 0; at x = 100 it is
        // 99.2, and with the half level added 99.7 * 256 = 25523 is expected.
        const double level = 1.417 * x - 42.5;
        if (x <= 29) {
            EXPECT_EQ(r.atc.curve[x], 0);
        } else if (x >= 210) {  // 255.07 and above clip
            EXPECT_EQ(r.atc.curve[x], 65280);
        } else {
            // the product keeps four or five digits: within 0.1 of a level
            EXPECT_NEAR(r.atc.curve[x], (level + 0.5) * 256, 0.1 * 256);
        }
    }
    EXPECT_EQ(r.atc.curve[0], 0);
}

TEST(IICCAtc, GroupEntryAndItemChoice) {
    // Group by white (109, 255); entries by combined measure (30, 255); items by shadow share.
    const auto t = Table({
        {109, {{30, 101, {{255, 1, {}}}}, {255, 102, {{255, 1, {}}}}}},
        {255, {{30, 103, {{255, 1, {}}}}, {255, 104, {{20, 1, {}}, {255, 2, {20}}}}}},
    });
    struct Case {
        const char* what;
        int white, combined, shadow, gamma;
        bool straight;
    };
    // The combined measure and the shadow share are in hundredths of the table's units: threshold
    // 30 separates 2999 from 3000, and threshold 20 separates 1999 from 2000. White is compared
    // directly. A value equal to the threshold moves on to the next candidate, and the last group
    // takes whatever is left, such as white 255.
    const Case cases[] = {
        {"low white, low measure", 108, 2999, 0, 101, false},
        {"low white, high measure", 108, 3000, 0, 102, false},
        {"white at the threshold takes the next group", 109, 0, 0, 103, false},
        {"high white, high measure, low shadow", 250, 9000, 1999, 104, false},
        {"high white, high measure, high shadow", 250, 9000, 2000, 104, true},
        {"white above every threshold: last group", 255, 0, 0, 103, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtcRun r(t, c.white, c.combined, c.shadow);
        r.Go();
        EXPECT_EQ(r.para.gamma, c.gamma);
        if (c.straight) {
            // The payload byte of a type 2 item is the joint. Below level 20 the curve is a
            // straight line, so level 10 keeps its value of 2560.
            EXPECT_EQ(r.para.shadowLimit, 20);
            EXPECT_EQ(r.atc.curve[10], 10 * 256);  // straight below the joint
        } else {
            // The tolerance of 8 is 1/32 of a level, room for the difference between the power
            // table and pow.
            for (int i : {1, 64, 128, 254}) EXPECT_NEAR(r.atc.curve[i], GammaAt(c.gamma, i), 8);
        }
    }
}

TEST(IICCAtc, RefusedTables) {
    struct Case {
        const char* what;
        std::vector<unsigned char> table;
        int code;
    };
    // Builds a table with one group, one entry and the given item, so that a single property is
    // wrong in each case.
    auto one = [](Item i, int gamma = 110) { return Table({{255, {{255, gamma, {i}}}}}); };
    std::vector<unsigned char> broken = one({255, 1, {}});
    broken[6] ^= 1;                                        // any byte changed breaks the check byte
    std::vector<unsigned char> pastEnd = one({0, 1, {}});  // an item that never qualifies
    pastEnd[7] = 40;  // forty items: the counts point past the end (check byte fixed up)
    // The check byte is computed again over all bytes but the last. Otherwise the changed count
    // would be refused for its sum, and the test would not reach the counts at all.
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < pastEnd.size(); ++i) sum += pastEnd[i];
    pastEnd.back() = static_cast<unsigned char>(sum);
    // A malformed table gives code 16. The joint at level 1 has its own code, 14, because there
    // the curve itself cannot be built.
    const Case cases[] = {
        {"check byte", broken, 16},
        {"gamma 100", one({255, 1, {}}, 100), 16},
        {"bad type", one({255, 4, {}}), 16},
        {"shadow limit 0", one({255, 2, {0}}), 16},
        {"shadow limit 255: no power base", one({255, 2, {255}}), 16},
        {"degenerate joint parabola", one({255, 2, {1}}), 14},
        {"counts past the end", pastEnd, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtcRun r(c.table);
        // The constructor only stores the table's address, so the refusal has to come from Go.
        ExpectIBThrow([&] { r.Go(); }, c.code);
    }
}

TEST(IICCAtc, GapFillingOfTheExtendedHistogram) {
    // Input levels 0 to 2 are spread over output levels 0 to 8, four apart, which leaves three
    // empty levels between neighbours to be filled.
    IICC_ATC atc{};
    atc.blackIn = 0;
    atc.whiteIn = 2;
    atc.blackOut = 0;
    atc.whiteOut = 8;
    atc.histogram[0][0] = 9;
    atc.histogram[1][0] = 1;
    atc.histogram[2][0] = 5;
    unsigned out[256];
    IICC_Extend_Histgram(&atc, out);
    // levels 0, 4, 8 hold 10, 2, 6 (+1); between: 10 - 2j, 2 + 1j; above: carried on; -1.
    const unsigned want[10] = {9, 7, 5, 3, 1, 2, 3, 4, 5, 5};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], want[i]) << i;
    EXPECT_EQ(out[255], 5u);
    // White and black output are now both 0, so there is no range to spread the levels over, and
    // the call is refused.
    atc.whiteOut = 0;
    ExpectIBThrow([&] { IICC_Extend_Histgram(&atc, out); }, 16);
}

// A block whose analysis drives MakeATC: every pixel at level 100, level correction 10 -> 0,
// 245 -> 255.
void AtcBlock(CIBParamPrv& prv, tagRVVPRVINFO& info) {
    std::memset(&prv.analysisInfo, 0, sizeof(prv.analysisInfo));
    std::memset(&prv.outputInfo, 0, sizeof(prv.outputInfo));
    // The pointer is set after the memset, which would otherwise clear it again.
    prv.outputInfo.analysisInfo = &prv.analysisInfo;
    prv.analysisInfo.level[100].count = 1000;
    prv.sceneId = 0;
    prv.exifFlashFired = 0;
    prv.exifExposureTime = 0;
    // The defaults are filled in first, so that they cannot overwrite the four level values set
    // below.
    CIB_IniRvvPrvInfo(&info);
    info.blackIn = 10;
    info.whiteIn = 245;
    info.blackOut = 0;
    info.whiteOut = 255;
}

TEST(IICCAtc, ClippedEndsGiveTheIdentity) {
    IBTestHandle h;
    CIBParamPrv& prv = *h.prv();
    auto info = std::make_unique<tagRVVPRVINFO>();
    AtcBlock(prv, *info);
    // the stretch 30..210 clips 30 + 45 ends
    const auto stretch = Table({{255, {{255, 110, {{255, 3, StretchPoly()}}}}}});
    // This stretch sends whole runs of levels to both ends of the range, so MakeATC drops it and
    // delivers the identity. The gamma curve below passes the same check.
    MakeATC(&prv, info.get(), IBAtcSetOf(stretch.data()));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(info->atcCurve[i], i * 256) << i;
    // a gamma curve clips two and is kept
    const auto gamma = Table({{255, {{255, 110, {{255, 1, {}}}}}}});
    MakeATC(&prv, info.get(), IBAtcSetOf(gamma.data()));
    EXPECT_NEAR(info->atcCurve[64], GammaAt(110, 64), 8);
    EXPECT_EQ(info->atcCurve[255], 65280);
}

TEST(IICCAtc, TableSelectionKeys) {
    // Each cell of the set points to a mark of its own, so the chosen address alone tells which
    // variant, flash and scene were taken. The test never reads the marks themselves.
    IICC_ATCTableSet set{};
    unsigned char marks[2][2][4] = {};
    for (int v = 0; v < 2; ++v) {
        for (int f = 0; f < 2; ++f) {
            for (int s = 0; s < 4; ++s) set.table[v][f][s] = &marks[v][f][s];
        }
    }
    struct Case {
        int variant, flash, exposure, scene;
        const unsigned char* want;
    };
    // With flash 1, an exposure of 1 second or more selects scene 3, whatever scene was given;
    // without flash the exposure changes nothing. A key out of range falls back: flash 2 or
    // variant 3 gives scene 0 as well, with flash 2 ending in the row without flash and variant 3
    // in variant 1.
    const Case cases[] = {
        {1, 0, 0, 2, &marks[1][0][2]}, {0, 0, 0, 3, &marks[0][0][3]}, {1, 1, 0, 1, &marks[1][1][1]},
        {1, 1, 1, 0, &marks[1][1][3]}, {1, 0, 1, 1, &marks[1][0][1]}, {1, 2, 0, 1, &marks[1][0][0]},
        {0, 0, 0, 4, &marks[0][0][0]}, {3, 0, 0, 1, &marks[1][0][0]},
    };
    for (const Case& c : cases) {
        IICC_ATC atc{};
        atc.tables = &set;
        atc.variant = c.variant;
        atc.flash = static_cast<uint16_t>(c.flash);
        atc.exposureSeconds = c.exposure;
        atc.scene = static_cast<uint16_t>(c.scene);
        ATC_TblSet(&atc);
        EXPECT_EQ(atc.table, c.want) << c.variant << " " << c.flash << " " << c.scene;
    }
}

TEST(IICCAtc, ExpandIdentity) {
    auto info = std::make_unique<tagRVVPRVINFO>();
    CIB_IniRvvPrvInfo(info.get());
    ExpandATC(info.get());
    for (int i = 0; i < 255; ++i) {
        for (int k = 0; k < 256; ++k) {
            // Each step of 256 is spread over 255 intervals, which moves the upper half up by one:
            // k = 127 stays 127 and k = 128 becomes 129. At k = 255 the next level is already
            // reached: for i = 10 the value is 2816 = 11 * 256.
            ASSERT_EQ(info->infoA.toneLut[i * 256 + k], i * 256 + k + (k >= 128 ? 1 : 0));
        }
    }
    // From level 255 upwards the table stays flat at 65280, so samples above the top level are
    // held there.
    for (int i = 65280; i < 65536; ++i) ASSERT_EQ(info->infoA.toneLut[i], 65280);
}

// Reads the two length bytes, low byte first, in the order in which Table writes them.
int Length(const unsigned char* t) {
    return t[0] | (t[1] << 8);
}

TEST(IICCAtc, CommittedTables) {
    struct Case {
        const unsigned char* pp;
        const unsigned char* cp;
        int length, groups, low, high;
        std::vector<int> whites;
    };
    const Case cases[] = {
        {ucIICC_ATCTBL_StandardPP, ucIICC_ATCTBL_StandardCP, 509, 4, 40, 128, {109, 184, 215, 255}},
        {ucIICC_ATCTBL_FlashStandardPP,
         ucIICC_ATCTBL_FlashStandardCP,
         564,
         5,
         40,
         128,
         {109, 144, 199, 224, 255}},
        {ucIICC_ATCTBL_LandscapePP,
         ucIICC_ATCTBL_LandscapeCP,
         509,
         4,
         40,
         128,
         {109, 184, 215, 255}},
        {ucIICC_ATCTBL_PortraitPP, ucIICC_ATCTBL_PortraitCP, 462, 4, 40, 128, {109, 179, 229, 255}},
        {ucIICC_ATCTBL_NightscenePP, ucIICC_ATCTBL_NightsceneCP, 243, 3, 10, 60, {99, 199, 255}},
        {ucIICC_ATCTBL_FlashNightscenePP,
         ucIICC_ATCTBL_FlashNightsceneCP,
         272,
         3,
         30,
         90,
         {109, 199, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The two variants of a table are separate arrays with the same bytes, so the checks that
        // follow need to look at only one of them.
        ASSERT_EQ(std::memcmp(c.pp, c.cp, c.length), 0);
        EXPECT_EQ(Length(c.pp), c.length);
        EXPECT_EQ(c.pp[2], 10);
        EXPECT_EQ(c.pp[3], c.low);
        EXPECT_EQ(c.pp[4], c.high);
        ASSERT_EQ(c.pp[5], c.groups);
        int entries = 0;
        // The entry counts are added up first because the white thresholds lie behind one item
        // count per entry.
        for (int j = 0; j < c.groups; ++j) entries += c.pp[6 + j];
        for (int j = 0; j < c.groups; ++j) EXPECT_EQ(c.pp[6 + c.groups + entries + j], c.whites[j]);
        unsigned sum = 0;
        // The check byte itself is left out of the sum, as it is when a table is built.
        for (int i = 0; i < c.length - 1; ++i) sum += c.pp[i];
        EXPECT_EQ(sum & 0xFF, c.pp[c.length - 1]);
        // every reachable item makes a monotone curve without error
        const std::vector<unsigned char> copy(c.pp, c.pp + c.length);
        for (int white : c.whites) {
            for (int combined = 0; combined <= 10000; combined += 250) {
                for (int shadow = 0; shadow <= 10000; shadow += 250) {
                    // A group takes white levels below its threshold, so threshold - 1 lands in
                    // that group: 108 for 109. Together with steps of 250 in both measures this
                    // walks through the entries and items of each group.
                    AtcRun r(copy, white - 1, combined, shadow);
                    ASSERT_NO_THROW(r.Go()) << white << " " << combined << " " << shadow;
                    for (int i = 0; i < 255; ++i) {
                        // The values are limited to 65280 before they are compared, since a curve
                        // may run past the top level and only its clipped part has to be monotone.
                        ASSERT_LE(std::min(r.atc.curve[i], 65280),
                                  std::min(r.atc.curve[i + 1], 65280));
                    }
                }
            }
        }
    }
    // The addresses are compared, not the contents: flash with landscape or portrait has no table
    // of its own and shares the one without flash.
    EXPECT_EQ(ucIICC_ATCTBL_FlashLandscapePP, ucIICC_ATCTBL_LandscapePP);
    EXPECT_EQ(ucIICC_ATCTBL_FlashPortraitCP, ucIICC_ATCTBL_PortraitCP);
    // The first index picks CP for 1 and PP for 0, the second the flash, and the third the scene,
    // with 2 for portrait and 3 for night.
    EXPECT_EQ(IICC_ATCLibraryTables().table[1][1][3], ucIICC_ATCTBL_FlashNightsceneCP);
    EXPECT_EQ(IICC_ATCLibraryTables().table[0][0][2], ucIICC_ATCTBL_PortraitPP);
}

TEST(IICCAtc, PowerTable) {
    EXPECT_EQ(usIICC_Power_Table[0], 0.0);
    // Entry i is i to the power 0.01. Raised to a whole number e it gives i to the power 0.01 * e,
    // the form of the exponent in GammaAt.
    EXPECT_DOUBLE_EQ(usIICC_Power_Table[255], std::pow(255.0, 0.01));
}

TEST(IICCAtc, PeakCutOfTheBrightestLevels) {
    for (bool manyDark : {true, false}) {
        SCOPED_TRACE(manyDark);
        IICC_ATC atc{};
        unsigned hist[256] = {};
        // 26 levels from 230 up are filled, which splits into the 19 smallest and the 7 largest
        // that the cut compares.
        for (int i = 230; i < 256; ++i) hist[i] = 10;
        hist[250] = 100;  // a peak 10 times the mean of the 19 smallest
        // Many dark pixels make the bright levels a small share of the image, and only then is the
        // peak brought down to 10, the mean of the 19 smallest. Without them it stays at 100.
        if (manyDark) hist[100] = 10000;
        IICC_Peak_Cut(&atc, hist);
        // the 7 largest make 160 of 10360 pixels (cut) or of 360 (more than 29.99 %: kept)
        EXPECT_EQ(hist[250], manyDark ? 10u : 100u);
        EXPECT_EQ(hist[240], 10u);
    }
    IICC_ATC atc{};
    unsigned empty[256] = {};
    // A histogram without any pixels is refused with code 16, as no share can be formed from it.
    ExpectIBThrow([&] { IICC_Peak_Cut(&atc, empty); }, 16);
    // The first column of the histogram is copied into the flat array, so the 42 at level 7 must
    // turn up at index 7.
    atc.histogram[7][0] = 42;
    IICC_Set_Histogram(&atc, empty);
    EXPECT_EQ(empty[7], 42u);
}

}  // namespace

// Tests of IICCToneControl.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Function/AutoRevivo/IICCGamutEdges.h"
#include "Function/AutoRevivo/IICCToneControl.h"
#include "Function/AutoRevivo/IPPColorHelpers.h"
#include "IBTestUtil.h"

namespace {

// Checks the gamut edge tables, the integer hue functions and the tone control that uses the
// tables. The edge tables hold a luminance and a chroma for each whole hue, followed by two
// closing entries that the maximum here leaves out. The tone control tests build a tone table,
// pass one colour by reference and compare the values changed in place with the input. Gains
// below, at and above 1 exercise darkening, identity and brightening.
double MaxOf(const double* t) {
    return *std::max_element(t, t + 360);
}

TEST(IICCGamutEdges, TellingRowsAndEnds) {
    struct Row {
        double value;
        double expected;
        const char* what;
    };
    const Row rows[] = {
        {GmtEdgeLineY_sRGB[0], 41.2, "sRGB Y hue 0"},
        {GmtEdgeLineS_sRGB[0], 120.9, "sRGB S hue 0"},
        {GmtEdgeLineY_sRGB[90], 85.9, "sRGB Y hue 90"},
        {GmtEdgeLineY_sRGB[180], 213.8, "sRGB Y hue 180"},
        {GmtEdgeLineY_sRGB[270], 169.1, "sRGB Y hue 270"},
        {MaxOf(GmtEdgeLineY_sRGB), 225.8, "sRGB largest Y"},
        {MaxOf(GmtEdgeLineS_sRGB), 136.2, "sRGB largest S"},
        {MaxOf(GmtEdgeLineS_aRGB), 222.5, "Adobe RGB largest S"},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.value, r.expected, 0.6) << r.what;
    for (const double* t :
         {GmtEdgeLineY_sRGB, GmtEdgeLineS_sRGB, GmtEdgeLineY_aRGB, GmtEdgeLineS_aRGB}) {
        // Repeating hue 0 at index 360 lets a lookup of the entry after 359 work without wrapping.
        EXPECT_EQ(t[360], t[0]);
        EXPECT_EQ(t[361], 0.0);
    }
}

// At hue 0 (Cr = 0, Cb > 0) the sRGB cusp lies on the edge from blue to magenta: B = 255,
// G = 0 and R where Cr = 0.5 R - 0.0813 B vanishes.
TEST(IICCGamutEdges, SRGBHueZeroIsTheBlueMagentaEdge) {
    // R is about 41.46, which gives Y = 12.40 + 29.07 = 41.47 and S = 127.5 - 6.99 = 120.51.
    const double R = 0.0813 * 255.0 / 0.5;
    EXPECT_NEAR(GmtEdgeLineY_sRGB[0], 0.299 * R + 0.114 * 255.0, 0.05);
    EXPECT_NEAR(GmtEdgeLineS_sRGB[0], -0.1687 * R + 0.5 * 255.0, 0.05);
}

TEST(IICCAtan, EntriesAtWholeAngles) {
    EXPECT_EQ(iAtan[0], 0);    // tan 0
    EXPECT_EQ(iAtan[64], 45);  // tan 1
    // Comparing addresses shows that both names refer to one table, not to equal copies.
    EXPECT_EQ(&IICC_cATAN[0], &iAtan[0]);
}

TEST(IICCHue, GetHueAndTheExportedHueAgree) {
    struct Case {
        int a, b, expected;
    };
    // Hue 0 lies along +a and 90 along +b. The angle is cut to a whole degree before it is
    // mirrored into its quadrant: (2, 1) gives 26, so (-2, 1) gives 180 - 26 = 154 and (2, -1)
    // gives 334. A result of 360 becomes 0, as for (100, -1). The table's steps can cost a degree
    // more: (3, 10) is 73.3 degrees but yields 72.
    const Case cases[] = {
        {0, 0, 0},      {50, 0, 0},    {0, 50, 90},  {-50, 0, 180},  {30, 30, 45},    {0, -5, 270},
        {-5, 0, 180},   {4, 4, 45},    {1, 0, 0},    {1, 1, 45},     {0, 1, 90},      {-1, 1, 135},
        {-1, 0, 180},   {-1, -1, 225}, {0, -1, 270}, {1, -1, 315},   {2, 1, 26},      {1, 2, 63},
        {-2, 1, 154},   {-2, -1, 206}, {2, -1, 334}, {1, 100, 89},   {1, 200, 90},    {-1, 200, 90},
        {1, -200, 270}, {100, 1, 0},   {100, -1, 0}, {-100, 1, 180}, {-100, -1, 180}, {3, 10, 72},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetHue(c.a, c.b), c.expected) << c.a << ", " << c.b;
        EXPECT_EQ(IPP_GetHue(c.a, c.b), c.expected) << c.a << ", " << c.b;
    }
}

std::vector<int> Table(double gain) {
    std::vector<int> t(65536);
    // The cap 65280 is 255 * 256. With gain 1.3 the entries from index 50216 upwards are all held
    // at it.
    for (int i = 0; i < 65536; ++i) t[i] = std::min(static_cast<int>(i * gain), 65280);
    return t;
}

TEST(IICCToneSaturationControl, IdentityTableKeepsTheColour) {
    const std::vector<int> t = Table(1.0);
    const double colours[][3] = {{120.3, 20.5, -30.25}, {60.0, -40.0, 35.0}, {200.0, 5.0, 5.0}};
    for (const auto& c : colours) {
        double y = c[0], cb = c[1], cr = c[2];
        ToneSaturationControl(GmtEdgeLineS_sRGB, GmtEdgeLineY_sRGB, t.data(), y, cb, cr);
        EXPECT_NEAR(y, c[0], 0.01);
        EXPECT_NEAR(cb, c[1], 0.01);
        EXPECT_NEAR(cr, c[2], 0.01);
    }
}

TEST(IICCToneSaturationControl, DarkeningLowersYAndKeepsTheChroma) {
    const std::vector<int> t = Table(0.5);
    double y = 150.0, cb = 20.0, cr = -12.0;
    ToneSaturationControl(GmtEdgeLineS_sRGB, GmtEdgeLineY_sRGB, t.data(), y, cb, cr);
    EXPECT_DOUBLE_EQ(y, 75.0);
    // Exact comparison is intended here: darkening must leave both chroma values untouched, not
    // merely close.
    EXPECT_EQ(cb, 20.0);
    EXPECT_EQ(cr, -12.0);
}

TEST(IICCToneSaturationControl, BrighteningLiftsYAndKeepsTheHue) {
    const std::vector<int> t = Table(1.3);
    double y = 80.0, cb = -15.0, cr = 25.0;
    ToneSaturationControl(GmtEdgeLineS_aRGB, GmtEdgeLineY_aRGB, t.data(), y, cb, cr);
    EXPECT_GT(y, 80.0);
    // The table alone would give 104; the result may stay below that but not exceed it.
    EXPECT_LE(y, 80.0 * 1.3 + 0.01);
    // An unchanged angle means that cb and cr were scaled by one common positive factor, and the
    // next check requires that factor to be at least 1.
    EXPECT_NEAR(std::atan2(cr, cb), std::atan2(25.0, -15.0), 1e-12);
    EXPECT_GE(std::hypot(cb, cr), std::hypot(15.0, 25.0));
}

// Far outside the gamut (chroma beyond the 8-bit range, as colours of another space can have)
// the edge luminances leave 0..255; the tone table (exactly 65536 entries here, so that a read
// past either end is seen) is read only inside.
TEST(IICCToneSaturationControl, ColoursBeyondTheGamutEdgeStayInsideTheTable) {
    const std::vector<int> t = Table(1.3);
    // The first colour has a chroma of about 283, twice the largest sRGB edge chroma of about 136.
    const double colours[][3] = {
        {20.0, -200.0, 200.0}, {250.0, 220.0, 10.0}, {60.0, -180.0, -60.0}, {100.0, -128.0, 0.0}};
    for (const auto& c : colours) {
        double y = c[0], cb = c[1], cr = c[2];
        ToneSaturationControl(GmtEdgeLineS_sRGB, GmtEdgeLineY_sRGB, t.data(), y, cb, cr);
        EXPECT_TRUE(std::isfinite(y) && std::isfinite(cb) && std::isfinite(cr));
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 255.0);
    }
}

TEST(IICCGamutEdges, ColourSpaceChoosesTheTables) {
    EXPECT_EQ(IICC_GamutTablesFor(0).S, GmtEdgeLineS_sRGB);
    EXPECT_EQ(IICC_GamutTablesFor(2).Y, GmtEdgeLineY_aRGB);
    // A colour space value without tables must throw instead of falling back to one of the two
    // sets.
    ExpectIBThrow([] { IICC_GamutTablesFor(1); }, 11);
}

}  // namespace

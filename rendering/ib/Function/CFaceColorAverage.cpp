// The colour model of one face's skin, measured around the face's centre.
#include "Function/CFaceColorAverage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Function/IBFaceRegion.h"

namespace {

struct SkinTable {
    int v[256];
};

struct Anchor {
    int s;
    int v;
};

// Straight lines between the anchors, rounded to the nearest integer (all values positive).
template <int N>
constexpr SkinTable Interpolate(const Anchor (&a)[N]) {
    SkinTable t{};
    for (int i = 0; i + 1 < N; ++i) {
        const int s0 = a[i].s, s1 = a[i + 1].s;
        for (int s = s0; s <= s1; ++s) {
            const int den = s1 - s0;
            const int num = a[i].v * den + (a[i + 1].v - a[i].v) * (s - s0);
            // Adding den rounds to nearest: between {0, 81} and {16, 91}, s = 1 gives (2 * 1306 +
            // 16) / 32 = 82 for 81.625.
            t.v[s] = (2 * num + den) / (2 * den);
        }
    }
    return t;
}

// The s values must rise strictly, or den would be 0, and must run from 0 to 255, since entries
// outside the anchors stay 0.
constexpr Anchor kMinAnchors[] = {{0, 81},    {16, 91},   {32, 97},   {48, 105},  {64, 127},
                                  {80, 139},  {96, 147},  {112, 150}, {128, 153}, {144, 162},
                                  {160, 179}, {176, 181}, {183, 183}, {192, 182}, {208, 180},
                                  {224, 174}, {240, 168}, {255, 169}};
constexpr Anchor kMaxAnchors[] = {{0, 240},   {16, 248},  {23, 251},  {32, 246},  {48, 236},
                                  {64, 230},  {80, 228},  {96, 228},  {112, 230}, {128, 232},
                                  {144, 232}, {160, 233}, {176, 233}, {192, 232}, {208, 229},
                                  {224, 227}, {240, 227}, {255, 225}};

constexpr SkinTable kSkinMin = Interpolate(kMinAnchors);
constexpr SkinTable kSkinMax = Interpolate(kMaxAnchors);

// Integer means of one quarter's sums.
struct Sums {
    int64_t q[6] = {};  // rotated hue, saturation, value, R, G, B
    int64_t n = 0;
    void Add(const IBSkinTerms& t, int r, int g, int b) {
        q[0] += t.rotatedHue;
        q[1] += t.saturation;
        q[2] += t.value;
        q[3] += r;
        q[4] += g;
        q[5] += b;
        ++n;
    }
    // A half without skin pixels has mean 0 instead of dividing by zero.
    int Mean(int i) const { return n == 0 ? 0 : static_cast<int>(q[i] / n); }
};

int Limit255(int v) {
    return std::max(0, std::min(255, v));
}

}  // namespace

// The header's extern declarations give these const pointers external linkage; without them they
// would be local to this file.
const int* const g_SkinHSTable_Min = kSkinMin.v;
const int* const g_SkinHSTable_Max = kSkinMax.v;

// For example, (200, 150, 120) has d = 80, so saturation 102, hue 112 - 90 = 22 and rotated hue
// 202, inside the skin range 148..229 for that saturation.
IBSkinTerms IB_SkinTerms(int r, int g, int b) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    IBSkinTerms t{180, 0, mx};
    // Grey leaves before the divisions by d and mx; d is 0 here, and for black mx is too.
    if (mx == mn) {
        return t;
    }
    const int d = mx - mn;
    t.saturation = d * 255 / mx;
    int h;
    if (r == mx) {
        h = g * 60 / d - b * 60 / d;
    } else if (g < b) {
        h = r * 60 / d - g * 60 / d + 240;
    } else {
        h = b * 60 / d - r * 60 / d + 120;
    }
    if (h < 0) h += 360;
    t.rotatedHue = h <= 179 ? h + 180 : h - 180;
    return t;
}

// Saturation indexes the tables unchecked, so it must lie in 0..255, as IB_SkinTerms gives it for
// 8-bit input. Grey, with saturation 0 and hue 180, falls inside 81..240 and counts as skin from
// value 56 up.
bool IB_IsSkinColor(const IBSkinTerms& t) {
    return t.value >= 56 && g_SkinHSTable_Min[t.saturation] <= t.rotatedHue &&
           t.rotatedHue <= g_SkinHSTable_Max[t.saturation];
}

CFaceColorAverage::CFaceColorAverage(CIBImageRAW8_8* image, const CIBFacePosition* face)
    : hue{}, saturation{}, value{}, red{}, green{}, blue{} {
    const int l1 = static_cast<int>(IB_Distance(face->topLeft, face->topRight));
    const int l2 = static_cast<int>(IB_Distance(face->topLeft, face->bottomLeft));
    // At least 1 because ValueAt divides by it. The sizes and the centre must be set before
    // CalcAverage, which reads them.
    size = std::max(1, std::max(l2, l1));
    halfSize = std::max(1, size / 2);
    const IBQuadExtent e = IB_QuadExtent(*face);
    centreX = static_cast<int>((static_cast<int64_t>(e.minX) + e.maxX) / 2);
    centreY = static_cast<int>((static_cast<int64_t>(e.minY) + e.maxY) / 2);
    CalcAverage(image);
}

void CFaceColorAverage::CalcAverage(CIBImageRAW8_8* image) {
    const int x0 = std::max(0, centreX - halfSize);
    const int x1 = std::min(image->GetWidth(), centreX + halfSize);
    const int y0 = std::max(0, centreY - halfSize);
    const int y1 = std::min(image->GetHeight(), centreY + halfSize);
    // Each skin pixel is added twice, once to left or right and once to top or bottom.
    Sums left, right, top, bottom;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            int r, g, b;
            IB_Pixel8(image, x, y, r, g, b);
            const IBSkinTerms t = IB_SkinTerms(r, g, b);
            if (!IB_IsSkinColor(t)) continue;
            (x < centreX ? left : right).Add(t, r, g, b);
            (y < centreY ? top : bottom).Add(t, r, g, b);
        }
    }
    // With size 400, q is 100 and m is 350; means of 100 left and 120 right give slopeX 20 and
    // baseX 100 - 70 = 30.
    const int q = std::max(1, size / 4);
    const int m = (2 * size - q) / 2;
    CFaceColorTerm* terms[6] = {&hue, &saturation, &value, &red, &green, &blue};
    for (int i = 0; i < 6; ++i) {
        CFaceColorTerm& t = *terms[i];
        t.slopeX = right.Mean(i) - left.Mean(i);
        t.slopeY = bottom.Mean(i) - top.Mean(i);
        t.baseX = static_cast<int>(left.Mean(i) - static_cast<int64_t>(t.slopeX) * m / q);
        t.baseY = static_cast<int>(top.Mean(i) - static_cast<int64_t>(t.slopeY) * m / q);
    }
}

// Averages the estimates along x and y. px / k counts quarters of size from centreX - size, so it
// is 4 at the centre, where base 30 and slope 20 give 110, midway between means 100 and 120.
int CFaceColorAverage::ValueAt(const CFaceColorTerm& term, int x, int y) const {
    const int64_t k = 25 * static_cast<int64_t>(size);
    const int64_t px = (static_cast<int64_t>(x) - centreX + size) * 100;
    const int64_t py = (static_cast<int64_t>(y) - centreY + size) * 100;
    const int64_t e =
        static_cast<int64_t>(term.baseX) + term.baseY + term.slopeX * px / k + term.slopeY * py / k;
    return static_cast<int>(e / 2);
}

bool CFaceColorAverage::IsNearPixel(const CIBImageRAW8_8* image, const CIBPoint& p) const {
    int r, g, b;
    IB_Pixel8(image, p.x, p.y, r, g, b);
    const IBSkinTerms t = IB_SkinTerms(r, g, b);
    if (!IB_IsSkinColor(t)) {
        return false;
    }
    // The model is not limited, so its hue is brought back into 0..359, negative values included.
    // The difference needs no wrap-around: skin hues lie in 81..251, so a tolerance of 29 stays
    // clear of both ends.
    const int expectedHue = ((ValueAt(hue, p.x, p.y) % 360) + 360) % 360;
    if (std::abs(t.rotatedHue - expectedHue) > 29) {
        return false;
    }
    if (std::abs(t.saturation - Limit255(ValueAt(saturation, p.x, p.y))) > 59) {
        return false;
    }
    return std::abs(t.value - Limit255(ValueAt(value, p.x, p.y))) < 90;
}

// The scene analysis of the automatic photo fix.
#include "Function/Sensing/IICSImageAnalysis.h"

#include <array>
#include <cstdint>
#include <limits>

#include "Function/Sensing/IICSAtanTable.h"
#include "Image/IBMath.h"
#include "Image/IBMemory.h"

namespace {

// The pass table: pass 0 measures R,G,B, pass 1 Y,Cb,Cr, pass 2 Y,Cb,Cr with chroma, hue and
// the per-level sums.
constexpr int32_t SET_OUTPUTTYPE[3] = {0, 1, 1};
constexpr int32_t SET_OUTPUTCOLORTYPE[3] = {1, 2, 8};
constexpr int32_t SET_PIXELSIZE[3] = {3, 3, 7};
constexpr int32_t SET_COLORRANGE[3][7] = {
    {256, 256, 256}, {256, 256, 256}, {256, 512, 512, 324, 360, 256, 256}};
constexpr int32_t SET_PLUS_RANGE[3][7] = {{0, 0, 0}, {0, 128, 128}, {0, 256, 256, 0, 0, 0, 0}};

// Histogram layouts of the work buffer.
constexpr int kRgbCounts = 768;
constexpr int kYccCounts = 1280;
constexpr int kYccCbSums = 768;
constexpr int kYccCrSums = 1024;
constexpr int kDipsCounts = 2476;
constexpr int kDipsCr = 384;  // the Cr byte's bin: 256 + 128 + byte
constexpr int kDipsCb = 896;
constexpr int kDipsChroma = 1280;
constexpr int kDipsHue = 1604;
constexpr int kDipsCrSums = 1964;
constexpr int kDipsCbSums = 2220;
static_assert(kDipsCounts * sizeof(int32_t) <= _IICS_ANALYSISINPUT::kWorkBytes);

constexpr int kGreyTolerance = 6;
constexpr int kChromaForHue = 21;

// Square root by decimal long division, taking the digits of the value two at a time.
constexpr uint64_t LongDivisionRoot(uint64_t value, int fractionDigits) {
    uint64_t pairs[16] = {};
    int n = 0;
    do {
        pairs[n++] = value % 100;
        value /= 100;
    } while (value != 0);
    uint64_t root = 0;
    uint64_t rest = 0;
    for (int i = n - 1 + fractionDigits; i >= 0; --i) {
        rest = rest * 100 + (i >= fractionDigits ? pairs[i - fractionDigits] : 0);
        uint64_t digit = 9;
        while ((20 * root + digit) * digit > rest) --digit;
        rest -= (20 * root + digit) * digit;
        root = root * 10 + digit;
    }
    return root;
}

constexpr int RoundedRoot(int value) {
    if (value < 1) return 0;
    // One decimal more than the integer part decides the rounding.
    const uint64_t tenfold = LongDivisionRoot(static_cast<uint64_t>(value), 1);
    return static_cast<int>(tenfold / 10 + (tenfold % 10 >= 5 ? 1 : 0));
}

constexpr int Abs(int v) {
    return v < 0 ? -v : v;
}

// The arctangent of a / b in whole degrees for a, b > 0, from the table in steps.
constexpr int AtanDegrees(int a, int b) {
    const int d = a / b;
    switch (d) {
        case 0:
            return iAtan[a * 64 / b];
        case 1:
            return iAtan[64 + (a - b) * 32 / b];
        case 2:
            return iAtan[96 + (a - 2 * b) * 16 / b];
        case 3:
            return iAtan[112 + (a - 3 * b) * 8 / b];
        case 4:
            return iAtan[120 + (a - 4 * b) * 4 / b];
        case 5:
            return iAtan[124 + (a - 5 * b) * 4 / b];
        case 6:
            return iAtan[128 + (2 * a - 12 * b) / b];
        case 7:
            return iAtan[130 + (2 * a - 14 * b) / b];
        case 8:
            return iAtan[132 + (2 * a - 16 * b) / b];
        default:
            break;
    }
    if (d <= 10) return 84;
    if (d <= 12) return 85;
    if (d <= 16) return 86;
    if (d <= 22) return 87;
    if (d <= 38) return 88;
    if (d <= 119) return 89;
    return 90;
}

// The hue from the arctangent e of |cb| / |cr| (both not 0) and the quadrant.
constexpr int PlaceHue(int cb, int cr, int e) {
    if (cr > 0) return cb > 0 ? e : (e == 0 ? 0 : 360 - e);
    return cb > 0 ? 180 - e : 180 + e;
}

// Hue of a point on an axis; -1 when the point lies on neither.
constexpr int AxisHue(int cb, int cr) {
    if (cr == 0) {
        if (cb == 0) return -100;
        return cb < 0 ? 270 : 90;
    }
    if (cb == 0) return cr < 0 ? 180 : 0;
    return -1;
}

// Tables made at compile time, so that the engine needs no lock and no first-use
// initialisation: the rounded root of every cb^2 + cr^2 and the arctangent of every |cb| / |cr|.
constexpr int kChromaSquares = 2 * 128 * 128 + 1;
constexpr int kSide = 129;

struct RootAndAngle {
    std::array<uint8_t, kChromaSquares> root{};
    std::array<uint8_t, kSide * kSide> atan{};  // [|cb| * kSide + |cr|]
};

constexpr RootAndAngle MakeRootAndAngle() {
    RootAndAngle t;
    // Rounded up from r once r + 1/2 no longer exceeds the root: (2r + 1)^2 <= 4s.
    int r = 0;
    for (int s = 0; s < kChromaSquares; ++s) {
        while ((2 * r + 1) * (2 * r + 1) <= 4 * s) ++r;
        t.root[s] = static_cast<uint8_t>(r);
    }
    for (int a = 1; a < kSide; ++a) {
        for (int b = 1; b < kSide; ++b)
            t.atan[a * kSide + b] = static_cast<uint8_t>(AtanDegrees(a, b));
    }
    return t;
}

constexpr RootAndAngle kTables = MakeRootAndAngle();

// Octant (low four bits) and axis or diagonal sector (high four) by quadrant (cb >= 0 and
// cr >= 0, cb >= 0 and cr < 0, both negative, cb < 0 and cr >= 0) and the four comparisons
// |cb| <= |cr|, |cb| < |cr|, 2|cb| <= |cr| (near the Cr axis), |cb| >= 2|cr| (near the Cb axis).
constexpr uint8_t SectorsOf(int quadrant, int flags) {
    const bool le = (flags & 1) != 0;
    const bool lt = (flags & 2) != 0;
    const bool crAxis = (flags & 4) != 0;
    const bool cbAxis = (flags & 8) != 0;
    int octant = 0;
    int sector = 0;
    switch (quadrant) {
        case 0:  // Cr axis first
            octant = le ? 0 : 1;
            sector = crAxis ? 0 : (cbAxis ? 1 : 4);
            break;
        case 1:  // Cb axis first
            octant = lt ? 2 : 3;
            sector = cbAxis ? 1 : (crAxis ? 2 : 5);
            break;
        case 2:  // Cr axis first
            octant = le ? 4 : 5;
            sector = crAxis ? 2 : (cbAxis ? 3 : 6);
            break;
        default:  // Cb axis first
            octant = lt ? 7 : 6;
            sector = cbAxis ? 3 : (crAxis ? 0 : 7);
            break;
    }
    return static_cast<uint8_t>(octant | sector << 4);
}

constexpr std::array<uint8_t, 64> MakeSectors() {
    std::array<uint8_t, 64> t{};
    for (int i = 0; i < 64; ++i) t[i] = SectorsOf(i >> 4, i & 15);
    return t;
}

constexpr std::array<uint8_t, 64> kSectors = MakeSectors();

uint8_t Sectors(int cb, int cr) {
    const int a = Abs(cb);
    const int b = Abs(cr);
    const int quadrant = cb >= 0 ? (cr >= 0 ? 0 : 1) : (cr < 0 ? 2 : 3);
    const int flags = (a <= b) | (a < b) << 1 | (2 * a <= b) << 2 | (a >= 2 * b) << 3;
    return kSectors[quadrant << 4 | flags];
}

int Percent(int count, int64_t n) {
    if (n <= 0 || count <= n / 100) return 0;
    return static_cast<int>(static_cast<int64_t>(count) * 100 / n);
}

// The largest sum of two different shares.
double TopTwo(const double* share) {
    double first = 0.0;
    double second = 0.0;
    for (int i = 0; i < 8; ++i) {
        if (share[i] > first) {
            second = first;
            first = share[i];
        } else if (share[i] > second) {
            second = share[i];
        }
    }
    return first + second;
}

int32_t SaturatedInt(double v) {
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}


void StoreChannels(const _HST_INFO& hst, int first, int count, _ANALYSIS_BLOCK& block, int to) {
    for (int k = 0; k < count; ++k) block.channel[to + k] = hst.channel[first + k];
}

// Calls fn(lane, first, second, third byte) for every pixel of the area, row by row, the lane
// taking turns between 0 and 1 along a row. Counting the lanes apart halves the chains of
// increments of one counter where neighbouring pixels are alike; the counts add up after.
template <class Fn>
void ForEachPixelInTwoLanes(const _IICS_IMAGEINFO& a, Fn&& fn) {
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* p = a.pixels + static_cast<int64_t>(y) * a.stride;
        const uint8_t* const end = p + 3 * a.width;
        for (; end - p >= 6; p += 6) {
            fn(0, p[0], p[1], p[2]);
            fn(1, p[3], p[4], p[5]);
        }
        if (p != end) fn(0, p[0], p[1], p[2]);
    }
}

// Adds the R,G,B area's channel histograms to lanes[0] and lanes[1] (which may be one) and
// `cubeStep` per pixel to its cell of the cube (when there is one); with kColours also counts
// its near-grey, red-, green- and blue-dominant pixels.
template <bool kColours>
void CountRgb(const _IICS_IMAGEINFO& a, int32_t* const (&lanes)[2], int32_t* cube, int cubeStep,
              int* colour) {
    int counts[2][4] = {};
    ForEachPixelInTwoLanes(a, [&](int lane, int r, int g, int b) {
        int32_t* const h = lanes[lane];
        ++h[r];
        ++h[256 + g];
        ++h[512 + b];
        if (cube != nullptr) {
            cube[((r + 16) >> 5) * 81 + ((g + 16) >> 5) * 9 + ((b + 16) >> 5)] += cubeStep;
        }
        if (!kColours) return;
        const int rg = Abs(r - g);
        const int rb = Abs(r - b);
        const int gb = Abs(g - b);
        if (rg <= kGreyTolerance && rb <= kGreyTolerance) {
            ++counts[lane][0];
        } else if (rg > kGreyTolerance && rb > kGreyTolerance && gb > kGreyTolerance) {
            ++counts[lane][r > g ? (r > b ? 1 : 3) : (g > b ? 2 : 3)];
        }
    });
    for (int i = 0; i < 4; ++i) colour[i] += counts[0][i] + counts[1][i];
}

// Adds the Y,Cb,Cr area's channel histograms and per-level Cb and Cr sums to lanes[0] and
// lanes[1] (which may be one); with kSectors also counts its pixels by octant and by sector of
// the (Cb, Cr) plane.
template <bool kSectors>
void CountYcc(const _IICS_IMAGEINFO& a, int32_t* const (&lanes)[2], int (&sectors)[2][8]) {
    int counts[2][2][8] = {};
    ForEachPixelInTwoLanes(a, [&](int lane, int lum, int cbByte, int crByte) {
        int32_t* const h = lanes[lane];
        ++h[lum];
        ++h[256 + cbByte];
        ++h[512 + crByte];
        h[kYccCbSums + lum] += cbByte - 128;
        h[kYccCrSums + lum] += crByte - 128;
        if (kSectors) {
            const uint8_t s = Sectors(cbByte - 128, crByte - 128);
            ++counts[lane][0][s & 15];
            ++counts[lane][1][s >> 4];
        }
    });
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 8; ++i) sectors[k][i] += counts[0][k][i] + counts[1][k][i];
    }
}

// Adds the Y,Cb,Cr area's channel histograms, chroma and hue histograms and per-level Cr and Cb
// sums to lanes[0] and lanes[1] (which may be one).
void CountDips(const _IICS_IMAGEINFO& area, int32_t* const (&lanes)[2]) {
    ForEachPixelInTwoLanes(area, [&](int lane, int lum, int cbByte, int crByte) {
        int32_t* const h = lanes[lane];
        ++h[lum];
        ++h[kDipsCr + crByte];
        ++h[kDipsCb + cbByte];
        if (lum == 0 || lum == 255) return;
        const int cb = cbByte - 128;
        const int cr = crByte - 128;
        const int a = Abs(cb);
        const int b = Abs(cr);
        const int chroma = kTables.root[a * a + b * b];
        ++h[kDipsChroma + chroma];
        // Only (0, 0) has no hue, and its chroma is 0.
        if (chroma >= kChromaForHue) {
            const int axis = AxisHue(cb, cr);
            ++h[kDipsHue + (axis != -1 ? axis : PlaceHue(cb, cr, kTables.atan[a * kSide + b]))];
        }
        h[kDipsCrSums + lum] += crByte - 128;
        h[kDipsCbSums + lum] += cbByte - 128;
    });
}

void StoreSectorShares(const int (&sectors)[2][8], double n, _COLORSPASEINFO& space) {
    for (int i = 0; i < 8; ++i) {
        space.octantShare[i] = n > 0 ? sectors[0][i] * 100.0 / n : 0.0;
        space.sectorShare[i] = n > 0 ? sectors[1][i] * 100.0 / n : 0.0;
    }
}

}  // namespace

void* IICS_esd_memset(void* dst, int value, unsigned long count) {
    return IBmemset(dst, value, count);
}

void* IICS_esd_memcpy(void* dst, unsigned long dstSize, const void* src, unsigned long count) {
    return IBmemcpy(dst, dstSize, src, count);
}

double IICS_esd_sqrt(double x) {
    return IBsqrt(x);
}

double IICS_esd_abs(double x) {
    return IBfabs(x);
}

int IICS_DIPSSQRT(int value, int mode) {
    if (mode == 1) {
        if (value < 1) return 0;
        // sqrt(v) * 1024 = sqrt(v * 2^20).
        return static_cast<int>(LongDivisionRoot(static_cast<uint64_t>(value) << 20, 0));
    }
    return RoundedRoot(value);
}

int IICS_DIPSGet_Hue(int cb, int cr) {
    const int axis = AxisHue(cb, cr);
    return axis != -1 ? axis : PlaceHue(cb, cr, AtanDegrees(Abs(cb), Abs(cr)));
}

void IICS_sRGB_to_sRGB_HST(_COLORSPASEINFO* space) {
    int32_t* h = space->histogram;
    IICS_esd_memset(h, 0, kRgbCounts * sizeof(int32_t));
    const _IICS_IMAGEINFO& a = space->area;
    int32_t* cube = space->outputType == 0 ? space->cube : nullptr;
    int colour[4] = {0, 0, 0, 0};
    int32_t* const lanes[2] = {h, h};
    if (space->countColors) {
        CountRgb<true>(a, lanes, cube, 1, colour);
    } else {
        CountRgb<false>(a, lanes, cube, 1, colour);
    }
    const int64_t n = static_cast<int64_t>(a.width) * a.height;
    for (int i = 0; i < 4; ++i)
        space->colorPercent[i] = static_cast<int16_t>(Percent(colour[i], n));
}

void IICS_sYCbCr_to_sYCbCr_HST(_COLORSPASEINFO* space) {
    int32_t* h = space->histogram;
    IICS_esd_memset(h, 0, kYccCounts * sizeof(int32_t));
    const _IICS_IMAGEINFO& a = space->area;
    int sectors[2][8] = {};
    int32_t* const lanes[2] = {h, h};
    if (!space->countColors) {
        CountYcc<false>(a, lanes, sectors);
        return;
    }
    CountYcc<true>(a, lanes, sectors);
    StoreSectorShares(sectors, static_cast<double>(a.width) * a.height, *space);
}

void IICS_sYCbCr_to_sYCbCrDIPS_HST(_COLORSPASEINFO* space) {
    int32_t* h = space->histogram;
    IICS_esd_memset(h, 0, kDipsCounts * sizeof(int32_t));
    int32_t* const lanes[2] = {h, h};
    CountDips(space->area, lanes);
}

void IICS_ColorSpaceChange(_COLORSPASEINFO* space) {
    if (space->outputType == 0 && space->colorType == 1) {
        IICS_sRGB_to_sRGB_HST(space);
    } else if (space->outputType == 1 && space->colorType == 2) {
        IICS_sYCbCr_to_sYCbCr_HST(space);
    } else if (space->outputType == 1 && space->colorType == 8) {
        IICS_sYCbCr_to_sYCbCrDIPS_HST(space);
    }
}

void HST_CalHistogram(_HST_INFO* hst) {
    const int64_t n = hst->pixelCount;
    const int32_t* h = hst->histogram;
    for (int k = 0; k < hst->channelCount && k < _HST_INFO::kMaxChannels; ++k) {
        const int bins = hst->bins[k];
        const int offset = hst->offsets[k];
        int max = 0;
        for (int i = bins - 1; i >= 0; --i) {
            if (h[i] >= 1) {
                max = i;
                break;
            }
        }
        int min = 0;
        for (int i = 0; i < bins; ++i) {
            if (h[i] > 0) {
                min = i;
                break;
            }
        }
        // Per-level sums read as counts overflow 32 bits here on a large image.
        int64_t sum = 0;
        for (int i = 0; i < bins; ++i) sum += static_cast<int64_t>(i) * h[i];
        const int64_t mean = (n == 0 || sum == 0) ? 0 : sum / n;
        double squares = 0.0;
        if (n > 0) {
            for (int i = 0; i < bins; ++i) {
                const double d = static_cast<double>(i - mean);
                squares += h[i] * d * d;
            }
        }
        _ANALYSIS_CHANNEL& c = hst->channel[k];
        c.max = static_cast<int16_t>(max - offset);
        c.min = static_cast<int16_t>(min - offset);
        c.mean = static_cast<int16_t>(mean - offset);
        c.padding = 0;
        c.variance = n > 0 ? SaturatedInt(squares / static_cast<double>(n)) : 0;
        c.spare = 0;
        h += bins;
    }

    hst->brightLevel = hst->brightCb = hst->brightCr = 0;
    hst->darkLevel = hst->darkCb = hst->darkCr = 0;
    if (hst->colorType != 2 || n <= 0) return;
    const int32_t* y = hst->histogram;
    // At least 0.5 % of the pixels lie at or beyond the level: 200 * count >= n.
    int64_t beyond = 0;
    for (int c = 255; c >= 0; --c) {
        beyond += y[c];
        if (beyond * 200 >= n) {
            hst->brightLevel = c;
            break;
        }
    }
    beyond = 0;
    for (int f = 0; f <= 255; ++f) {
        beyond += y[f];
        if (beyond * 200 >= n) {
            hst->darkLevel = f;
            break;
        }
    }
    auto meanAt = [&](int sums, int level) {
        return y[level] == 0 ? 0 : y[sums + level] / y[level];
    };
    hst->brightCb = meanAt(kYccCbSums, hst->brightLevel);
    hst->brightCr = meanAt(kYccCrSums, hst->brightLevel);
    hst->darkCb = meanAt(kYccCbSums, hst->darkLevel);
    hst->darkCr = meanAt(kYccCrSums, hst->darkLevel);
}

namespace {

// The statistics of one area's histograms (space->histogram, `pixels` pixels) into its block,
// and for the whole image the whole-image results of the pass.
void StoreArea(const _COLORSPASEINFO& space, _ANALYSIS_INFO* info, bool whole, int pass, int pixels,
               _ANALYSIS_BLOCK& block) {
    _HST_INFO hst;
    IICS_esd_memset(&hst, 0, sizeof(hst));
    hst.pixelCount = pixels;
    hst.channelCount = SET_PIXELSIZE[pass];
    hst.colorType = SET_OUTPUTCOLORTYPE[pass];
    hst.bins = SET_COLORRANGE[pass];
    hst.offsets = SET_PLUS_RANGE[pass];
    hst.histogram = space.histogram;
    HST_CalHistogram(&hst);

    if (pass == 0) {
        StoreChannels(hst, 0, 3, block, _ANALYSIS_BLOCK::kR);
    } else if (pass == 1) {
        StoreChannels(hst, 0, 3, block, _ANALYSIS_BLOCK::kY);
        block.brightLevel = hst.brightLevel;
        block.darkLevel = hst.darkLevel;
        if (!whole) {
            block.brightCb = hst.brightCb;
            block.brightCr = hst.brightCr;
            block.darkCb = hst.darkCb;
            block.darkCr = hst.darkCr;
        }
    } else {
        StoreChannels(hst, 3, 4, block, _ANALYSIS_BLOCK::kChroma);
    }
    if (!whole) return;

    const int32_t* h = space.histogram;
    if (pass == 0) {
        info->greyPercent = space.colorPercent[0];
        info->redPercent = space.colorPercent[1];
        info->greenPercent = space.colorPercent[2];
        info->bluePercent = space.colorPercent[3];
    } else if (pass == 1) {
        const double octants = TopTwo(space.octantShare);
        const double sectors = TopTwo(space.sectorShare);
        info->concentration = octants > sectors ? octants : sectors;
    } else {
        IICS_esd_memcpy(info->chromaHistogram, sizeof(info->chromaHistogram), h + kDipsChroma,
                        sizeof(info->chromaHistogram));
        IICS_esd_memcpy(info->hueHistogram, sizeof(info->hueHistogram), h + kDipsHue,
                        sizeof(info->hueHistogram));
        for (int level = 0; level < 256; ++level) {
            _ANALYSIS_LEVEL& l = info->level[level];
            l.count = h[level];
            l.countAgain = h[level];
            l.crSum = h[kDipsCrSums + level];
            l.cbSum = h[kDipsCbSums + level];
        }
    }
}

// The whole image and its 6 x 6 grid of the R,G,B pass (0) or the Y,Cb,Cr pass (1) in one visit
// of every pixel: the parts tile the image, so the whole image's histograms are the sums of the
// parts', its colour counts are counted along, and the R,G,B pass adds two to the cube per pixel
// (once for the whole image, once for its part), as measuring the whole image and then every
// part would.
void MeasureWholeAndGrid(_COLORSPASEINFO* space, _ANALYSIS_INFO* info, int pass) {
    constexpr int kGrid = _ANALYSIS_INFO::kGrid;
    const _IICS_IMAGEINFO image = space->area;
    const int counts = pass == 0 ? kRgbCounts : kYccCounts;
    int32_t* const part = space->histogram;
    // The second lane and the whole image's sums lie beyond the largest histogram of one area.
    int32_t* const lanes[2] = {part, space->histogram + kDipsCounts};
    int32_t* const sum = space->histogram + kDipsCounts + kYccCounts;
    static_assert((kDipsCounts + 2 * kYccCounts) * sizeof(int32_t) <=
                  _IICS_ANALYSISINPUT::kWorkBytes);
    IICS_esd_memset(sum, 0, counts * sizeof(int32_t));
    int colour[4] = {0, 0, 0, 0};
    int sectors[2][8] = {};
    const int partWidth = image.width / kGrid;
    const int partHeight = image.height / kGrid;
    for (int r = 0; r < kGrid; ++r) {
        const int height = r == kGrid - 1 ? image.height - (kGrid - 1) * partHeight : partHeight;
        for (int c = 0; c < kGrid; ++c) {
            const int width = c == kGrid - 1 ? image.width - (kGrid - 1) * partWidth : partWidth;
            const _IICS_IMAGEINFO area = {width, height, image.stride,
                                          image.pixels +
                                              static_cast<int64_t>(r) * partHeight * image.stride +
                                              static_cast<int64_t>(c) * partWidth * 3};
            IICS_esd_memset(lanes[0], 0, counts * sizeof(int32_t));
            IICS_esd_memset(lanes[1], 0, counts * sizeof(int32_t));
            if (pass == 0) {
                CountRgb<true>(area, lanes, space->cube, 2, colour);
            } else {
                CountYcc<true>(area, lanes, sectors);
            }
            for (int i = 0; i < counts; ++i) {
                part[i] += lanes[1][i];
                sum[i] += part[i];
            }
            StoreArea(*space, info, false, pass, width * height, info->part[r][c]);
        }
    }
    const int64_t n = static_cast<int64_t>(image.width) * image.height;
    if (pass == 0) {
        for (int i = 0; i < 4; ++i)
            space->colorPercent[i] = static_cast<int16_t>(Percent(colour[i], n));
    } else {
        StoreSectorShares(sectors, static_cast<double>(n), *space);
    }
    IICS_esd_memcpy(part, counts * sizeof(int32_t), sum, counts * sizeof(int32_t));
    StoreArea(*space, info, true, pass, image.width * image.height, info->whole);
}

// The whole image of the chroma and hue pass (2), counted in two lanes.
void MeasureWhole(_COLORSPASEINFO* space, _ANALYSIS_INFO* info, int pass) {
    int32_t* const lanes[2] = {space->histogram, space->histogram + kDipsCounts};
    static_assert(2 * kDipsCounts * sizeof(int32_t) <= _IICS_ANALYSISINPUT::kWorkBytes);
    IICS_esd_memset(lanes[0], 0, 2 * kDipsCounts * sizeof(int32_t));
    CountDips(space->area, lanes);
    for (int i = 0; i < kDipsCounts; ++i) lanes[0][i] += lanes[1][i];
    StoreArea(*space, info, true, pass, space->area.width * space->area.height, info->whole);
}

}  // namespace

void IICS_ImageAnalysis_Part(_COLORSPASEINFO* space, _ANALYSIS_INFO* info, _IICS_ANARESULTTYPE type,
                             int columns, int rows, int pass) {
    const _IICS_IMAGEINFO image = space->area;
    const bool whole = type == IICS_ANARESULT_WHOLE;
    const int partWidth = image.width / columns;
    const int partHeight = image.height / rows;
    for (int r = 0; r < rows; ++r) {
        const int height = r == rows - 1 ? image.height - (rows - 1) * partHeight : partHeight;
        for (int c = 0; c < columns; ++c) {
            const int width =
                c == columns - 1 ? image.width - (columns - 1) * partWidth : partWidth;
            space->area.width = width;
            space->area.height = height;
            space->area.pixels = image.pixels +
                                 static_cast<int64_t>(r) * partHeight * image.stride +
                                 static_cast<int64_t>(c) * partWidth * 3;
            space->countColors = whole;
            IICS_ColorSpaceChange(space);
            StoreArea(*space, info, whole, pass, width * height,
                      whole ? info->whole : info->part[r][c]);
        }
    }
    space->area = image;
}

void IICS_ImageAnalysis(const _IICS_ANALYSISINPUT* input, _ANALYSIS_INFO* info) {
    _COLORSPASEINFO space;
    IICS_esd_memset(&space, 0, sizeof(space));
    IICS_esd_memset(info, 0, sizeof(*info));
    info->width = input->image1.width;
    info->height = input->image1.height;
    // The histograms need their buffer; IBmemset refuses a null one.
    IICS_esd_memset(input->work, 0, _IICS_ANALYSISINPUT::kWorkBytes);
    space.histogram = static_cast<int32_t*>(input->work);
    space.cube = info->cube;
    for (int pass = 0; pass < 3; ++pass) {
        const _IICS_IMAGEINFO& image = pass == 0 ? input->image2 : input->image3;
        space.outputType = SET_OUTPUTTYPE[pass];
        space.colorType = SET_OUTPUTCOLORTYPE[pass];
        space.area = image;
        if (pass < 2) {
            MeasureWholeAndGrid(&space, info, pass);
        } else {
            MeasureWhole(&space, info, pass);
        }
        space.area = image;
    }
}

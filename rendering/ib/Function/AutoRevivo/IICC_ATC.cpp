// The automatic tone curve: a byte-coded table chosen by scene and flash is interpreted against
// three measures of the level-corrected luminance histogram and yields a gamma curve, a gamma
// curve above a straight shadow part, or a decimal fixed-point polynomial.
#include "Function/AutoRevivo/IICC_ATC.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CIBParamPrv.h"
#include "Function/AutoRevivo/CIB_RVVMakeParam.h"
#include "Image/CIBException.h"

namespace {

// Builds the 256-entry tone curve of a picture and spreads it over the 65536-entry tone table.
// MakeATC fills an IICC_ATC from the analysis, picks a coded table, stretches the histogram,
// reduces it to shadow and midtone shares and lets the table's rules choose one of three curve
// builders. Each step reads what the one before left in IICC_ATC or IICC_ATCPARA, so the order is
// fixed. Curve entries are 8.8 fixed point, and input that gives no usable result throws.
constexpr int kFull = tagRVVMake3DInfo::kFullScale;

[[noreturn]] void NotComputable() {
    throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
}

int Saturate(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Brings the mantissa within 10000 either way, so that two of them multiply within an int, at the
// price of the lower digits. 123456 with exponent 0 becomes 12346 with 1 and then 1235 with 2.
void Normalise(IICC_EXP_DATA& d) {
    while (d.mantissa < -10000 || d.mantissa > 10000) {
        d.mantissa = (d.mantissa + 5) / 10;
        ++d.exponent;
    }
}

// Rewrites the number in ten-thousandths: 3 with exponent 0 becomes 30000 with -4. Scaling up runs
// in long long and is clamped at each step, so a large value stops at the int limits instead of
// wrapping.
void ToExponentMinus4(IICC_EXP_DATA& d) {
    while (d.exponent < -4) {
        d.mantissa = (d.mantissa + 5) / 10;
        ++d.exponent;
    }
    long long m = d.mantissa;
    while (d.exponent > -4) {
        m = std::clamp<long long>(m * 10, INT_MIN, INT_MAX);
        --d.exponent;
    }
    d.mantissa = static_cast<int>(m);
}

// r^E by repeated multiplication; E of 1 or less is r itself.
double RaisedBy(double r, int e) {
    double v = r;
    for (int i = 1; i < e; ++i) v *= r;
    return v;
}

int GammaExponent(const IICC_ATCPARA* para) {
    if (para->gamma == 0) NotComputable();  // an entry that set no gamma value
    // The power table holds i to the 0.01, so E multiplications give the exponent E / 100. Gamma
    // 50 gives E 199, a curve of exponent 1.99; gamma 200 gives 49, an exponent of 0.49 that
    // brightens.
    return 10000 / para->gamma - 1;
}

// A cursor over the table that refuses to step past its check byte.
class TableReader {
public:
    TableReader(const unsigned char* t, int length) : m_t(t), m_end(length - 1) {}
    int At(long long offset) const {
        if (offset < 0 || offset >= m_end) NotComputable();
        return m_t[offset];
    }
    int Signed(long long offset) const { return static_cast<int8_t>(At(offset)); }

private:
    const unsigned char* m_t;
    int m_end;
};

int PayloadSize(int type) {
    switch (type) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            // Six coefficients of four bytes each: three for the mantissa and one for the
            // exponent.
            return 24;
        default:
            NotComputable();
    }
}

}  // namespace

namespace {
const double* BuildPowerTable() {
    static double table[256];
    table[0] = 0.0;
    for (int i = 1; i < 256; ++i) table[i] = std::pow(static_cast<double>(i), 0.01);
    return table;
}
}  // namespace

// Filled during static initialisation, so static initialisers of other source files must not count
// on it being ready.
const double* const usIICC_Power_Table = BuildPowerTable();

void IICC_fExp_Multi(IICC_EXP_DATA* a, IICC_EXP_DATA* b) {
    IICC_EXP_DATA y = *b;
    Normalise(*a);
    Normalise(y);
    a->mantissa = a->mantissa * y.mantissa;  // both within +-10000
    a->exponent = static_cast<int16_t>(std::clamp(a->exponent + y.exponent, -32768, 32767));
    Normalise(*a);
}

void IICC_fExp_Add(IICC_EXP_DATA* a, IICC_EXP_DATA* b) {
    if (b->mantissa == 0) {
        b->exponent = 0;
        return;
    }
    ToExponentMinus4(*a);
    IICC_EXP_DATA y = *b;
    ToExponentMinus4(y);
    // Both numbers are in ten-thousandths here, so the mantissas add directly: 1.5 and 2 are 15000
    // + 20000.
    a->mantissa = Saturate(static_cast<long long>(a->mantissa) + y.mantissa);
}

void ATC_TblSet(IICC_ATC* atc) {
    const IICC_ATCTableSet& set = *atc->tables;
    const unsigned key =
        static_cast<unsigned>(atc->variant) * 65536u + atc->flash * 256u + atc->scene;
    const unsigned variant = key >> 16;
    const unsigned flash = (key >> 8) & 0xFF;
    const unsigned scene = key & 0xFF;
    if (variant <= 1 && flash <= 1 && scene <= 3) {
        // With flash and a non-zero exposureSeconds the table of slot 3 is taken whatever the
        // scene.
        if (flash == 1 && atc->exposureSeconds != 0) {
            atc->table = set.table[variant][1][3];
        } else {
            atc->table = set.table[variant][flash][scene];
        }
        return;
    }
    // A flash or scene outside the set, such as flash 2, falls back to the variant's table for no
    // flash and scene 0.
    atc->table = set.table[atc->variant != 0 ? 1 : 0][0][0];
}

void IICC_Extend_Histgram(IICC_ATC* atc, unsigned int* out) {
    const int bi = atc->blackIn, wi = atc->whiteIn;
    const int bo = atc->blackOut, wo = atc->whiteOut;
    // Equal input levels would divide by zero below, and equal output levels would press the whole
    // histogram into one entry.
    if (wi == bi || bo == wo) NotComputable();
    std::fill(out, out + 256, 0u);
    const double x = static_cast<double>(wo - bo) / (wi - bi);
    for (int i = 0; i <= wi - bi; ++i) {
        const int e = std::clamp(static_cast<int>(i * x + 0.5 + bo), 0, 255);
        // The extra 1 marks the entry as filled, so a source level with no pixels differs from an
        // entry that no level reached. When the range shrinks, the last level to land on an entry
        // wins.
        out[e] = static_cast<unsigned>(atc->histogram[std::min(bi + i, 255)][0]) + 1u;
    }
    int i = 0;
    while (i < 255) {
        int f = i + 1;
        while (f <= 255 && out[f] == 0) ++f;
        // No filled entry follows, so the last count is carried on to the end.
        if (f > 255) {
            out[i + 1] = out[i];
            ++i;
            continue;
        }
        if (f - i > 1) {
            const bool up = out[i] < out[f];
            // Gaps are filled in equal steps: counts 10 and 40 three entries apart give 20 and 30
            // between them. The two directions are kept apart because the counts are unsigned.
            const unsigned step =
                (up ? out[f] - out[i] : out[i] - out[f]) / static_cast<unsigned>(f - i);
            for (int j = 1; j < f - i; ++j) {
                out[i + j] = up ? out[i] + j * step : out[i] - j * step;
            }
        }
        i = f;
    }
    for (int k = 0; k < 256; ++k) {
        // Takes the mark off again; the test keeps an entry of 0 from wrapping.
        if (out[k] != 0) --out[k];
    }
}

void IICC_Highlight_Shadow_Culc(IICC_ATC* atc, const unsigned int* hist, IICC_ATCPARA* para) {
    if (atc->table == nullptr) NotComputable();
    const int k = atc->table[2];
    const int low = atc->table[3];
    const int high = atc->table[4];
    unsigned long long total = 0, a = 0, b = 0;
    for (int i = 0; i < 256; ++i) {
        total += hist[i];
        if (i <= low) a += hist[i];
        if (i > low && i <= high) b += hist[i];
    }
    if (total == 0) NotComputable();
    const double A = static_cast<double>(a) / total;
    const double B = static_cast<double>(b) / total;
    para->weightK = static_cast<uint16_t>(k);
    para->lowLevel = static_cast<uint16_t>(low);
    para->highLevel = static_cast<uint16_t>(high);
    para->shadowShare = static_cast<uint16_t>(static_cast<int>(A * 10000.0));
    para->midShare = static_cast<uint16_t>(static_cast<int>(B * 10000.0));
    // Shares are kept in ten-thousandths, and k weighs the shadows in tenths. With k 20, a shadow
    // share of 0.1 and a midtone share of 0.3, this is (2.0 * 0.1 + 0.3) * 10000 = 5000.
    para->combined = static_cast<uint16_t>(static_cast<int>((k / 10.0 * A + B) * 10000.0));
    para->white = static_cast<uint16_t>(atc->whiteOut);
}

void IICC_Generate_Int_Table(IICC_ATC* atc, IICC_ATCPARA* para, const double* power) {
    const unsigned char* tb = atc->table;
    if (tb == nullptr) NotComputable();
    // The length comes low byte first and includes the check byte, which must equal the low eight
    // bits of the sum of the bytes before it. Six header bytes and the check byte make 7 the least
    // length.
    const int length = tb[0] | (tb[1] << 8);
    if (length < 7) NotComputable();
    unsigned sum = 0;
    for (int i = 0; i < length - 1; ++i) sum += tb[i];
    if ((sum & 0xFF) != tb[length - 1]) NotComputable();

    const TableReader t(tb, length);
    const int n = t.At(5);
    if (n == 0) NotComputable();
    long long S = 0;
    for (int j = 0; j < n; ++j) S += t.At(6 + j);
    // The sections follow each other: group sizes from byte 6, a rule count per entry, a white
    // level per group, a threshold and gamma per entry, then the rules. With n 2 and S 5 they
    // start at 8, 13, 15 and 25.
    const long long counts = 6 + n;
    const long long whites = counts + S;
    const long long entries = whites + n;
    const long long items = entries + 2 * S;

    int group = n - 1;
    for (int j = 0; j < n; ++j) {
        // The first group with a level above the white output is taken; the last one serves when
        // there is none.
        if (t.At(whites + j) > para->white) {
            group = j;
            break;
        }
    }
    long long e0 = 0;
    for (int j = 0; j < group; ++j) e0 += t.At(6 + j);
    const long long size = t.At(6 + group);
    long long e = e0 + size;
    for (long long i = e0; i < e0 + size; ++i) {
        // The measure is compared in percent, and the first higher threshold wins and brings its
        // gamma: 5000 counts as 50, so of thresholds 40 and 60 the second is taken.
        if (t.At(entries + 2 * i) > para->combined / 100) {
            e = i;
            para->gamma = static_cast<uint16_t>(t.At(entries + 2 * i + 1));
            break;
        }
    }
    if (e >= S) return;  // no entry of the group takes this measure: the curve stays

    long long pos = items;
    for (long long i = 0; i < e; ++i) {
        const int m = t.At(counts + i);
        // Rules differ in length by type, so those of the earlier entries have to be stepped over
        // one by one to find where this entry's rules begin.
        for (int j = 0; j < m; ++j) pos += 2 + PayloadSize(t.At(pos + 1));
    }
    const int m = t.At(counts + e);
    for (int j = 0; j < m; ++j) {
        const int threshold = t.At(pos);
        const int type = t.At(pos + 1);
        const int payload = PayloadSize(type);
        // The first rule above the shadow share in percent builds the curve and ends the search.
        // If none fits, the curve keeps what the caller put there.
        if (threshold > para->shadowShare / 100) {
            if (type == 1) {
                if (para->gamma == 100) NotComputable();
                IICC_Generate_Of_Curb1(atc, para, power);
            } else if (type == 2) {
                para->shadowLimit = static_cast<uint16_t>(t.At(pos + 2));
                IICC_Generate_Of_Curb2(atc, para, power);
            } else {
                for (int c = 0; c < 6; ++c) {
                    const long long o = pos + 2 + 4 * c;
                    // A signed 24-bit number, high byte first; only the top byte carries the sign.
                    // Bytes 255, 255, 254 give -65536 + 65280 + 254 = -2.
                    para->coef[c].mantissa = t.Signed(o) * 65536 + t.At(o + 1) * 256 + t.At(o + 2);
                    para->coef[c].exponent = static_cast<int16_t>(t.Signed(o + 3));
                }
                IICC_Generate_Of_Curb3(atc, para, power);
            }
            return;
        }
        pos += 2 + payload;
    }
}

void IICC_Generate_Of_Curb1(IICC_ATC* atc, IICC_ATCPARA* para, const double* power) {
    const int E = GammaExponent(para);
    // Level 0 is set apart because the formula below would give it 128. The half is added before
    // scaling, so level 255 becomes 255.5 * 256 = 65408, which MakeATC later limits to kFull.
    atc->curve[0] = 0;
    for (int i = 1; i < 256; ++i) {
        const double r = power[i] / power[255];
        atc->curve[i] = static_cast<int>((RaisedBy(r, E) * 255.0 + 0.5) * 256.0);
    }
}

void IICC_Generate_Of_Curb2(IICC_ATC* atc, IICC_ATCPARA* para, const double* power) {
    const int E = GammaExponent(para);
    const int p = std::min<int>(para->shadowLimit, 255);
    int* curve = atc->curve;
    for (int i = 0; i <= p; ++i) curve[i] = i * 256;
    curve[0] = 0;
    curve[255] = kFull;
    const double base = power[255 - p];
    if (std::fabs(base) <= 0.0001) NotComputable();
    for (int x = p + 1; x < 256; ++x) {
        const double r = power[x - p] / base;
        // The gamma part starts at the shadow limit and covers only the remaining 255 - p levels,
        // so it joins the straight part at p.
        curve[x] = static_cast<int>(RaisedBy(r, E) * (255 - p) * 256.0 + p * 256.0 + 0.5);
    }
    // Without a straight part there is no joint to smooth, and the slope below would divide by
    // zero.
    if (p == 0) NotComputable();

    const long long b0 = (8 * p) / 10;
    const long long e0 = (12 * p) / 10;
    if (e0 > 255) NotComputable();  // the joint would reach past the curve's end
    const long long A = curve[e0] / 256;
    const long long C = curve[b0] / 256;
    // The slope of the chord across the joint in ten-thousandths. With p 50 the joint runs from 40
    // to 60; if the curve rises there from 40 to 70, this is 30 * 500 = 15000, a slope of 1.5.
    const long long s = (A - C) * (50000 / (2 * p));
    const long long q = s * s / 10000;
    const long long den = 10 * q + 100000;
    // The point (g, r) lies halfway between the corner (p, p) and its foot on the chord, up to
    // integer rounding, so the smoothed curve passes near the corner without touching it. For p 50
    // and slope 1.5 it is (48, 50).
    const long long g = ((9 * q + s + 100000) * p) / den;
    const long long r = ((s + 10 * q + 90000) * p) / den;
    const long long dg = (g - e0) * (g - b0);
    const long long db = (b0 - g) * (b0 - e0);
    const long long de = (e0 - g) * (e0 - b0);
    // Two of the three points share a position and the weights would divide by zero. With p 1 the
    // joint runs from 0 to 1 and leaves no room for g between.
    if (dg == 0 || db == 0 || de == 0) throw CIBException(CIBException::IBEX_NO_USABLE_PIXELS);
    for (long long i = b0; i <= e0; ++i) {
        // Lagrange weights in ten-thousandths: they lay a parabola through the joint's two ends
        // and the point (g, r), which replaces the corner.
        const long long L1 = (i - e0) * (i - b0) * 10000 / dg;
        const long long L2 = (i - b0) * (i - g) * 10000 / de;
        const long long L0 = (i - g) * (i - e0) * 10000 / db;
        curve[i] = Saturate(((L1 * r + L2 * A + L0 * C) * 256) / 10000);
    }
}

void IICC_Generate_Of_Curb3(IICC_ATC* atc, IICC_ATCPARA* para, const double* /*power*/) {
    int* curve = atc->curve;
    curve[0] = 0;
    curve[255] = kFull;
    for (int x = 1; x < 256; ++x) {
        IICC_EXP_DATA sum = para->coef[0];
        for (int k = 1; k <= 5; ++k) {
            IICC_EXP_DATA term{0, 0};
            if (para->coef[k].mantissa != 0) {
                term = {x, 0};
                IICC_EXP_DATA xv{x, 0};
                // The term starts as x and is multiplied k - 1 times, giving x to the k before the
                // coefficient comes in.
                for (int j = 1; j < k; ++j) IICC_fExp_Multi(&term, &xv);
                IICC_EXP_DATA c = para->coef[k];
                IICC_fExp_Multi(&term, &c);
            }
            IICC_fExp_Add(&sum, &term);
        }
        // Turns ten-thousandths of a level into 8.8 and adds half a level: a sum of 100 has
        // mantissa 1000000, giving 257280000 and then entry 25728, which is 100.5 levels.
        const long long v = static_cast<long long>(sum.mantissa) * 256 + 1280000;
        if (v >= 652810000) {
            curve[x] = kFull;
        } else if (v < -9999) {
            curve[x] = 0;
        } else {
            curve[x] = static_cast<int>(v / 10000);
        }
    }
}

void MakeATC(CIBParamPrv* prv, tagRVVPRVINFO* info, const IICC_ATCTableSet& tables) {
    IICC_ATC atc{};
    atc.blackIn = static_cast<uint8_t>(info->blackIn & 0xFF);
    atc.whiteIn = static_cast<uint8_t>(info->whiteIn & 0xFF);
    atc.blackOut = info->blackOut;
    atc.whiteOut = info->whiteOut;
    atc.flash = static_cast<uint16_t>(prv->exifFlashFired);
    atc.exposureSeconds = prv->exifExposureTime;
    static constexpr uint16_t kSceneOf[7] = {0, 2, 3, 1, 3, 1, 0};
    const int sc = prv->sceneId;
    atc.scene = (sc >= 0 && sc <= 6) ? kSceneOf[sc] : 0;
    // A face size above 30 overrides the slot chosen from the scene id.
    if (prv->outputInfo.faceCount != 0 && prv->analysisInfo.faceSize > 30) atc.scene = 2;
    for (int i = 0; i < 256; ++i) {
        const _ANALYSIS_LEVEL& l = prv->analysisInfo.level[i];
        atc.histogram[i][0] = l.count;
        atc.histogram[i][1] = l.countAgain;
        atc.histogram[i][2] = l.crSum;
        atc.histogram[i][3] = l.cbSum;
        // The straight curve has to be in place first, since the table search can end without
        // building one.
        atc.curve[i] = i * 256;
    }
    atc.variant = 1;
    atc.tables = &tables;

    ATC_TblSet(&atc);
    unsigned int extended[256];
    IICC_Extend_Histgram(&atc, extended);
    IICC_ATCPARA para{};
    IICC_Highlight_Shadow_Culc(&atc, extended, &para);
    IICC_Generate_Int_Table(&atc, &para, usIICC_Power_Table);

    // Counts entries at 0 among the lowest 20 levels and at full scale among the highest 20. More
    // than 10 in total means the curve clips too much, and the straight one is used instead.
    int z = 0;
    for (int i = 0; i < 20; ++i) z += atc.curve[i] == 0 ? 1 : 0;
    for (int i = 236; i < 256; ++i) z += (atc.curve[i] >= kFull && atc.curve[i] <= 65535) ? 1 : 0;
    for (int i = 0; i < 256; ++i) {
        info->atcCurve[i] = z > 10 ? i * 256 : std::clamp(atc.curve[i], 0, kFull);
    }
}

void ExpandATC(tagRVVPRVINFO* info) {
    const int* c = info->atcCurve;
    int* tone = info->infoA.toneLut;
    for (int i = 0; i < 255; ++i) {
        for (int k = 0; k < 256; ++k) {
            // Runs linearly from one curve entry to the next and reaches the latter at k 255.
            // Between 2560 and 2816, k 51 is a fifth of the way and gives 2611.
            tone[i * 256 + k] =
                static_cast<int>(k * c[i + 1] / 255.0 + (255 - k) * c[i] / 255.0 + 0.5);
        }
    }
    // Level 255 has no next entry to run towards, so its 256 steps stay flat.
    for (int i = 65280; i < 65536; ++i) tone[i] = c[255];
}

void IICC_Set_Histogram(IICC_ATC* atc, unsigned int* hist) {
    for (int i = 0; i < 256; ++i) hist[i] = static_cast<unsigned>(atc->histogram[i][0]);
}

void IICC_Peak_Cut(IICC_ATC* /*atc*/, unsigned int* hist) {
    constexpr int kFirst = 230;
    constexpr int kCount = 26;
    unsigned int sorted[kCount];
    // The top 26 levels are sorted in a copy, because hist must keep its order for the cut at the
    // end.
    std::memcpy(sorted, hist + kFirst, sizeof(sorted));
    for (int gap : {13, 6, 3, 1}) {
        for (int i = gap; i < kCount; ++i) {
            const unsigned v = sorted[i];
            int j = i;
            for (; j >= gap && sorted[j - gap] > v; j -= gap) sorted[j] = sorted[j - gap];
            sorted[j] = v;
        }
    }
    unsigned long long total = 0;
    for (int i = 0; i < 256; ++i) total += hist[i];
    if (total == 0) NotComputable();
    unsigned long long top = 0;
    for (int i = kCount - 7; i < kCount; ++i) top += sorted[i];
    // If the seven largest of these counts hold 30 percent or more of all pixels, the histogram is
    // left as it is.
    if (top * 10000 / total > 2999) return;
    unsigned long long small = 0;
    for (int i = 0; i < 19; ++i) small += sorted[i];
    const unsigned mean = static_cast<unsigned>(small / 19);
    for (int i = kFirst; i < 256; ++i) {
        // Peaks are measured against the mean of the 19 smaller counts: with a mean of 10, a count
        // of 40 drops to 10 while 15 stays.
        if (hist[i] > 1.5 * mean) hist[i] = mean;
    }
}

// Manual cyan, magenta, yellow and density correction and its tone tables.
#include "Function/CIBManualCorrection.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "Function/IBToneUtil.h"
#include "Image/IBBuffer.h"
#include "Image/IBMath.h"

namespace {

// Builds 65281-entry tone tables in 8.8 fixed point for red, green and blue and runs an image
// through them. ManualCMYDAdjust checks its arguments, then takes one of two paths: method 0
// composes gain tables from a CIBManualCorrectionTbl into the channel tables and calls CorrectImg,
// method 1 writes power curves straight into them and applies them itself. MakeTbl and the
// MargeTbl methods change the same three tables but need a separate CorrectImg call to reach an
// image. The tables stay in the object between calls, so CorrectImg applies whatever was built
// last.
constexpr int kSize = CIBManualCorrectionTbl::kSize;

int* NewIdentity() {
    int* t = static_cast<int*>(IBAlloc(sizeof(int) * kSize));
    for (int i = 0; i < kSize; ++i) t[i] = i;
    return t;
}

// table[i] := other[table[i]], limited to 0 .. 65280.
void Compose(int* table, const int* other) {
    // Works in place because each entry depends only on its own old value. Gain tables may hold
    // entries above 65280, so the result is limited as well as the index.
    for (int i = 0; i < kSize; ++i) {
        const int at = std::clamp(table[i], 0, kSize - 1);
        table[i] = std::clamp(other[at], 0, 65280);
    }
}

// The power-curve exponent of a value: 1 + 4v/300 upwards, its reciprocal form downwards.
double Exponent(int v) {
    // 300 gives 5, 150 gives 3, 0 gives 1 and -150 gives 1/3, so opposite values cancel. The
    // divisor of the lower form is at least 1.
    return v >= 0 ? 1.0 + 4.0 * v / 300.0 : 1.0 / (1.0 - 4.0 * v / 300.0);
}

// The values of the older variant's sums stay within the tables' range.
int Limit300(int v) {
    // Without the limit a sum such as 300 + 300 would give GainLevel an s of about 1.74 and with
    // it a negative level.
    return std::clamp(v, -300, 300);
}

}  // namespace

CIBManualCorrectionTbl::CIBManualCorrectionTbl() : m_main(NewIdentity()), m_sub(nullptr) {
    try {
        m_sub = NewIdentity();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the first table has to be
        // released here.
        IBFree(m_main);
        throw;
    }
}

CIBManualCorrectionTbl::~CIBManualCorrectionTbl() {
    IBFree(m_main);
    IBFree(m_sub);
}

double CIBManualCorrectionTbl::GainLevel(int v, bool autoFixOn) {
    const int base = autoFixOn ? (v > 0 ? 5 : 20) : 0;
    const int a = std::abs(v);
    // A ratio of exactly 1 would make the level 0 when base is 0, and the main tables for negative
    // values divide by it. With 299/300 the level stays near 174.
    const double ratio = a == 300 ? 0.9966666666666667 : a / 300.0;
    const double s = IBpow(ratio, 0.8);
    return ((1.0 - s) * (255 - base) + base) * 256.0;
}

void CIBManualCorrectionTbl::MakeMainTbl2(int v, bool autoFixOn) {
    const double k = GainLevel(v, autoFixOn);
    if (v > 0) {
        for (int i = 0; i < kSize; ++i) m_main[i] = static_cast<int>(i * k / 65280.0);
    } else {
        // Inputs above k pass 65280: at v = -300 without the fix the last entry is about 24
        // million, which still fits an int, and Compose cuts it to white. At v = 0, k is 65280 and
        // the table is the identity.
        for (int i = 0; i < kSize; ++i) m_main[i] = static_cast<int>(i * 65280.0 / k);
    }
}

void CIBManualCorrectionTbl::MakeMainTbl(int v, bool autoFixOn) {
    const double k = GainLevel(v, autoFixOn);
    if (v > 0) {
        for (int i = 0; i < kSize; ++i) {
            m_main[i] = static_cast<int>(IBpow(i / 65280.0, 1.2) * k);
        }
    } else {
        for (int i = 0; i < kSize; ++i) {
            // For the same k this is the inverse of the curve above, since 0.8333 is 1 / 1.2.
            m_main[i] = static_cast<int>(IBpow(i / k, 0.8333333333333334) * 65280.0);
        }
    }
}

void CIBManualCorrectionTbl::MakeSubTbl(int v) {
    // The scale as a fraction: at |v| = 300 the fixed pairs 32000 / 65280 and 65280 / 51200.
    const int a = std::abs(v);
    double num, den;
    if (a == 300) {
        // These pairs are the end points of the formulas below times 256: 255 / 200 and 125 / 255.
        num = v > 0 ? 65280.0 : 32000.0;
        den = v > 0 ? 51200.0 : 65280.0;
    } else {
        // A v of 150 gives s of about 0.536 and a scale of 255 / 225.5, about 1.13; -150 gives
        // about 0.73, and 0 keeps the scale at 1.
        const double s = IBpow(a / 300.0, 0.9);
        num = v > 0 ? 255.0 : (1.0 - s) * 130.0 + 125.0;
        den = v > 0 ? (1.0 - s) * 55.0 + 200.0 : 255.0;
    }
    for (int i = 0; i < kSize; ++i) m_sub[i] = static_cast<int>(i * num / den);
}

CIBManualCorrection::CIBManualCorrection() : m_r(nullptr), m_g(nullptr), m_b(nullptr) {
    try {
        m_r = NewIdentity();
        m_g = NewIdentity();
        m_b = NewIdentity();
    } catch (...) {
        // m_b is allocated last, so if that allocation throws there is no third table to release.
        IBFree(m_r);
        IBFree(m_g);
        throw;
    }
}

CIBManualCorrection::~CIBManualCorrection() {
    IBFree(m_r);
    IBFree(m_g);
    IBFree(m_b);
}

void CIBManualCorrection::ResetTables() {
    for (int i = 0; i < kSize; ++i) m_r[i] = m_g[i] = m_b[i] = i;
}

void CIBManualCorrection::MargeTblR(const int* other) {
    Compose(m_r, other);
}
void CIBManualCorrection::MargeTblG(const int* other) {
    Compose(m_g, other);
}
void CIBManualCorrection::MargeTblB(const int* other) {
    Compose(m_b, other);
}

void CIBManualCorrection::MakeTbl2(int cyan, int magenta, int yellow, int density, bool autoFix) {
    ResetTables();
    CIBManualCorrectionTbl gain;
    int* const channels[3] = {m_r, m_g, m_b};
    const int values[3] = {cyan, magenta, yellow};
    for (int c = 0; c < 3; ++c) {
        if (values[c] != 0) {
            // The one gain object is scratch space: its main table must be composed before the
            // next value overwrites it.
            gain.MakeMainTbl2(values[c], autoFix);
            Compose(channels[c], gain.Main());
        }
    }
    if (density != 0) {
        gain.MakeMainTbl2(density, autoFix);
        for (int* t : channels) Compose(t, gain.Main());
    }
}

void CIBManualCorrection::MakeTbl(int cyan, int magenta, int yellow, int density, bool autoFix) {
    ResetTables();
    CIBManualCorrectionTbl t;
    if (autoFix) {
        // Each channel's cross sum leaves out its own colour and counts density twice. A positive
        // sum brightens the channel, the opposite direction to the main table that follows. Each
        // table is merged at once because the next call overwrites it.
        t.MakeSubTbl(Limit300(2 * density + magenta + yellow));
        MargeTblR(t.Sub());
        t.MakeSubTbl(Limit300(cyan + 2 * density + yellow));
        MargeTblG(t.Sub());
        t.MakeSubTbl(Limit300(cyan + 2 * density + magenta));
        MargeTblB(t.Sub());
    }
    t.MakeMainTbl(Limit300(cyan + density), autoFix);
    MargeTblR(t.Main());
    t.MakeMainTbl(Limit300(magenta + density), autoFix);
    MargeTblG(t.Main());
    t.MakeMainTbl(Limit300(yellow + density), autoFix);
    MargeTblB(t.Main());
}

void CIBManualCorrection::CorrectImg(CIBImageRAW8_8* src, CIBImageRAW8_8* dst) {
    IB_RequireImages(src, dst);
    IB_PrepareDestination(src, dst);
    IBBuffer<uint16_t> samples(3 * 65536);
    const int* tables[3] = {m_r, m_g, m_b};
    for (int c = 0; c < 3; ++c) {
        uint16_t* out = samples.get() + c * 65536;
        for (int i = 0; i < kSize; ++i) out[i] = IB_Clamp88(tables[c][i]);
        // Samples are 16 bits wide but the tone tables end at 65280, so the last 255 entries
        // repeat white and every sample value has an entry.
        std::fill(out + kSize, out + 65536, out[kSize - 1]);
    }
    IB_ApplyChannelTables(src, dst, samples.get(), samples.get() + 65536,
                          samples.get() + 2 * 65536);
}

void CIBManualCorrection::ManualCorrectionN(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int cyan,
                                            int magenta, int yellow, int density) {
    const double pd = Exponent(density);
    int* const channels[3] = {m_r, m_g, m_b};
    const int values[3] = {cyan, magenta, yellow};
    for (int c = 0; c < 3; ++c) {
        const double p = Exponent(values[c]);
        int* t = channels[c];
        for (int i = 0; i < kSize - 1; ++i) {
            const double x = i / 65280.0;
            // Adding 0.5 rounds to nearest, where the gain tables truncate. The exponents
            // multiply: cyan 150 alone takes 32640 to 8160, and cyan 150 with density -150 gives 3
            // * 1/3 and leaves red unchanged.
            t[i] = IB_Clamp88(static_cast<int64_t>(IBpow(IBpow(x, p), pd) * 65280.0 + 0.5));
        }
        t[kSize - 1] = 65280;
    }
    CorrectImg(src, dst);
}

void CIBManualCorrection::ManualCMYDAdjust(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int cyan,
                                           int magenta, int yellow, int density, int method,
                                           bool autoFix) {
    IB_RequireImages(src, dst);
    // The range checks come before any table is changed; they also keep the ratio in GainLevel at
    // or below 1.
    for (int v : {cyan, magenta, yellow, density}) {
        IB_RequireLevel(v, -300, 300);
    }
    IB_RequireLevel(method, 0, 1);
    IB_RunCorrection(src, dst, [&] {
        if (method == 0) {
            MakeTbl2(cyan, magenta, yellow, density, autoFix);
            CorrectImg(src, dst);
        } else {
            ManualCorrectionN(src, dst, cyan, magenta, yellow, density);
        }
    });
}

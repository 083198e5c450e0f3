// Per-channel tone curves of the RGB fine tune.
#include "Function/CIBRGBFineTune.h"

#include <algorithm>
#include <cstdint>

#include "Function/IBToneUtil.h"
#include "Function/RGBTuneParam.h"
#include "Image/IBBuffer.h"
#include "Image/IBMath.h"

namespace {

// Shapes tone curves held as arrays of doubles, where the index is the 8.8 input and the entry the
// output, and applies three of them to an image. Each curve method rewrites the entries already in
// the table, so calls stack and their order changes the result; a table must therefore hold the
// identity or an earlier curve first. makeRGBToneTBL and makeChannelToneTBL build whole channels
// from an RGBTuneParam through ChannelTone, and adjustRGBFineTune converts finished curves to
// 16-bit samples and looks the pixels up. Tables belong to the caller and need kSize entries.
constexpr int kSize = CIBRGBFineTune::kTableSize;

void RequireRange(int value, int low, int high) {
    if (value < low || value > high) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
}

bool CurveValueApplies(int v) {
    // 128 is the neutral setting. It and values outside 0 .. 256 make the calling curve method
    // return with the table unchanged, without an error.
    return v >= 0 && v <= 256 && v != 128;
}

template <class F>
void Reshape(double* table, F f) {
    // The function gets the current output, not the index, which is what lets one curve follow
    // another.
    for (int i = 0; i < kSize; ++i) table[i] = f(table[i]);
}

// The brightness curve's lower half with strength u; continuous with the straight upper half
// at the middle.
double Brighten(double x, double u) {
    // The strict bound matters at u = 0, where the divisor reaches zero at x = 32640.5. At u = 128
    // both halves return x. At u = 64 the middle falls to about 16320 and white to about 48960.
    if (x < 32640.5) {
        return u * u * 65281.0 * x / (x * (256.0 * u - 32768.0) + 1069563904.0);
    }
    return (256.0 * x + u * 65281.0 - 8355968.0) / 256.0;
}

// Contrast first when it lowers the contrast, brightness first otherwise.
void BrightnessAndContrast(double* table, int brightness, int contrast) {
    if (contrast < 0) {
        // The order shows in the result: with brightness and contrast both -64, white goes to
        // about 48960 and then 32640 this way round, but would end near 40800 with brightness
        // first. Adding 128 moves -127 .. 127 to 1 .. 255, around the curves' neutral value.
        CIBRGBFineTune::MakeContrastCurve(table, contrast + 128);
        CIBRGBFineTune::MakeBrightnessCurve(table, brightness + 128);
    } else {
        CIBRGBFineTune::MakeBrightnessCurve(table, brightness + 128);
        CIBRGBFineTune::MakeContrastCurve(table, contrast + 128);
    }
}

// A sample table of 65536 entries from a curve: truncated, limited to 0 .. 65280, indices
// above 65280 reading entry 65280.
void ToSampleTable(const double* curve, uint16_t* out) {
    for (int i = 0; i < kSize; ++i) out[i] = IB_Sample88(curve[i]);
    std::fill(out + kSize, out + 65536, out[kSize - 1]);
}

}  // namespace

void CIBRGBFineTune::initRGBToneTBL(double* tableR, double* tableG, double* tableB) {
    if (tableR == nullptr || tableG == nullptr || tableB == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    for (int i = 0; i < kSize; ++i) {
        tableR[i] = tableG[i] = tableB[i] = i;
    }
}

void CIBRGBFineTune::CreateGammaCurve(double* table, double x) {
    if (table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // An x above 1 brightens: with x = 2, 16320 is a quarter of white, its root is one half, and
    // the entry becomes 32640. For positive x, black and white stay where they are.
    const double e = 1.0 / x;
    Reshape(table, [&](double v) { return IBpow(v / 65280.0, e) * 65280.0; });
}

void CIBRGBFineTune::MakeBlackMidWhiteCurve(double* table, int black, int mid, int white) {
    if (table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // Without black < mid < white the middle has no gamma that maps it to one half.
    if (!(black < mid && mid < white)) {
        throw CIBException(CIBException::IBEX_MATH_DOMAIN);
    }
    const double b = black, w = white, m = mid;
    // The strict order checked above keeps the inner ratio between 0 and 1, so its logarithm is
    // neither zero nor undefined. With black 0, mid 16320 and white 65280 the ratio is 0.25 and
    // gamma 0.5, which takes 16320 to 32640.
    const double gamma = IBlog(0.5) / IBlog(((m - b) * 65281.0 / (w - b)) / 65281.0);
    Reshape(table, [&](double x) {
        double v;
        if (x <= b) {
            v = 0.0;
        } else if (x < w) {
            v = (x - b) * 65280.0 / (w - b);
        } else {
            v = 65280.0;
        }
        return IBpow(v / 65280.0, gamma) * 65280.0;
    });
}

void CIBRGBFineTune::MakeContrastCurve(double* table, int v) {
    if (table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (!CurveValueApplies(v)) {
        return;
    }
    const double dv = v;
    if (v < 128) {
        Reshape(table,
                [&](double x) { return (2.0 * dv * x + 128.0 * 65281.0 - dv * 65281.0) / 256.0; });
        return;
    }
    auto f = [&](double x) {
        return x * 65281.0 * (256.0 - dv) * (256.0 - dv) /
               (65281.0 * dv * dv - 1024.0 * x * (dv - 128.0));
    };
    // The upper half is the lower one mirrored, so the curve steepens around the middle and keeps
    // both ends. At v = 192, 16320 drops to about 3264 and 48960 rises to about 62016. Taking f
    // only below 32640.5 also avoids its zero divisor at v = 256.
    Reshape(table, [&](double x) { return x < 32640.5 ? f(x) : 65280.0 - f(65280.0 - x); });
}

void CIBRGBFineTune::MakeBrightnessCurve(double* table, int v) {
    if (table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (!CurveValueApplies(v)) {
        return;
    }
    if (v < 128) {
        Reshape(table, [&](double x) { return Brighten(x, v); });
    } else {
        // Brightening is darkening by the mirrored strength on the inverted scale: v = 192 uses u
        // = 64, keeps white at 65280 and lifts black to about 16320.
        Reshape(table, [&](double x) { return 65280.0 - Brighten(65280.0 - x, 256 - v); });
    }
}

void CIBRGBFineTune::MakeBalanceCurve(double* table, int v) {
    if (table == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    if (!CurveValueApplies(v)) {
        return;
    }
    if (v > 128) {
        const double div = 384.0 - v;
        // Settings equally far from 128 have reciprocal scales: 192 multiplies by 4/3 and 64 by
        // 3/4. Only the upward scale can pass white, hence the limit; at 192 everything from 48960
        // up becomes 65280.
        Reshape(table, [&](double x) { return std::min(x * 256.0 / div, 65280.0); });
    } else {
        Reshape(table, [&](double x) { return x * (v + 128.0) / 256.0; });
    }
}

namespace {

void RequireToneParam(const RGBTuneParam* param) {
    if (param == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // Index 3 holds the values common to all channels; balance has no common entry. The strict
    // order of black, middle and white is what MakeBlackMidWhiteCurve demands, so a bad order is
    // rejected here as an invalid argument.
    for (int i = 0; i < 4; ++i) {
        RequireRange(param->brightness[i], -127, 127);
        RequireRange(param->contrast[i], -127, 127);
        RequireRange(param->white[i], 0, 255);
        RequireRange(param->middle[i], 0, 255);
        RequireRange(param->black[i], 0, 255);
        if (!(param->black[i] < param->middle[i] && param->middle[i] < param->white[i])) {
            throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        }
    }
    for (int i = 0; i < 3; ++i) {
        RequireRange(param->balance[i], -127, 127);
    }
}

// The curves of channel c (0 .. 2) one after the other on the identity: its own black, middle
// and white, then the common ones, its brightness and contrast, the common ones, its balance.
// Each table depends only on its own channel's values and the common ones.
void ChannelTone(double* table, const RGBTuneParam& param, int c) {
    for (int i = 0; i < kSize; ++i) table[i] = i;
    // The factor 256 turns 8-bit levels into 8.8, so 255 becomes 65280, the top of the curve.
    CIBRGBFineTune::MakeBlackMidWhiteCurve(table, param.black[c] * 256, param.middle[c] * 256,
                                           param.white[c] * 256);
    CIBRGBFineTune::MakeBlackMidWhiteCurve(table, param.black[3] * 256, param.middle[3] * 256,
                                           param.white[3] * 256);
    BrightnessAndContrast(table, param.brightness[c], param.contrast[c]);
    BrightnessAndContrast(table, param.brightness[3], param.contrast[3]);
    CIBRGBFineTune::MakeBalanceCurve(table, param.balance[c] + 128);
}

}  // namespace

void CIBRGBFineTune::makeRGBToneTBL(double* tableR, double* tableG, double* tableB,
                                    RGBTuneParam* param) {
    if (tableR == nullptr || tableG == nullptr || tableB == nullptr) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    // Checked outside the try block, so bad parameters reach the caller as an exception instead of
    // turning into plain tables.
    RequireToneParam(param);
    double* tables[3] = {tableR, tableG, tableB};
    try {
        for (int c = 0; c < 3; ++c) ChannelTone(tables[c], *param, c);
    } catch (const CIBException& e) {
        // A curve that cannot be made leaves all three tables plain.
        if (!e.canRecoveryException()) {
            throw;
        }
        // The tables are filled in place one after another, so a failure in a later channel leaves
        // finished curves in the earlier ones. Resetting all three keeps the channels consistent.
        initRGBToneTBL(tableR, tableG, tableB);
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBRGBFineTune::makeChannelToneTBL(double* table, RGBTuneParam* param, int channel) {
    if (table == nullptr || channel < 0 || channel > 2) {
        throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
    }
    RequireToneParam(param);
    try {
        // Gives the same curve as makeRGBToneTBL does for this channel. After a recoverable
        // failure, though, only this table becomes the identity, and the other channels' tables
        // are left alone.
        ChannelTone(table, *param, channel);
    } catch (const CIBException& e) {
        if (!e.canRecoveryException()) {
            throw;
        }
        for (int i = 0; i < kSize; ++i) table[i] = i;
    } catch (...) {
        throw CIBException(CIBException::IBEX_INTERNAL_ERROR);
    }
}

void CIBRGBFineTune::adjustRGBFineTune(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, double* tableR,
                                       double* tableG, double* tableB) {
    IB_RequireImages(src, dst);
    IB_RunCorrection(src, dst, [&] {
        if (tableR == nullptr || tableG == nullptr || tableB == nullptr) {
            // Raised inside the callable, so it passes through IB_RunCorrection, while the image
            // check above runs before it.
            throw CIBException(CIBException::IBEX_NOT_COMPUTABLE);
        }
        IB_PrepareDestination(src, dst);
        // The doubles become samples once per call, so each pixel costs three look-ups.
        IBBuffer<uint16_t> samples(3 * 65536);
        uint16_t* r = samples.get();
        ToSampleTable(tableR, r);
        ToSampleTable(tableG, r + 65536);
        ToSampleTable(tableB, r + 2 * 65536);
        IB_ApplyChannelTables(src, dst, r, r + 65536, r + 2 * 65536);
    });
}

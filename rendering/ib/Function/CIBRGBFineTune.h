// Per-channel tone curves of the RGB fine tune.
#pragma once

#include "Image/CIBImageClasses.h"

struct RGBTuneParam;

// Per-channel tone curves of the RGB fine tune. A table holds 65281 doubles: index = an 8.8
// input 0 .. 65280, value = the 8.8 output. The curve stages reshape every entry of a table in
// place.
class CIBRGBFineTune {
public:
    static constexpr int kTableSize = 65281;

    // Checks the values (brightness, contrast and balance -127 .. 127; white, middle and black
    // points 0 .. 255 with black < middle < white; code 3 otherwise) and rebuilds the three
    // tables: levels and gamma per channel, then for all channels, then brightness and contrast
    // per channel and for all, then the balance.
    static void makeRGBToneTBL(double* tableR, double* tableG, double* tableB, RGBTuneParam* param);
    // The table of one channel (0 .. 2) alone, as makeRGBToneTBL makes it; the parameters are
    // checked as there. For callers whose channels share their values and so their tables.
    static void makeChannelToneTBL(double* table, RGBTuneParam* param, int channel);
    // Looks every sample up in its channel's table (samples above 65280 at 65280). A null table
    // is code 16 and the image passes through. src and dst may be one buffer.
    static void adjustRGBFineTune(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, double* tableR,
                                  double* tableG, double* tableB);

    // Levels and gamma: black, mid and white in 8.8; values at or below black become 0, at or
    // above white 65280, and mid maps to one half.
    static void MakeBlackMidWhiteCurve(double* table, int black, int mid, int white);
    // v = user value + 128 in 0 .. 256; 128 or a value outside leaves the table unchanged.
    static void MakeContrastCurve(double* table, int v);
    static void MakeBrightnessCurve(double* table, int v);
    static void MakeBalanceCurve(double* table, int v);
    // Identity tables.
    static void initRGBToneTBL(double* tableR, double* tableG, double* tableB);
    // table[i] = (table[i] / 65280)^(1 / x) x 65280.
    static void CreateGammaCurve(double* table, double x);
};

// Manual cyan, magenta, yellow and density correction and its tone tables.
#pragma once

#include "Image/CIBImageClasses.h"

// One tone table of the manual colour correction: 65281 ints, index = an 8.8 input 0 .. 65280,
// value = the 8.8 output (gain tables may pass 65280; users limit them).
class CIBManualCorrectionTbl {
public:
    static constexpr int kSize = 65281;

    CIBManualCorrectionTbl();  // main and sub table the identity
    virtual ~CIBManualCorrectionTbl();
    CIBManualCorrectionTbl(const CIBManualCorrectionTbl&) = delete;
    CIBManualCorrectionTbl& operator=(const CIBManualCorrectionTbl&) = delete;

    // The straight gain table of a value -300 .. 300 into the main table: a positive value
    // scales white down to a level k, the others scale k up to white. With the automatic photo
    // fix on, k stays 5 (positive values) or 20 (others) levels above black.
    void MakeMainTbl2(int v, bool autoFixOn);
    // The power-curve variant of the main table (same k).
    void MakeMainTbl(int v, bool autoFixOn);
    // The cross-channel scale of the older table variant into the sub table.
    void MakeSubTbl(int v);

    const int* Main() const { return m_main; }
    const int* Sub() const { return m_sub; }

    // The level, in 8.8, that a gain table of the value scales white to.
    static double GainLevel(int v, bool autoFixOn);

private:
    int* m_main;
    int* m_sub;
};

// Manual cyan, magenta, yellow and density correction: cyan acts on red, magenta on green,
// yellow on blue, density on all three. Owns three tables of 65281 ints (R, G, B), the identity
// after construction.
class CIBManualCorrection {
public:
    CIBManualCorrection();
    ~CIBManualCorrection();
    CIBManualCorrection(const CIBManualCorrection&) = delete;
    CIBManualCorrection& operator=(const CIBManualCorrection&) = delete;

    // Each value -300 .. 300, method 0 (gain tables) or 1 (power curves); anything else is
    // code 3. src and dst may be one buffer.
    void ManualCMYDAdjust(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int cyan, int magenta,
                          int yellow, int density, int method, bool autoFix);
    // Method 0's tables: each non-zero colour's gain table composed into its channel, then the
    // density's into all three.
    void MakeTbl2(int cyan, int magenta, int yellow, int density, bool autoFix);
    // Applies the three tables (samples above 65280 read entry 65280).
    void CorrectImg(CIBImageRAW8_8* src, CIBImageRAW8_8* dst);
    // Method 1: power curves per channel with the density's on top, then their application.
    void ManualCorrectionN(CIBImageRAW8_8* src, CIBImageRAW8_8* dst, int cyan, int magenta,
                           int yellow, int density);

    // The older table variant: cross-channel sub tables (with the automatic fix on), then the
    // power-curve main tables of colour + density merged into each channel.
    void MakeTbl(int cyan, int magenta, int yellow, int density, bool autoFix);
    // table[i] := other[table[i]], limited to 0 .. 65280.
    void MargeTblR(const int* other);
    void MargeTblG(const int* other);
    void MargeTblB(const int* other);

    const int* TableR() const { return m_r; }
    const int* TableG() const { return m_g; }
    const int* TableB() const { return m_b; }

private:
    void ResetTables();

    int* m_r;
    int* m_g;
    int* m_b;
};

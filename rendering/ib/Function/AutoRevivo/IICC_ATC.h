// The automatic tone curve: histograms, highlight and shadow points and the curve's making.
#pragma once

#include <cstdint>

class CIBParamPrv;
struct tagRVVPRVINFO;

// Decimal fixed point: value = mantissa * 10^exponent.
struct IICC_EXP_DATA {
    int mantissa;
    int16_t exponent;
};

// The byte-coded tone-curve tables to choose from, by variant (0 "PP", 1 "CP"), flash (0, 1)
// and curve scene (0 standard, 1 landscape, 2 portrait, 3 night scene).
struct IICC_ATCTableSet {
    const unsigned char* table[2][2][4];
};

// The library's tables (made by scripts/make_atc_tables.py).
const IICC_ATCTableSet& IICC_ATCLibraryTables();

// Working record of one curve making.
struct IICC_ATC {
    uint16_t scene;
    uint16_t flash;
    int exposureSeconds;
    const unsigned char* table;
    const IICC_ATCTableSet* tables;
    int histogram[256][4];  // count, count again, Cr sum, Cb sum
    uint8_t blackIn;
    uint8_t whiteIn;
    int blackOut;
    int whiteOut;
    int curve[256];
    int variant;
};

// Parameters passed from the table interpreter to the curve generators.
struct IICC_ATCPARA {
    uint16_t gamma;  // percent, 100 neutral
    uint16_t shadowLimit;
    uint16_t white;
    uint16_t lowLevel;
    uint16_t highLevel;
    uint16_t weightK;
    uint16_t shadowShare;  // 1/10000
    uint16_t midShare;
    uint16_t combined;
    IICC_EXP_DATA coef[6];
};

// Entry i = i^0.01.
extern const double* const usIICC_Power_Table;

// The 256-entry curve of the work record from the analysis, the level correction and the
// table of the photo's scene and flash out of the given set. Codes 16 and 14 for what cannot be
// made (the caller turns them into the identity curve).
void MakeATC(CIBParamPrv* prv, tagRVVPRVINFO* info, const IICC_ATCTableSet& tables);
void ATC_TblSet(IICC_ATC* atc);
void IICC_Extend_Histgram(IICC_ATC* atc, unsigned int* out);
void IICC_Highlight_Shadow_Culc(IICC_ATC* atc, const unsigned int* hist, IICC_ATCPARA* para);
// Interprets the selected table; a check byte, count or offset that does not fit the table's
// length is code 16, never a read past its end.
void IICC_Generate_Int_Table(IICC_ATC* atc, IICC_ATCPARA* para, const double* power);
void IICC_Generate_Of_Curb1(IICC_ATC* atc, IICC_ATCPARA* para, const double* power);
void IICC_Generate_Of_Curb2(IICC_ATC* atc, IICC_ATCPARA* para, const double* power);
void IICC_Generate_Of_Curb3(IICC_ATC* atc, IICC_ATCPARA* para, const double* power);
void IICC_fExp_Multi(IICC_EXP_DATA* a, IICC_EXP_DATA* b);
void IICC_fExp_Add(IICC_EXP_DATA* a, IICC_EXP_DATA* b);
// Block A's toneLut from the 256-entry curve.
void ExpandATC(tagRVVPRVINFO* info);
// Offered without a caller: evens out isolated peaks among the brightest 26 levels, and the
// pixel-count column of the histogram.
void IICC_Peak_Cut(IICC_ATC* atc, unsigned int* hist);
void IICC_Set_Histogram(IICC_ATC* atc, unsigned int* hist);

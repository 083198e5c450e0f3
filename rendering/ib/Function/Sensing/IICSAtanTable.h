// The arctangent in whole degrees, rounded down, at the starts of the steps of the integer hue.
#pragma once

// The arctangent in whole degrees, rounded down, at the starts of the steps of the integer hue:
// tan values k/64 (entries 0..63), 1 + k/32 (64..95), 2 + k/16 (96..111), 3 + k/8 (112..119),
// 4 + k/4 (120..123), 5 + k/4 (124..127), 6 + k/2, 7 + k/2 and 8 + k/2 (128..133). The values
// are exact: tan 1 gives 45 (a floating-point arctangent lands just below it).
inline constexpr int iAtan[134] = {
    0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,  10, 11, 12, 13, 14, 14, 15, 16, 17, 18, 18,
    19, 20, 21, 22, 22, 23, 24, 25, 25, 26, 27, 27, 28, 29, 30, 30, 31, 32, 32, 33, 33, 34, 35,
    35, 36, 36, 37, 37, 38, 39, 39, 40, 40, 41, 41, 42, 42, 43, 43, 44, 44, 45, 45, 46, 47, 48,
    49, 49, 50, 51, 52, 52, 53, 53, 54, 55, 55, 56, 56, 57, 57, 58, 58, 59, 59, 60, 60, 61, 61,
    61, 62, 62, 63, 63, 64, 64, 65, 66, 66, 67, 67, 68, 68, 69, 69, 70, 70, 70, 71, 71, 72, 72,
    73, 74, 74, 75, 75, 75, 76, 77, 78, 78, 79, 79, 80, 80, 81, 81, 82, 82, 83};

// The same table under the names of the scene analysis and of the colour helpers.
inline constexpr const int (&IICS_cATAN)[134] = iAtan;
inline constexpr const int (&IICC_cATAN)[134] = iAtan;

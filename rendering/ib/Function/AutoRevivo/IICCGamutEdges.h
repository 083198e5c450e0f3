// The cusp of the sRGB and Adobe RGB cubes per whole degree of the engine's integer hue.
#pragma once

// The cusp of the sRGB and Adobe RGB cubes per whole degree of hue (the engine's integer hue,
// from +Cb towards +Cr): Y and the chroma radius sqrt(Cb^2 + Cr^2) of the most saturated colour
// on the BT.601 0..255 scale. Entry 360 repeats entry 0, entry 361 is 0. Made by
// scripts/make_gamut_edges.py.
extern const double GmtEdgeLineY_sRGB[362];
extern const double GmtEdgeLineS_sRGB[362];
extern const double GmtEdgeLineY_aRGB[362];
extern const double GmtEdgeLineS_aRGB[362];

struct IICCGamutTables {
    const double* S;  // chroma of the cusp per hue
    const double* Y;  // luminance of the cusp per hue
};

// The tables of a bound colour space: 0 sRGB, 2 Adobe RGB; any other is code 11.
IICCGamutTables IICC_GamutTablesFor(int colorSpace);

// The effect calls beside the effect jobs' own calls.
#pragma once

#include "IBExport.h"

class CIBParam;

// The effect calls beside the effect jobs' own calls. Both take the handle first and report a
// failure only through its result word.

// The miniature band width for a level (0 for a level outside 1 to 3, and on failure).
CIB_EXPORT int CIB_EffectMiniatureGetCorrectWidht(CIBParam* p, int level);

// Hands the engine the object mask of the background blur: width x height bytes, rows of exactly
// width bytes, top row first. The mask's size need not be the image's. Null pixels or a size
// that is not positive delete the mask instead; that is no failure.
CIB_EXPORT void CIB_SetObjectMask(CIBParam* p, unsigned char* mask, int width, int height);

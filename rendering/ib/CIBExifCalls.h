// The calls that fill a photo's Exif record.
#pragma once

#include "CIBExif.h"
#include "IBExport.h"

class CIBParam;

// The calls that fill a photo's Exif record. Each value is stored exactly as passed. Every call
// takes the handle first and reports a failure only through its result word.

CIB_EXPORT void CIB_SetExifReset(CIBParam* p);

// The setters of one int field: CIB_SetExif<name>(CIBParam*, int) stores into <field>.
#define CIB_EXIF_INT_SETTERS(X)           \
    X(Version, version)                   \
    X(Flash, flash)                       \
    X(Orientation, orientation)           \
    X(ExpMode, exposureMode)              \
    X(WBMode, whiteBalance)               \
    X(SceneCaptureType, sceneCaptureType) \
    X(CustomRendered, customRendered)     \
    X(ISOSpeedRatings, isoSpeedRatings)   \
    X(FileSource, fileSource)             \
    X(ColorSpace, colorSpace)

#define IB_EXIF_INT_DECLARE(name, field) CIB_EXPORT void CIB_SetExif##name(CIBParam* p, int value);
CIB_EXIF_INT_SETTERS(IB_EXIF_INT_DECLARE)
#undef IB_EXIF_INT_DECLARE

CIB_EXPORT void CIB_SetExifDateTimeOriginal(CIBParam* p, int first, int second);
CIB_EXPORT void CIB_SetExifExpTime(CIBParam* p, stCibRational value);
CIB_EXPORT void CIB_SetExifGamma(CIBParam* p, stCibRational value);

// The setters of several rationals take exactly 2 (white point x, y), 6 (primaries: red x, red y,
// green x, green y, blue x, blue y) or 3 values; any other count is ignored without a failure.
CIB_EXPORT void CIB_SetExifWhitePoint(CIBParam* p, stCibRational* values, int count);
CIB_EXPORT void CIB_SetExifPrimaryChroma(CIBParam* p, stCibRational* values, int count);
CIB_EXPORT void CIB_SetExifYCbCrCoef(CIBParam* p, stCibRational* values, int count);

// Whether the record describes an Adobe RGB photo; false on failure.
CIB_EXPORT bool CIB_IsAdobeRGB(CIBParam* p);

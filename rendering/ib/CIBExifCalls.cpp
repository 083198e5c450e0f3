// The calls that fill a photo's Exif record.
#include "CIBExifCalls.h"

#include <algorithm>

#include "CIBParam.h"
#include "CIBParamPrv.h"

namespace {

// Hands `set` the exifRecord of the handle's block by reference. The whole body runs inside
// IB_GuardedCall, so the setters built on it need no failure handling of their own.
template <class Set>
void SetExif(CIBParam* p, Set&& set) {
    IB_GuardedCall(p, [&] { set(p->GetHandle()->exifRecord); });
}

// N is deduced from the array that `field` points to, so the accepted count follows the field's
// declaration: 2 for whitePoint, 6 for primaryChromaticities, 3 for yCbCrCoefficients.
template <int N>
void SetRationals(CIBParam* p, stCibRational (CIBExif::*field)[N], const stCibRational* values,
                  int count) {
    IB_GuardedCall(p, [&] {
        CIBExif& exif = p->GetHandle()->exifRecord;
        // Tested before the pointer: a wrong count is ignored even with null values, and only a
        // matching count with a null pointer throws.
        if (count != N) return;
        if (values == nullptr) throw CIBException(CIBException::IBEX_INVALID_ARGUMENT);
        std::copy(values, values + N, exif.*field);
    });
}

}  // namespace

void CIB_SetExifReset(CIBParam* p) {
    SetExif(p, [](CIBExif& exif) { exif.init(); });
}

// The row X(ExpMode, exposureMode) becomes CIB_SetExifExpMode, which stores into exposureMode.
#define IB_EXIF_INT_DEFINE(name, field)                         \
    void CIB_SetExif##name(CIBParam* p, int value) {            \
        SetExif(p, [&](CIBExif& exif) { exif.field = value; }); \
    }
CIB_EXIF_INT_SETTERS(IB_EXIF_INT_DEFINE)
#undef IB_EXIF_INT_DEFINE

void CIB_SetExifDateTimeOriginal(CIBParam* p, int first, int second) {
    SetExif(p, [&](CIBExif& exif) {
        exif.dateTimeOriginal[0] = first;
        exif.dateTimeOriginal[1] = second;
    });
}

void CIB_SetExifExpTime(CIBParam* p, stCibRational value) {
    SetExif(p, [&](CIBExif& exif) { exif.exposureTime = value; });
}

void CIB_SetExifGamma(CIBParam* p, stCibRational value) {
    SetExif(p, [&](CIBExif& exif) { exif.gamma = value; });
}

void CIB_SetExifWhitePoint(CIBParam* p, stCibRational* values, int count) {
    SetRationals(p, &CIBExif::whitePoint, values, count);
}

void CIB_SetExifPrimaryChroma(CIBParam* p, stCibRational* values, int count) {
    SetRationals(p, &CIBExif::primaryChromaticities, values, count);
}

void CIB_SetExifYCbCrCoef(CIBParam* p, stCibRational* values, int count) {
    SetRationals(p, &CIBExif::yCbCrCoefficients, values, count);
}

// A false answer alone does not tell another colour space from a failure; the result word does.
bool CIB_IsAdobeRGB(CIBParam* p) {
    return IB_GuardedCall(p, false, [&] { return p->GetHandle()->exifRecord.IsAdobeRGB(); });
}

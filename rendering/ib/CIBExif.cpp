// The Exif values that steer automatic correction, in their fixed stored layout.
#include "CIBExif.h"

#include <cstring>

void CIBExif::init() {
    // All bytes 0xFF: every word reads -1.
    std::memset(static_cast<void*>(this), 0xFF, sizeof(*this));
}

namespace {
bool Is(const stCibRational& r, int32_t numerator, int32_t denominator) {
    return r.numerator == numerator && r.denominator == denominator;
}
}  // namespace

bool CIBExif::IsAdobeRGB() const {
    return version >= 221 && version <= 299 && colorSpace == 65535 &&
           Is(whitePoint[0], 313, 1000) && Is(whitePoint[1], 329, 1000) &&
           Is(primaryChromaticities[0], 64, 100) && Is(primaryChromaticities[1], 33, 100) &&
           Is(primaryChromaticities[2], 21, 100) && Is(primaryChromaticities[3], 71, 100) &&
           Is(primaryChromaticities[4], 15, 100) && Is(primaryChromaticities[5], 6, 100) &&
           Is(gamma, 22, 10);
}

// The Exif values that steer automatic correction, in their fixed stored layout.
#pragma once

#include <cstdint>

// An Exif rational as the tags carry it.
struct stCibRational {
    int32_t numerator;
    int32_t denominator;
};

// The Exif values that steer automatic correction. Every word, numerators and denominators
// included, is -1 while its value is unset. The layout is part of the stored correction
// records, so it is fixed: 38 words in this order.
class CIBExif {
public:
    CIBExif() { init(); }
    ~CIBExif() = default;

    void init();
    // True for the Adobe RGB description: Exif 2.21 to 2.99, uncalibrated colour space, and the
    // Adobe RGB white point, primaries and gamma written in exactly these terms.
    bool IsAdobeRGB() const;

    int32_t version;  // ExifVersion digits read as a decimal number (221 for 2.21)
    int32_t dateTimeOriginal[2];
    stCibRational exposureTime;
    int32_t flash;  // bit 0: the flash fired
    int32_t orientation;
    int32_t exposureMode;
    int32_t whiteBalance;
    int32_t sceneCaptureType;
    int32_t customRendered;
    int32_t isoSpeedRatings;
    int32_t fileSource;
    int32_t colorSpace;  // 65535: uncalibrated
    stCibRational whitePoint[2];
    stCibRational primaryChromaticities[6];
    stCibRational gamma;
    stCibRational yCbCrCoefficients[3];
};

static_assert(sizeof(CIBExif) == 38 * sizeof(int32_t), "the Exif record is 38 words");
